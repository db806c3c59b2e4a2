#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

struct Machine : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

using SpinLock = Machine;

TEST_F(SpinLock, RaisesToDispatchAndRestoresTheCallersIrql)
{
    KSPIN_LOCK a, b;
    KeInitializeSpinLock(&a);
    KeInitializeSpinLock(&b);
    KIRQL old;
    KeAcquireSpinLock(&a, &old);
    EXPECT_EQ(old, PASSIVE_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    EXPECT_TRUE(kernel::spin_lock_held_by_caller(&a));
    KeAcquireSpinLockAtDpcLevel(&b);
    KeReleaseSpinLockFromDpcLevel(&b);
    KeReleaseSpinLock(&a, old);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_FALSE(kernel::spin_lock_held_by_caller(&a));
}

TEST_F(SpinLock, ExcludesOtherThreads)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    long counter = 0; // guarded by lock only
    auto worker = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            long v = counter;
            counter = v + 1;
            KeReleaseSpinLock(&lock, old);
        }
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
}

TEST_F(SpinLock, ZeroFilledLockWorksAndConsistentOrderIsAccepted)
{
    KSPIN_LOCK a{}, b{};
    for (int i = 0; i < 2; ++i)
    {
        KIRQL old;
        KeAcquireSpinLock(&a, &old);
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        KeAcquireSpinLockAtDpcLevel(&b);
        EXPECT_TRUE(kernel::spin_lock_held_by_caller(&a));
        EXPECT_TRUE(kernel::spin_lock_held_by_caller(&b));
        KeReleaseSpinLockFromDpcLevel(&b);
        KeReleaseSpinLock(&a, old);
        EXPECT_EQ(KeGetCurrentIrql(), old) << "the same order twice is no violation";
        EXPECT_FALSE(kernel::spin_lock_held_by_caller(&a));
    }
}

struct SpinLockDeathTest : Machine
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    KSPIN_LOCK isr_lock, dma_lock;
    SpinLockDeathTest()
    {
        KeInitializeSpinLock(&isr_lock);
        KeInitializeSpinLock(&dma_lock);
    }
};

TEST_F(SpinLockDeathTest, AcquiredAboveDispatchLevel)
{
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL + 3, &old);
            KeAcquireSpinLock(&isr_lock, &old);
        },
        "kernel rule broken: KeAcquireSpinLock\\(&isr_lock\\) at IRQL 5, above DISPATCH_LEVEL");
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL + 3, &old);
            KeAcquireSpinLockAtDpcLevel(&isr_lock);
        },
        "KeAcquireSpinLockAtDpcLevel\\(&isr_lock\\) at IRQL 5, not DISPATCH_LEVEL");
    EXPECT_DEATH(KeAcquireSpinLockAtDpcLevel(&isr_lock), "at IRQL 0, not DISPATCH_LEVEL");
}

TEST_F(SpinLockDeathTest, SecondAcquireByTheHolderIsADeadlock)
{
    EXPECT_DEATH(
        {
            KIRQL old;
            KeAcquireSpinLock(&isr_lock, &old);
            KeAcquireSpinLockAtDpcLevel(&isr_lock);
        },
        "deadlock: &isr_lock acquired again by the thread that holds it");
}

TEST_F(SpinLockDeathTest, ReleaseByANonHolder)
{
    EXPECT_DEATH(
        {
            KIRQL old = KeRaiseIrqlToDpcLevel();
            KeReleaseSpinLock(&dma_lock, old);
        },
        "&dma_lock released by a thread that does not hold it");
}

TEST_F(SpinLockDeathTest, ReversedLockOrderNamesBothLocks)
{
    KIRQL old;
    KeAcquireSpinLock(&isr_lock, &old);
    KeAcquireSpinLockAtDpcLevel(&dma_lock);
    KeReleaseSpinLockFromDpcLevel(&dma_lock);
    KeReleaseSpinLock(&isr_lock, old);
    EXPECT_DEATH(
        {
            KeAcquireSpinLock(&dma_lock, &old);
            KeAcquireSpinLockAtDpcLevel(&isr_lock);
        },
        "lock order reversed: &isr_lock taken while holding &dma_lock, but &isr_lock was taken before "
        "&dma_lock");
}

TEST_F(SpinLockDeathTest, ThreeLockCycleIsReported)
{
    KSPIN_LOCK third;
    KeInitializeSpinLock(&third);
    auto pair = [](PKSPIN_LOCK first, PKSPIN_LOCK second)
    {
        KIRQL old;
        KeAcquireSpinLock(first, &old);
        KeAcquireSpinLockAtDpcLevel(second);
        KeReleaseSpinLockFromDpcLevel(second);
        KeReleaseSpinLock(first, old);
    };
    pair(&isr_lock, &dma_lock);
    pair(&dma_lock, &third);
    EXPECT_DEATH(pair(&third, &isr_lock), "lock order reversed: &isr_lock taken while holding &third");
}

TEST_F(SpinLockDeathTest, IrqlDroppedWhileHoldingALock)
{
    EXPECT_DEATH(
        {
            KIRQL old;
            KeAcquireSpinLock(&isr_lock, &old);
            KeAcquireSpinLockAtDpcLevel(&dma_lock);
            KeReleaseSpinLock(&isr_lock, old); // dma_lock still held
        },
        "IRQL lowered to 0 while holding &dma_lock");
}

// ---- Events -----------------------------------------------------------------

using Event = Machine;

LARGE_INTEGER relative_ms(LONGLONG ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

TEST_F(Event, NotificationStaysSetSynchronizationResetsOnWait)
{
    KEVENT note, sync;
    KeInitializeEvent(&note, NotificationEvent, FALSE);
    KeInitializeEvent(&sync, SynchronizationEvent, TRUE);
    LARGE_INTEGER zero{};
    EXPECT_EQ(KeWaitForSingleObject(&note, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
    EXPECT_EQ(KeSetEvent(&note, IO_NO_INCREMENT, FALSE), 0);
    EXPECT_EQ(KeSetEvent(&note, IO_NO_INCREMENT, FALSE), 1);
    EXPECT_EQ(KeWaitForSingleObject(&note, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&note, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&note), 1);

    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&sync), 0);
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);

    EXPECT_EQ(KeResetEvent(&note), 1);
    KeClearEvent(&note);
    EXPECT_EQ(KeReadStateEvent(&note), 0);
    EXPECT_EQ(k.clock().now_us(), 0u); // polls take no time
}

TEST_F(Event, TimedOutWaitAdvancesVirtualTimeToItsDeadline)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    std::vector<uint64_t> ticks;
    k.clock().schedule_at(30000, [&] { ticks.push_back(k.clock().now_us()); });
    auto timeout = relative_ms(100);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
    EXPECT_EQ(k.clock().now_us(), 100000u);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{30000})); // callbacks on the way ran at their time
}

TEST_F(Event, WaitEndsWhenACallbackSetsTheEvent)
{
    KEVENT ev;
    KeInitializeEvent(&ev, SynchronizationEvent, FALSE);
    k.clock().schedule_at(8000, [] {});
    k.clock().schedule_at(16000, [&] { KeSetEvent(&ev, IO_NO_INCREMENT, FALSE); });
    k.clock().schedule_at(500000, [] {});
    auto timeout = relative_ms(1000);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
    EXPECT_EQ(k.clock().now_us(), 16000u);
    EXPECT_EQ(KeReadStateEvent(&ev), 0);
}

TEST_F(Event, AbsoluteTimeoutIsASystemTime)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    LARGE_INTEGER at;
    at.QuadPart = now.QuadPart + 25 * 10000; // 25 ms from now
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &at), STATUS_TIMEOUT);
    EXPECT_EQ(k.clock().now_us(), 25000u);
}

TEST_F(Event, AnotherThreadWakesAWaiter)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    for (bool live : {false, true})
    {
        kernel::set_live_mode(live);
        KeClearEvent(&ev);
        std::atomic<bool> woken{false};
        std::atomic<bool> rescued{false};
        std::thread setter(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                KeSetEvent(&ev, IO_NO_INCREMENT, FALSE);
                // The wait's deadline: a wait that was not woken is ended with a
                // second set, and the test fails.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!woken && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!woken)
                {
                    rescued = true;
                    KeSetEvent(&ev, IO_NO_INCREMENT, FALSE);
                }
            });
        // Endless in virtual time with nothing scheduled; ten seconds live.
        auto timeout = relative_ms(10000);
        EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, live ? &timeout : nullptr),
                  STATUS_SUCCESS);
        woken = true;
        setter.join();
        EXPECT_FALSE(rescued) << "the first set did not wake the waiter within the deadline";
    }
    kernel::set_live_mode(false);
}

TEST_F(Event, TheThreadsBlockHookRunsOnceBeforeAWaitThatReallyBlocks)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, TRUE);
    kernel::set_live_mode(true);
    int calls = 0;
    kernel::on_next_block([](void* c) { ++*static_cast<int*>(c); }, &calls);
    auto soon = relative_ms(1);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &soon), STATUS_SUCCESS);
    EXPECT_EQ(calls, 0) << "a set event is taken without blocking";
    KeClearEvent(&ev);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &soon), STATUS_TIMEOUT);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &soon), STATUS_TIMEOUT);
    EXPECT_EQ(calls, 1) << "the hook is told once";
    kernel::set_live_mode(false);
}

struct EventDeathTest : Machine
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EventDeathTest, WaitAbovePassiveLevel)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    auto timeout = relative_ms(1);
    EXPECT_DEATH(
        {
            KeRaiseIrqlToDpcLevel();
            KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &timeout);
        },
        "kernel rule broken: KeWaitForSingleObject at IRQL 2, above PASSIVE_LEVEL");
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(APC_LEVEL, &old);
            KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, nullptr);
        },
        "at IRQL 1, above PASSIVE_LEVEL");
    // A zero time-out poll is allowed at DISPATCH_LEVEL.
    KIRQL old = KeRaiseIrqlToDpcLevel();
    LARGE_INTEGER zero{};
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
    KeLowerIrql(old);
}

TEST_F(EventDeathTest, WaitOnSomethingThatIsNotAnEvent)
{
    KEVENT never_initialised{};
    EXPECT_DEATH(KeWaitForSingleObject(&never_initialised, Executive, KernelMode, FALSE, nullptr),
                 "not an initialised event");
}

TEST(Interlocked, OperationsReturnTheKernelsValues)
{
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9); // no match: unchanged
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
    EXPECT_EQ(v, 1);
}

} // namespace
