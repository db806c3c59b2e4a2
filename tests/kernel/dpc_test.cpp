#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Call
{
    std::string name;
    PVOID arg1;
    PVOID arg2;
    KIRQL irql;
};

struct Recorder
{
    std::vector<Call> calls;
    KDPC* requeue = nullptr; // queued again from inside the routine, once
};

struct Named
{
    KDPC dpc;
    Recorder* rec;
    std::string name;
};

VOID record(PKDPC dpc, PVOID context, PVOID arg1, PVOID arg2)
{
    auto* n = static_cast<Named*>(context);
    n->rec->calls.push_back({n->name, arg1, arg2, KeGetCurrentIrql()});
    if (n->rec->requeue)
    {
        KDPC* again = n->rec->requeue;
        n->rec->requeue = nullptr;
        EXPECT_TRUE(KeInsertQueueDpc(again, nullptr, nullptr));
    }
}

struct Dpc : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    Recorder rec;
    Named a{{}, &rec, "a"}, b{{}, &rec, "b"};
    Dpc()
    {
        KeInitializeDpc(&a.dpc, record, &a);
        KeInitializeDpc(&b.dpc, record, &b);
    }
    PVOID p(uintptr_t v) { return reinterpret_cast<PVOID>(v); }
};

TEST_F(Dpc, QueuedTwiceRunsOnceWithTheFirstArguments)
{
    EXPECT_TRUE(KeInsertQueueDpc(&a.dpc, p(1), p(2)));
    EXPECT_FALSE(KeInsertQueueDpc(&a.dpc, p(3), p(4)));
    EXPECT_EQ(kernel::queued_dpc_count(k), 1u);
    k.run_dpcs();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].arg1, p(1));
    EXPECT_EQ(rec.calls[0].arg2, p(2));
    EXPECT_EQ(rec.calls[0].irql, DISPATCH_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    // Once run it may be queued again.
    EXPECT_TRUE(KeInsertQueueDpc(&a.dpc, p(5), nullptr));
    k.run_dpcs();
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].arg1, p(5));
}

TEST_F(Dpc, RunsInOrderAndTakesDpcsQueuedDuringTheDrain)
{
    rec.requeue = &a.dpc; // a queues itself again while it runs
    KeInsertQueueDpc(&a.dpc, nullptr, nullptr);
    KeInsertQueueDpc(&b.dpc, nullptr, nullptr);
    k.run_dpcs();
    std::vector<std::string> order;
    for (auto& c : rec.calls)
        order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(kernel::queued_dpc_count(k), 0u);
}

TEST_F(Dpc, RemovedDpcDoesNotRun)
{
    KeInsertQueueDpc(&a.dpc, nullptr, nullptr);
    KeInsertQueueDpc(&b.dpc, nullptr, nullptr);
    EXPECT_TRUE(KeRemoveQueueDpc(&a.dpc));
    EXPECT_FALSE(KeRemoveQueueDpc(&a.dpc));
    k.run_dpcs();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].name, "b");
}

TEST_F(Dpc, DrainAskedForAtDispatchLevelWaitsUntilTheIrqlDrops)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    KeInsertQueueDpc(&a.dpc, nullptr, nullptr);
    k.run_dpcs();
    EXPECT_TRUE(rec.calls.empty());
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(Dpc, QueuesArePerKernel)
{
    kernel::Kernel other;
    {
        kernel::Kernel::Scope s(other);
        KeInsertQueueDpc(&a.dpc, nullptr, nullptr);
    }
    k.run_dpcs();
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_FALSE(KeInsertQueueDpc(&a.dpc, nullptr, nullptr)); // still queued on the other kernel
    other.run_dpcs();
    EXPECT_EQ(rec.calls.size(), 1u);
}

VOID raise_and_return(PKDPC, PVOID, PVOID, PVOID)
{
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL + 1, &old);
}

VOID keep_lock(PKDPC, PVOID context, PVOID, PVOID)
{
    KeAcquireSpinLockAtDpcLevel(static_cast<PKSPIN_LOCK>(context));
}

struct DpcDeathTest : ::testing::Test
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

TEST_F(DpcDeathTest, RoutineThatDoesNotRestoreTheIrql)
{
    KDPC dpc;
    KeInitializeDpc(&dpc, raise_and_return, nullptr);
    KeInsertQueueDpc(&dpc, nullptr, nullptr);
    EXPECT_DEATH(k.run_dpcs(),
                 "kernel rule broken: IRQL not restored: deferred routine returned at IRQL 3, entered at 2");
}

TEST_F(DpcDeathTest, RoutineThatReturnsHoldingALock)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KDPC dpc;
    KeInitializeDpc(&dpc, keep_lock, &lock);
    KeInsertQueueDpc(&dpc, nullptr, nullptr);
    EXPECT_DEATH(k.run_dpcs(), "deferred routine returned holding &lock");
}

} // namespace

namespace
{

struct Held
{
    KDPC dpc;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

// Waits until flag is set; false when it was not within the deadline.
bool wait_until(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs until released (or the deadline passed: then it does not count as
// finished).
VOID hold(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* h = static_cast<Held*>(context);
    h->started = true;
    h->finished = wait_until(h->release);
}

TEST(DpcFlush, RunsWhatIsQueuedAndWaitsForARoutineRunningElsewhere)
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope(k);

    Held queued;
    queued.release = true;
    KeInitializeDpc(&queued.dpc, hold, &queued);
    KeInsertQueueDpc(&queued.dpc, nullptr, nullptr);
    KeFlushQueuedDpcs();
    EXPECT_TRUE(queued.finished) << "a queued routine runs before the flush returns";

    Held running;
    KeInitializeDpc(&running.dpc, hold, &running);
    KeInsertQueueDpc(&running.dpc, nullptr, nullptr);
    std::thread other([&] { k.run_dpcs(); }); // another processor takes it
    if (!wait_until(running.started))
    {
        running.release = true;
        other.join();
        FAIL() << "the other thread did not take the deferred routine within the deadline";
    }
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            running.release = true;
        });
    KeFlushQueuedDpcs();
    EXPECT_TRUE(running.finished) << "the flush waited for the routine running on the other thread";
    other.join();
    releaser.join();
}

} // namespace
