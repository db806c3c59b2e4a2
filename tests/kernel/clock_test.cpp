#include "kernel/context.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(Clock, RunsCallbacksInDueOrderAndStopsAtTarget)
{
    kernel::Clock clock;
    std::vector<int> seen;
    clock.schedule_at(300, [&] { seen.push_back(3); });
    clock.schedule_at(100, [&] { seen.push_back(1); });
    clock.schedule_at(100, [&] { seen.push_back(2); }); // same time: scheduling order
    clock.schedule_at(1000, [&] { seen.push_back(9); });

    clock.advance(500);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock.now_us(), 500u);
    EXPECT_EQ(clock.next_due(), 1000u);
}

TEST(Clock, CallbackSeesItsDueTimeAndMayRescheduleItself)
{
    kernel::Clock clock;
    std::vector<uint64_t> at;
    std::function<void()> tick = [&]
    {
        at.push_back(clock.now_us());
        clock.schedule_in(8000, tick);
    };
    clock.schedule_in(8000, tick);
    clock.advance(24000);
    EXPECT_EQ(at, (std::vector<uint64_t>{8000, 16000, 24000}));
}

TEST(Clock, CancelledCallbackNeverRuns)
{
    kernel::Clock clock;
    bool ran = false;
    auto id = clock.schedule_in(10, [&] { ran = true; });
    EXPECT_TRUE(clock.cancel(id));
    EXPECT_FALSE(clock.cancel(id));
    clock.advance(100);
    EXPECT_FALSE(ran);
}

TEST(Clock, CancelledCallbacksLeaveTheOthersInDueOrder)
{
    kernel::Clock clock;
    std::vector<int> seen;
    std::vector<kernel::Clock::Id> ids;
    const int due[] = {70, 10, 50, 30, 90, 20, 60, 40, 80, 30};
    for (int i = 0; i < 10; ++i)
        ids.push_back(clock.schedule_at(uint64_t(due[i]), [&seen, i] { seen.push_back(i); }));
    EXPECT_TRUE(clock.cancel(ids[2])); // due 50
    EXPECT_TRUE(clock.cancel(ids[1])); // due 10, the earliest
    EXPECT_EQ(clock.next_due(), 20u);
    clock.advance(100);
    EXPECT_EQ(seen, (std::vector<int>{5, 3, 9, 7, 6, 0, 8, 4}));
    EXPECT_EQ(clock.next_due(), UINT64_MAX);
}

struct ShutdownProbe
{
    int* calls = nullptr;
    void shutdown(kernel::Kernel&)
    {
        if (calls)
            ++*calls;
    }
};

TEST(KernelContext, StateIsPerKernelAndShutdownRunsOnce)
{
    int calls = 0;
    {
        kernel::Kernel a;
        kernel::Kernel b;
        a.state<ShutdownProbe>().calls = &calls;
        EXPECT_EQ(b.state<ShutdownProbe>().calls, nullptr);
        {
            kernel::Kernel::Scope s(b);
            EXPECT_EQ(&kernel::Kernel::current(), &b);
        }
        a.shutdown();
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(calls, 1);
}

TEST(KernelContextDeathTest, RuleViolationAbortsWithItsText)
{
    EXPECT_DEATH(kernel::rule_violation("lock %s", "order"), "kernel rule broken: lock order");
}

} // namespace
