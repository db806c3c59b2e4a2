#include "sim/machine.h"

#include "kernel/kernel.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using testboard::Board;

// The driver side of a test: an interrupt routine for one board that claims
// the interrupt when the board's status says it is the board's, and queues a
// deferred routine.
struct Handler
{
    std::string name;
    uint64_t base = 0;
    std::vector<std::string>* log = nullptr;
    bool read_status = true;           // false: claim without looking (and without clearing)
    bool request_in_dpc = false;       // the deferred routine makes one more request
    bool request_in_every_dpc = false; // ... and every deferred routine does
    KDPC dpc{};
    PKINTERRUPT object = nullptr;
    std::atomic<unsigned> calls{0};
    std::atomic<unsigned> claims{0};
    std::thread::id thread;

    void note(const char* what)
    {
        log->push_back(std::string(what) + " " + name + " @" +
                       std::to_string(kernel::Kernel::current().clock().now_us()));
    }

    static BOOLEAN isr(PKINTERRUPT, PVOID ctx)
    {
        auto* h = static_cast<Handler*>(ctx);
        ++h->calls;
        h->thread = std::this_thread::get_id();
        if (h->read_status &&
            kernel::Kernel::current().bus()->mmio_read(h->base + testboard::kStatus, 4) == 0)
            return FALSE;
        ++h->claims;
        h->note("isr");
        KeInsertQueueDpc(&h->dpc, nullptr, nullptr);
        return TRUE;
    }

    static VOID deferred(PKDPC, PVOID ctx, PVOID, PVOID)
    {
        auto* h = static_cast<Handler*>(ctx);
        h->note("dpc");
        if (h->request_in_dpc || h->request_in_every_dpc)
        {
            h->request_in_dpc = false;
            kernel::Kernel::current().bus()->mmio_write(h->base + testboard::kRequest, 4, 1);
        }
    }

    void connect(sim::Machine& m, unsigned line)
    {
        kernel::Kernel::Scope scope(m.kernel());
        KeInitializeDpc(&dpc, &Handler::deferred, this);
        ASSERT_EQ(IoConnectInterrupt(&object, &Handler::isr, this, nullptr, m.bus().vector(line), 5, 5,
                                     LevelSensitive, TRUE, 1, FALSE),
                  STATUS_SUCCESS);
    }
    void disconnect(sim::Machine& m)
    {
        kernel::Kernel::Scope scope(m.kernel());
        if (object)
            IoDisconnectInterrupt(object);
        object = nullptr;
    }
};

class MachineTest : public ::testing::Test
{
  protected:
    sim::Machine machine;
    Board a{machine, 0};
    Board b{machine, 4}; // INTA# of slots 0 and 4 share line 0
    std::vector<std::string> log;
    Handler ha, hb;

    void SetUp() override
    {
        ASSERT_EQ(machine.bus().line_of(*a.fn), 0u);
        ASSERT_EQ(machine.bus().line_of(*b.fn), 0u);
        for (auto [h, brd, name] : {std::tuple{&ha, &a, "a"}, std::tuple{&hb, &b, "b"}})
        {
            h->name = name;
            h->base = brd->base;
            h->log = &log;
        }
    }
    void TearDown() override
    {
        ha.disconnect(machine);
        hb.disconnect(machine);
    }

    void control(Board& brd, uint32_t v) { machine.bus().mmio_write(brd.base + testboard::kControl, 4, v); }
    void request(Board& brd) { machine.bus().mmio_write(brd.base + testboard::kRequest, 4, 1); }
};

TEST_F(MachineTest, KernelRegisterAccessesGoToTheMachineBus)
{
    EXPECT_EQ(machine.kernel().bus(), &machine.bus());
    EXPECT_EQ(&machine.clock(), &machine.kernel().clock());
}

TEST_F(MachineTest, RegisterMappingFollowsTheBarsDecoding)
{
    kernel::Kernel::Scope scope(machine.kernel());
    sim::PciBus& bus = machine.bus();
    PHYSICAL_ADDRESS at;
    at.QuadPart = LONGLONG(a.base);
    auto* regs = static_cast<PUCHAR>(MmMapIoSpace(at, 16, MmNonCached));
    ASSERT_NE(regs, nullptr);
    auto* control = reinterpret_cast<volatile ULONG*>(regs + testboard::kControl);
    auto write_read = [&](ULONG v)
    {
        WRITE_REGISTER_ULONG(control, v);
        return READ_REGISTER_ULONG(control);
    };
    EXPECT_EQ(write_read(testboard::kInterruptOn), testboard::kInterruptOn);

    // Memory decoding off: the mapping reaches nothing, and comes back with it.
    bus.config_write(0, 0, sim::pci::kCommand, 2, 0);
    EXPECT_EQ(write_read(0), 0xFFFFFFFFu);
    EXPECT_EQ(bus.stats().unclaimed_writes, 1u);
    bus.config_write(0, 0, sim::pci::kCommand, 2, sim::pci::kCommandMemorySpace);
    EXPECT_EQ(READ_REGISTER_ULONG(control), testboard::kInterruptOn) << "the write while off was dropped";

    // a's BAR moves away and b's takes its place: the mapping reaches b.
    bus.config_write(0, 0, sim::pci::kBar0, 4, 0xFE00'0000);
    EXPECT_EQ(READ_REGISTER_ULONG(control), 0xFFFFFFFFu);
    bus.config_write(4, 0, sim::pci::kBar0, 4, uint32_t(a.base));
    EXPECT_EQ(READ_REGISTER_ULONG(control), 0u);
    EXPECT_EQ(write_read(testboard::kInterruptOn), testboard::kInterruptOn);
    EXPECT_EQ(bus.mmio_read(0xFE00'0000 + testboard::kControl, 4), testboard::kInterruptOn);
    MmUnmapIoSpace(regs, 16);
}

TEST_F(MachineTest, SharedLineWithTwoFunctionsWhereOnlyOneClaims)
{
    ha.connect(machine, 0);
    hb.connect(machine, 0);
    control(a, testboard::kInterruptOn);
    control(b, testboard::kInterruptOn);

    // Board b interrupts: a's routine (connected first) declines, b's claims.
    request(b);
    machine.advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"isr b @0", "dpc b @0"}));
    EXPECT_EQ(ha.calls, 1u);
    EXPECT_EQ(ha.claims, 0u);
    EXPECT_EQ(hb.calls, 1u);
    EXPECT_EQ(hb.claims, 1u);
    EXPECT_FALSE(machine.bus().line(0).asserted());

    // Board a interrupts: its routine claims and the chain stops there.
    log.clear();
    request(a);
    machine.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"isr a @10", "dpc a @10"}));
    EXPECT_EQ(hb.calls, 1u);

    // Both at once: the line stays asserted after a's routine, so it is
    // delivered again and reaches b's; both deferred routines run after both
    // interrupt routines.
    log.clear();
    request(a);
    request(b);
    machine.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"isr a @20", "isr b @20", "dpc a @20", "dpc b @20"}));
    EXPECT_TRUE(machine.problems().empty());
}

TEST_F(MachineTest, EachTickRunsInterruptThenDeferredRoutinesAtItsOwnTime)
{
    ha.connect(machine, 0);
    control(a, testboard::kTickOn | testboard::kInterruptOn);
    machine.run_ticks(3);
    EXPECT_EQ(log, (std::vector<std::string>{"isr a @8000", "dpc a @8000", "isr a @16000", "dpc a @16000",
                                             "isr a @24000", "dpc a @24000"}));
    EXPECT_EQ(machine.clock().now_us(), 24000u);

    // Time stops at the target, between ticks too.
    log.clear();
    machine.advance(7999);
    EXPECT_TRUE(log.empty());
    machine.advance(501);
    EXPECT_EQ(log, (std::vector<std::string>{"isr a @32000", "dpc a @32000"}));
    EXPECT_EQ(machine.clock().now_us(), 32500u) << "the clock goes on to the target after the last callback";
}

TEST_F(MachineTest, RequestMadeByADeferredRoutineIsServedInTheSameStep)
{
    ha.connect(machine, 0);
    control(a, testboard::kInterruptOn);
    ha.request_in_dpc = true;
    request(a);
    machine.advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"isr a @0", "dpc a @0", "isr a @0", "dpc a @0"}));
    EXPECT_FALSE(machine.bus().line(0).asserted());
}

TEST_F(MachineTest, UnclaimedLineIsReportedOnceAndHeldBackUntilItDrops)
{
    hb.connect(machine, 0); // board a raises the line, but only b's routine is connected
    control(a, testboard::kInterruptOn);
    request(a);
    machine.advance(0);
    EXPECT_EQ(hb.calls, 1u);
    ASSERT_EQ(machine.problems().size(), 1u);
    EXPECT_NE(machine.problems()[0].find(
                  "interrupt line 0 (vector 0x50) is asserted and no interrupt routine claims it"),
              std::string::npos)
        << machine.problems()[0];

    machine.run_ticks(10);
    EXPECT_EQ(hb.calls, 1u) << "not delivered again while it stays asserted";
    EXPECT_EQ(machine.problems().size(), 1u);

    // The line drops (a's request is read away) and comes back: it is
    // delivered again, and reported again.
    machine.bus().mmio_read(a.base + testboard::kStatus, 4);
    EXPECT_FALSE(machine.bus().line(0).asserted());
    request(a);
    machine.advance(0);
    EXPECT_EQ(hb.calls, 2u);
    EXPECT_EQ(machine.problems().size(), 2u);
}

TEST_F(MachineTest, LineWithoutAnyConnectedRoutineIsReported)
{
    control(b, testboard::kInterruptOn);
    request(b);
    machine.run_ticks(2);
    EXPECT_EQ(machine.problems().size(), 1u);
}

TEST_F(MachineTest, LineClaimedButNeverDroppedIsCutOff)
{
    ha.read_status = false; // claims without clearing the request
    ha.connect(machine, 0);
    control(a, testboard::kInterruptOn);
    request(a);
    machine.advance(0);
    EXPECT_EQ(ha.calls, sim::Machine::kInterruptStormLimit);
    ASSERT_EQ(machine.problems().size(), 1u);
    EXPECT_NE(machine.problems()[0].find("stays asserted after 1000 claimed interrupts in one step"),
              std::string::npos);
}

// Each claim takes the request away, and each deferred routine makes a new
// one: the step ends after the storm count instead of running for ever.
TEST_F(MachineTest, LineRaisedAgainByEveryDeferredRoutineIsCutOffForTheStep)
{
    ha.request_in_every_dpc = true;
    ha.connect(machine, 0);
    control(a, testboard::kInterruptOn);
    request(a);
    machine.advance(0);
    EXPECT_EQ(ha.claims, sim::Machine::kInterruptStormLimit);
    ASSERT_EQ(machine.problems().size(), 1u);
    EXPECT_NE(machine.problems()[0].find("interrupt line 0 (vector 0x50) was raised again after each of 1000 "
                                         "claimed interrupts in one step"),
              std::string::npos)
        << machine.problems()[0];
    ha.request_in_every_dpc = false;
    machine.advance(0);
    EXPECT_EQ(ha.claims, sim::Machine::kInterruptStormLimit + 1) << "the next step serves the line again";
}

TEST(MachineDescribed, KeepsTheDescriptionsRootAndSlots)
{
    sim::MachineDescription d =
        sim::parse_description("[Machine]\nRoot=root\n[Slot2]\nBoard=290\nSerial=7\n", "/base", "test.ini");
    sim::Machine m(d);
    EXPECT_EQ(m.root(), std::filesystem::path("/base/root"));
    ASSERT_NE(m.description().slot(2), nullptr);
    EXPECT_EQ(m.description().slot(2)->board, 290u);
    EXPECT_TRUE(m.bus().functions().empty()) << "board models plug the boards";
}

// ---------------------------------------------------------------------------
// Live mode

bool wait_for(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MachineLive, ClockThreadServesTicksWhileOtherThreadsAccessRegisters)
{
    sim::Machine machine;
    Board a(machine, 0);
    std::vector<std::string> log;
    Handler h;
    h.name = "a";
    h.base = a.base;
    h.log = &log;
    h.connect(machine, 0);
    machine.bus().mmio_write(a.base + testboard::kControl, 4, testboard::kTickOn | testboard::kInterruptOn);

    for (int round = 0; round < 2; ++round)
    {
        unsigned before = h.claims;
        machine.start_live();
        EXPECT_TRUE(machine.live());
        EXPECT_TRUE(kernel::live_mode(machine.kernel()));
        // Requests from this thread meanwhile: a register read each time.
        std::atomic<unsigned> reads{0};
        EXPECT_TRUE(wait_for(
            [&]
            {
                machine.bus().mmio_read(a.base + testboard::kControl, 4);
                ++reads;
                return h.claims >= before + 3;
            }));
        machine.stop_live();
        EXPECT_FALSE(machine.live());
        EXPECT_FALSE(kernel::live_mode(machine.kernel()));
        EXPECT_NE(h.thread, std::this_thread::get_id()) << "interrupt routines run on the clock thread";
        EXPECT_GT(reads.load(), 0u);
    }
    EXPECT_GE(machine.clock().now_us(), 6 * sim::Machine::kTickUs);
    machine.stop_live(); // once more: no effect

    // After stopping, time is deterministic again.
    uint64_t t = machine.clock().now_us();
    unsigned claims = h.claims;
    machine.run_ticks(1);
    EXPECT_EQ(machine.clock().now_us(), t + sim::Machine::kTickUs);
    EXPECT_EQ(h.claims, claims + 1);
    // The log was written on the clock thread; joined threads make it safe to read.
    EXPECT_EQ(log.size(), 2u * h.claims);
    h.disconnect(machine);
}

TEST(MachineLive, RequestFromAnotherThreadIsServedWithoutWaitingForATick)
{
    sim::Machine machine;
    Board a(machine, 0);
    std::vector<std::string> log;
    Handler h;
    h.name = "a";
    h.base = a.base;
    h.log = &log;
    h.connect(machine, 0);
    machine.bus().mmio_write(a.base + testboard::kControl, 4, testboard::kInterruptOn);
    machine.start_live();
    machine.bus().mmio_write(a.base + testboard::kRequest, 4, 1);
    EXPECT_TRUE(wait_for([&] { return h.claims == 1; }));
    machine.stop_live();
    h.disconnect(machine);
}

// A step holds the bus lock across its routines. A deferred routine that
// waits for a spin lock another thread holds must let that thread's register
// access through, or neither ever finishes.
TEST(MachineStep, DeferredRoutineWaitingForASpinLockLetsItsHolderReachTheBus)
{
    sim::Machine machine;
    Board a(machine, 0);
    struct Shared
    {
        KSPIN_LOCK lock{};
        std::atomic<bool> held{false};
        std::atomic<bool> waiting{false};
    } s;
    KDPC dpc{};
    {
        kernel::Kernel::Scope scope(machine.kernel());
        KeInitializeSpinLock(&s.lock);
        KeInitializeDpc(
            &dpc,
            [](PKDPC, PVOID ctx, PVOID, PVOID)
            {
                auto* sh = static_cast<Shared*>(ctx);
                sh->waiting = true;
                KeAcquireSpinLockAtDpcLevel(&sh->lock);
                KeReleaseSpinLockFromDpcLevel(&sh->lock);
            },
            &s);
    }
    uint32_t control = 0;
    std::thread holder(
        [&]
        {
            kernel::Kernel::Scope scope(machine.kernel());
            KIRQL old;
            KeAcquireSpinLock(&s.lock, &old);
            s.held = true;
            while (!s.waiting)
                std::this_thread::yield();
            control = machine.bus().mmio_read(a.base + testboard::kControl, 4);
            KeReleaseSpinLock(&s.lock, old);
        });
    while (!s.held)
        std::this_thread::yield();
    {
        kernel::Kernel::Scope scope(machine.kernel());
        KeInsertQueueDpc(&dpc, nullptr, nullptr);
    }
    machine.advance(1);
    holder.join();
    EXPECT_EQ(control, 0u);
}

TEST(MachineDeathTest, AdvancingFromInsideAStepIsLoud)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sim::Machine machine;
            machine.bus().schedule_in(5, [&] { machine.advance(1); });
            machine.advance(10);
        },
        "advanced from inside one of its own steps");
}

TEST(MachineLiveDeathTest, AdvancingALiveMachineIsLoud)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sim::Machine machine;
            machine.start_live();
            machine.advance(10);
        },
        "on a live machine");
}

} // namespace
