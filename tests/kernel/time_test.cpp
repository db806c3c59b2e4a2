#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Time : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

TEST_F(Time, StallAndDelayAdvanceTheClockRunningDueCallbacks)
{
    std::vector<uint64_t> at;
    k.clock().schedule_at(400, [&] { at.push_back(k.clock().now_us()); });
    k.clock().schedule_at(20500, [&] { at.push_back(k.clock().now_us()); });
    KeStallExecutionProcessor(500);
    EXPECT_EQ(k.clock().now_us(), 500u);
    LARGE_INTEGER interval;
    interval.QuadPart = -20 * 10000; // 20 ms
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &interval), STATUS_SUCCESS);
    EXPECT_EQ(k.clock().now_us(), 20500u);
    EXPECT_EQ(at, (std::vector<uint64_t>{400, 20500}));
    interval.QuadPart = -5; // half a microsecond rounds up
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    EXPECT_EQ(k.clock().now_us(), 20501u);
}

TEST_F(Time, QueriesFollowTheClock)
{
    LARGE_INTEGER t0, t1, ticks;
    KeQuerySystemTime(&t0);
    EXPECT_EQ(t0.QuadPart, kernel::kDefaultSystemTimeBase);
    EXPECT_EQ(KeQueryTimeIncrement(), 156250u);
    k.clock().advance(1000000); // one second
    KeQuerySystemTime(&t1);
    EXPECT_EQ(t1.QuadPart - t0.QuadPart, 10000000);
    KeQueryTickCount(&ticks);
    EXPECT_EQ(ticks.QuadPart, 64); // 1 s / 15.625 ms
    LARGE_INTEGER freq;
    EXPECT_EQ(KeQueryPerformanceCounter(&freq).QuadPart, 10000000);
    EXPECT_EQ(freq.QuadPart, 10000000);

    kernel::set_system_time_base(1000);
    KeQuerySystemTime(&t1);
    EXPECT_EQ(t1.QuadPart, 1000 + 10000000);
}

TEST_F(Time, LiveModeSleepsForReal)
{
    kernel::set_live_mode(true);
    auto start = std::chrono::steady_clock::now();
    KeStallExecutionProcessor(3000);
    auto slept = std::chrono::steady_clock::now() - start;
    kernel::set_live_mode(false);
    EXPECT_GE(slept, std::chrono::microseconds(3000));
    EXPECT_EQ(k.clock().now_us(), 3000u);
}

struct TimeDeathTest : Time
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TimeDeathTest, DelayAbovePassiveLevel)
{
    LARGE_INTEGER interval;
    interval.QuadPart = -10000;
    EXPECT_DEATH(
        {
            KeRaiseIrqlToDpcLevel();
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
        },
        "kernel rule broken: KeDelayExecutionThread at IRQL 2, above PASSIVE_LEVEL");
}

} // namespace
