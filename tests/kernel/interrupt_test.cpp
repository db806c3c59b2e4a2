#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr ULONG kVector = 0x31;
constexpr KIRQL kLevel = 9;

struct Isr
{
    std::vector<std::string>* seen;
    std::string name;
    BOOLEAN claim;
    KIRQL irql = 0;
    PKDPC dpc = nullptr;
};

BOOLEAN service(PKINTERRUPT, PVOID context)
{
    auto* isr = static_cast<Isr*>(context);
    isr->seen->push_back(isr->name);
    isr->irql = KeGetCurrentIrql();
    if (isr->dpc)
        KeInsertQueueDpc(isr->dpc, nullptr, nullptr);
    return isr->claim;
}

struct Interrupt : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    std::vector<std::string> seen;

    PKINTERRUPT connect(Isr& isr, BOOLEAN share, KINTERRUPT_MODE mode = LevelSensitive,
                        NTSTATUS expect = STATUS_SUCCESS)
    {
        PKINTERRUPT obj = nullptr;
        EXPECT_EQ(
            IoConnectInterrupt(&obj, service, &isr, nullptr, kVector, kLevel, kLevel, mode, share, 1, FALSE),
            expect);
        return obj;
    }
};

TEST_F(Interrupt, SharedVectorCallsRoutinesInConnectionOrderUntilOneClaims)
{
    Isr first{&seen, "first", FALSE}, second{&seen, "second", TRUE}, third{&seen, "third", TRUE};
    PKINTERRUPT i1 = connect(first, TRUE);
    PKINTERRUPT i2 = connect(second, TRUE);
    PKINTERRUPT i3 = connect(third, TRUE);
    EXPECT_EQ(kernel::connected_interrupt_count(k, kVector), 3u);

    EXPECT_TRUE(k.deliver_interrupt(kVector));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.irql, kLevel);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_EQ(kernel::interrupt_service_count(i1), 1u);
    EXPECT_EQ(kernel::interrupt_claim_count(i1), 0u);
    EXPECT_EQ(kernel::interrupt_claim_count(i2), 1u);
    EXPECT_EQ(kernel::interrupt_service_count(i3), 0u);

    IoDisconnectInterrupt(i2);
    seen.clear();
    EXPECT_TRUE(k.deliver_interrupt(kVector));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    IoDisconnectInterrupt(i1);
    IoDisconnectInterrupt(i3);
    EXPECT_FALSE(k.deliver_interrupt(kVector)); // nothing connected
}

TEST_F(Interrupt, ConnectRefusesConflictsAndBadArgumentsAndTakesInjectedFailures)
{
    Isr a{&seen, "a", TRUE}, b{&seen, "b", TRUE};
    PKINTERRUPT ia = connect(a, FALSE);
    connect(b, FALSE, LevelSensitive, STATUS_INVALID_PARAMETER); // vector taken without sharing
    connect(b, TRUE, LevelSensitive, STATUS_INVALID_PARAMETER);
    IoDisconnectInterrupt(ia);

    ia = connect(a, TRUE, LevelSensitive);
    connect(b, TRUE, Latched, STATUS_INVALID_PARAMETER); // mode differs on a shared vector
    IoDisconnectInterrupt(ia);

    PKINTERRUPT obj = nullptr;
    EXPECT_EQ(
        IoConnectInterrupt(&obj, service, &a, nullptr, kVector, kLevel, kLevel - 1, Latched, FALSE, 1, FALSE),
        STATUS_INVALID_PARAMETER); // synchronize level below the device level
    EXPECT_EQ(
        IoConnectInterrupt(&obj, service, &a, nullptr, kVector, kLevel, kLevel, Latched, FALSE, 0, FALSE),
        STATUS_INVALID_PARAMETER); // no processor
    EXPECT_EQ(obj, nullptr);

    kernel::fail_next_interrupt_connect(STATUS_INSUFFICIENT_RESOURCES);
    connect(a, FALSE, Latched, STATUS_INSUFFICIENT_RESOURCES);
    ia = connect(a, FALSE, Latched); // only the next one fails
    EXPECT_NE(ia, nullptr);
    IoDisconnectInterrupt(ia);
}

TEST_F(Interrupt, DeferredRoutineQueuedByTheInterruptRunsOnDrain)
{
    struct Ran
    {
        int count = 0;
    } ran;
    KDPC dpc;
    KeInitializeDpc(
        &dpc, [](PKDPC, PVOID c, PVOID, PVOID) { ++static_cast<Ran*>(c)->count; }, &ran);
    Isr isr{&seen, "isr", TRUE};
    isr.dpc = &dpc;
    PKINTERRUPT i = connect(isr, FALSE);
    k.deliver_interrupt(kVector);
    k.deliver_interrupt(kVector); // queued twice before the drain: runs once
    k.run_dpcs();
    EXPECT_EQ(ran.count, 1);
    IoDisconnectInterrupt(i);
}

// The machine's tick: each due interrupt is delivered, then the queue drained.
// A deferred routine that stalls across the next tick is not re-entered: the
// interrupt preempts it, and its DPC runs after it in the same drain.
TEST_F(Interrupt, DeferredRoutineStallingAcrossATickIsNotReentered)
{
    struct Board
    {
        KDPC dpc;
        int depth = 0, max_depth = 0, runs = 0;
        std::vector<uint64_t> at;
        kernel::Kernel* k;
    } board;
    board.k = &k;
    KeInitializeDpc(
        &board.dpc,
        [](PKDPC, PVOID c, PVOID, PVOID)
        {
            auto* b = static_cast<Board*>(c);
            b->max_depth = std::max(b->max_depth, ++b->depth);
            b->at.push_back(b->k->clock().now_us());
            if (b->runs++ == 0)
                KeStallExecutionProcessor(10000); // past the next tick
            --b->depth;
        },
        &board);
    PKINTERRUPT obj = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &obj,
                  [](PKINTERRUPT, PVOID c) -> BOOLEAN
                  {
                      KeInsertQueueDpc(&static_cast<Board*>(c)->dpc, nullptr, nullptr);
                      return TRUE;
                  },
                  &board, nullptr, kVector, kLevel, kLevel, Latched, FALSE, 1, FALSE),
              STATUS_SUCCESS);
    uint64_t due = 8000;
    std::function<void()> tick = [&]
    {
        due += 8000; // a steady 8 ms cadence
        k.clock().schedule_at(due, tick);
        k.deliver_interrupt(kVector);
        k.run_dpcs();
    };
    k.clock().schedule_at(due, tick);
    k.clock().advance(24000);
    EXPECT_EQ(board.max_depth, 1);
    EXPECT_EQ(board.at, (std::vector<uint64_t>{8000, 18000, 24000}));
    EXPECT_EQ(kernel::interrupt_service_count(obj), 3u);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    IoDisconnectInterrupt(obj);
}

// Counters touched by both the interrupt routine and synchronized sections,
// with no lock of their own: only the interrupt lock keeps them consistent.
struct Shared
{
    long a = 0;
    long b = 0;
    bool torn = false;
};

void bump(Shared& s)
{
    if (s.a != s.b)
        s.torn = true;
    ++s.a;
    std::this_thread::yield(); // keeps the window open
    ++s.b;
}

TEST_F(Interrupt, SynchronizeExecutionExcludesAConcurrentlyFiringInterrupt)
{
    Shared shared;
    PKINTERRUPT obj = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &obj,
                  [](PKINTERRUPT, PVOID c) -> BOOLEAN
                  {
                      bump(*static_cast<Shared*>(c));
                      return TRUE;
                  },
                  &shared, nullptr, kVector, kLevel, kLevel, Latched, FALSE, 1, FALSE),
              STATUS_SUCCESS);
    constexpr int kRounds = 3000;
    std::atomic<bool> go{false};
    std::thread line(
        [&]
        {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i)
                k.deliver_interrupt(kVector);
        });
    KIRQL inside = 0;
    go = true;
    for (int i = 0; i < kRounds; ++i)
    {
        struct Ctx
        {
            Shared* s;
            KIRQL* irql;
        } ctx{&shared, &inside};
        KeSynchronizeExecution(
            obj,
            [](PVOID c) -> BOOLEAN
            {
                auto* x = static_cast<Ctx*>(c);
                *x->irql = KeGetCurrentIrql();
                bump(*x->s);
                return TRUE;
            },
            &ctx);
    }
    line.join();
    EXPECT_FALSE(shared.torn);
    EXPECT_EQ(shared.a, 2 * kRounds);
    EXPECT_EQ(shared.b, 2 * kRounds);
    EXPECT_EQ(inside, kLevel);
    EXPECT_EQ(kernel::interrupt_service_count(obj), ULONG64(kRounds));
    IoDisconnectInterrupt(obj);
}

// A routine that a delivery on another thread runs until it is let go.
struct HeldRoutine
{
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> disconnected{false};
    bool disconnected_inside = false;
};

BOOLEAN held_service(PKINTERRUPT, PVOID context)
{
    auto* h = static_cast<HeldRoutine*>(context);
    h->entered = true;
    while (!h->release)
        std::this_thread::yield();
    // A disconnect that did not wait for the routine would be done by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h->disconnected_inside = h->disconnected;
    return TRUE;
}

TEST_F(Interrupt, DisconnectReturnsOnlyAfterADeliveryOnAnotherThreadHasRunTheRoutine)
{
    for (const bool shared_vector : {false, true})
    {
        SCOPED_TRACE(shared_vector ? "vector shared with a second object" : "vector of its own");
        HeldRoutine h;
        PKINTERRUPT obj = nullptr;
        ASSERT_EQ(IoConnectInterrupt(&obj, held_service, &h, nullptr, kVector, kLevel, kLevel, LevelSensitive,
                                     shared_vector, 1, FALSE),
                  STATUS_SUCCESS);
        Isr other{&seen, "other", FALSE};
        PKINTERRUPT second = shared_vector ? connect(other, TRUE) : nullptr;
        std::thread line([&] { k.deliver_interrupt(kVector); });
        while (!h.entered)
            std::this_thread::yield();
        std::thread stop(
            [&]
            {
                kernel::Kernel::Scope s(k);
                IoDisconnectInterrupt(obj);
                h.disconnected = true;
            });
        h.release = true;
        line.join();
        stop.join();
        EXPECT_FALSE(h.disconnected_inside);
        if (second)
            IoDisconnectInterrupt(second);
    }
}

TEST_F(Interrupt, DeliveryMaskedBySynchronizedSectionComesWhenItEnds)
{
    Isr isr{&seen, "isr", TRUE};
    PKINTERRUPT obj = connect(isr, FALSE);
    struct Ctx
    {
        kernel::Kernel* k;
        std::vector<std::string>* seen;
        bool delivered = true;
    } ctx{&k, &seen};
    KeSynchronizeExecution(
        obj,
        [](PVOID c) -> BOOLEAN
        {
            auto* x = static_cast<Ctx*>(c);
            // The line rises while this thread is at the interrupt's level.
            x->delivered = x->k->deliver_interrupt(kVector);
            EXPECT_TRUE(x->seen->empty());
            return TRUE;
        },
        &ctx);
    EXPECT_FALSE(ctx.delivered);
    EXPECT_EQ(seen, (std::vector<std::string>{"isr"}));
    IoDisconnectInterrupt(obj);
}

struct InterruptDeathTest : Interrupt
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(InterruptDeathTest, RoutinesThatDoNotRestoreTheIrql)
{
    PKINTERRUPT obj = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &obj,
                  [](PKINTERRUPT, PVOID) -> BOOLEAN
                  {
                      KIRQL old;
                      KeRaiseIrql(HIGH_LEVEL, &old);
                      return TRUE;
                  },
                  nullptr, nullptr, kVector, kLevel, kLevel, Latched, FALSE, 1, FALSE),
              STATUS_SUCCESS);
    EXPECT_DEATH(
        k.deliver_interrupt(kVector),
        "kernel rule broken: IRQL not restored: interrupt routine returned at IRQL 31, entered at 9");
    EXPECT_DEATH(
        KeSynchronizeExecution(
            obj,
            [](PVOID) -> BOOLEAN
            {
                KIRQL old;
                KeRaiseIrql(HIGH_LEVEL, &old);
                return TRUE;
            },
            nullptr),
        "kernel rule broken: IRQL not restored: synchronized routine returned at IRQL 31, entered at 9");
    IoDisconnectInterrupt(obj);
}

TEST_F(InterruptDeathTest, InterruptRoutineSynchronizingWithItsOwnInterruptDeadlocks)
{
    PKINTERRUPT obj = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &obj,
                  [](PKINTERRUPT self, PVOID) -> BOOLEAN
                  {
                      return KeSynchronizeExecution(
                          self, [](PVOID) -> BOOLEAN { return TRUE; }, nullptr);
                  },
                  nullptr, nullptr, kVector, kLevel, kLevel, Latched, FALSE, 1, FALSE),
              STATUS_SUCCESS);
    EXPECT_DEATH(k.deliver_interrupt(kVector),
                 "deadlock: interrupt lock of vector 0x31 acquired again by the thread that holds it");
    IoDisconnectInterrupt(obj);
}

} // namespace
