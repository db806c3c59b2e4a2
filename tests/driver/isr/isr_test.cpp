// The bridge interrupt and deferred routines on every bridge family: who
// claims what on a shared line, acknowledge and count, the context the tick
// runs in, and the DMA interrupts of the 9054.
#include "isr_fixture.h"

namespace
{

using namespace isr_test;

struct Family
{
    const char* name;
    uint16_t code;
    std::vector<std::string> options;
    ULONG chip;
};

void PrintTo(const Family& f, std::ostream* os)
{
    *os << f.name;
}

const Family kFamilies[] = {
    {"b9030", 15, {}, 0x9030},  {"b9030ack11", 320, {}, 0x9030},         {"b9030e1", 278, {}, 0x9030},
    {"b9050", 293, {}, 0x9050}, {"b9052", 294, {"bridge=9052"}, 0x9050}, {"b9050dma", 401, {}, 0x9050},
    {"b9054", 290, {}, 0x9054}, {"b9054c325", 325, {}, 0x9054},
};

class EveryBridge : public IsrFixture, public ::testing::WithParamInterface<Family>
{
};

TEST_P(EveryBridge, TicksOncePerTickInTheContextOfItsBridge)
{
    const Family& f = GetParam();
    Boot({Slot(2, f.code, f.options)});
    PDEVICE_EXTENSION pdx = Ext(0);
    ASSERT_EQ(pdx->ChipType, f.chip);
    ASSERT_NE(pdx->pInterrupt, nullptr);
    TurnOn(0);
    machine.run_ticks(10);

    const auto& calls = f.chip == 0x9054 ? seen.hwisr9054 : seen.hwisr;
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(pdx->dwIntCount, 10u);
    EXPECT_TRUE((f.chip == 0x9054 ? seen.hwisr : seen.hwisr9054).empty());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].pdx, pdx);
        EXPECT_EQ(calls[i].time_us, 8000 * (i + 1)) << "on the board's grid";
        if (f.chip == 0x9030)
        {
            EXPECT_EQ(calls[i].irql, pdx->pInterrupt->Irql) << "inside the interrupt routine";
            EXPECT_GT(calls[i].irql, DISPATCH_LEVEL);
            EXPECT_FALSE(calls[i].holds_isr_lock);
        }
        else
        {
            EXPECT_EQ(calls[i].irql, DISPATCH_LEVEL) << "in the deferred routine";
            EXPECT_TRUE(calls[i].holds_isr_lock);
        }
    }
    EXPECT_EQ(boards[0]->tick->missed(), 0u) << "no tick lost";
    EXPECT_TRUE(machine.problems().empty());
    EXPECT_EQ(kernel::interrupt_claim_count(pdx->pInterrupt), 10u);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryBridge, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

struct IdleCase
{
    const char* name;
    uint16_t code;
    ULONG counted; // after 5 ticks with bService 0
    uint64_t board_requests;
};

class NotServiced : public IsrFixture, public ::testing::WithParamInterface<IdleCase>
{
};

TEST_P(NotServiced, AcknowledgesButRunsNoCore)
{
    const IdleCase& c = GetParam();
    Boot({Slot(1, c.code)});
    TurnOn(0);
    Ext(0)->bService = 0;
    machine.run_ticks(5);
    EXPECT_EQ(Ext(0)->dwIntCount, c.counted);
    EXPECT_TRUE(seen.hwisr.empty());
    EXPECT_TRUE(seen.hwisr9054.empty());
    EXPECT_EQ(boards[0]->tick->requests(), c.board_requests);
    EXPECT_FALSE(boards[0]->tick->request()) << "every request was taken away";
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, NotServiced,
                         ::testing::Values(IdleCase{"b9030CountsNothing", 15, 0, 5},
                                           IdleCase{"b9030e1", 279, 0, 5}, IdleCase{"b9030ack11", 368, 0, 5},
                                           IdleCase{"b9050Counts", 297, 5, 5},
                                           IdleCase{"b9050dma", 400, 5, 5},
                                           // Without its core nothing turns the 9054 tick on again.
                                           IdleCase{"b9054AcknowledgesOnce", 290, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IsrFixture, NineFiftyFourAcknowledgeWritesTheTickRegister)
{
    Boot({Slot(1, 290)});
    TurnOn(0);
    Ext(0)->bService = 0;
    machine.run_ticks(1);
    EXPECT_EQ(boards[0]->window->byte(0x28), 0);
    EXPECT_EQ(boards[0]->bridge->remap(), 1u);
    EXPECT_EQ(Ext(0)->dwIntCount, 1u);
}

// A 9050 board whose INTCSR is in level mode keeps ticking: the
// acknowledge read has removed the request, LINTi1 stays enabled.
struct ModeCase
{
    const char* name;
    bool edge;
};

class NineFiftyMode : public IsrFixture, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(NineFiftyMode, KeepsTicking)
{
    Boot({Slot(1, 293)});
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedRegisterModify(Ext(0), 0x4C, 0, GetParam().edge ? 0 : 1UL << 8);
    }
    TurnOn(0);
    machine.run_ticks(12);
    EXPECT_EQ(seen.hwisr.size(), 12u);
    EXPECT_NE(Local(0, 0x4C) & 1u, 0u) << "LINTi1 still enabled";
    EXPECT_NE(Local(0, 0x4C) & (1u << 6), 0u) << "PCI interrupt on again";
    EXPECT_TRUE(machine.problems().empty());
}

// A tick that falls while the deferred routine still serves the one before
// (a core that outlasts the tick period) latches its edge: the board goes on
// ticking, in both modes.
TEST_P(NineFiftyMode, KeepsTickingAfterACoreThatOutlastsTheTick)
{
    Boot({Slot(1, 293)});
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedRegisterModify(Ext(0), 0x4C, 0, GetParam().edge ? 0 : 1UL << 8);
    }
    TurnOn(0);
    seen.on_tick = [&](PDEVICE_EXTENSION)
    {
        if (seen.hwisr.size() == 2)
            KeStallExecutionProcessor(9000);
    };
    machine.run_ticks(12);
    EXPECT_EQ(seen.hwisr.size(), 12u);
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, NineFiftyMode,
                         ::testing::Values(ModeCase{"Edge", true}, ModeCase{"Level", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the shared line ----------------------------------------------------------------

// Another device on the board's interrupt line, with its own routine.
struct Foreign
{
    sim::PciFunction* fn;
    int claims = 0;
};

BOOLEAN ForeignIsr(PKINTERRUPT, PVOID context)
{
    auto* f = static_cast<Foreign*>(context);
    if (!f->fn->intx().asserted_by(f))
        return FALSE;
    f->fn->intx().lower(f);
    ++f->claims;
    return TRUE;
}

enum class Quiet
{
    BridgeInterruptOff,
    NoSourceActive,
    BoardRemoved,
};

struct ForeignCase
{
    const char* name;
    uint16_t code;
    Quiet quiet;
};

class SharedLine : public IsrFixture, public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P(SharedLine, ForeignInterruptIsNotClaimedAndTouchesNothing)
{
    const ForeignCase& c = GetParam();
    Boot({Slot(0, c.code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->tick->set_running(false);
    if (c.quiet != Quiet::BridgeInterruptOff)
        TurnOn(0);
    if (c.quiet == Quiet::BoardRemoved)
        boards[0]->function->set_present(false);

    // Slot 4 shares line 0 with slot 0.
    auto fn = std::make_unique<sim::PciFunction>(0x1234, 0x0001);
    fn->set_interrupt_pin(1);
    Foreign foreign{&machine.plug(4, std::move(fn))};
    ASSERT_EQ(machine.bus().line_of(*foreign.fn), machine.bus().line_of(*boards[0]->function));
    PKINTERRUPT other = nullptr;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        const KINTERRUPT& mine = *pdx->pInterrupt;
        ASSERT_EQ(IoConnectInterrupt(&other, ForeignIsr, &foreign, nullptr, mine.Vector, mine.Irql,
                                     mine.SynchronizeIrql, mine.Mode, TRUE, mine.ProcessorEnableMask, FALSE),
                  STATUS_SUCCESS);
    }
    const ULONG64 served = kernel::interrupt_service_count(pdx->pInterrupt);
    machine.bus().set_trace(true);
    foreign.fn->intx().raise(&foreign);
    machine.advance(10);
    machine.bus().set_trace(false);

    EXPECT_EQ(foreign.claims, 1);
    EXPECT_EQ(kernel::interrupt_service_count(pdx->pInterrupt), served + 1) << "asked first";
    EXPECT_EQ(kernel::interrupt_claim_count(pdx->pInterrupt), 0u);
    for (const auto& e : machine.bus().trace())
        EXPECT_FALSE(e.function == boards[0]->function && e.direction == sim::TraceEntry::Direction::Write)
            << sim::to_string(e);
    EXPECT_EQ(pdx->dwIntCount, 0u);
    EXPECT_EQ(kernel::queued_dpc_count(machine.kernel()), 0u);
    EXPECT_TRUE(machine.problems().empty());
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IoDisconnectInterrupt(other);
    }
    boards[0]->function->set_present(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedLine,
                         ::testing::Values(ForeignCase{"b9030Off", 16, Quiet::BridgeInterruptOff},
                                           ForeignCase{"b9030Idle", 16, Quiet::NoSourceActive},
                                           ForeignCase{"b9030Removed", 16, Quiet::BoardRemoved},
                                           ForeignCase{"b9050Off", 294, Quiet::BridgeInterruptOff},
                                           ForeignCase{"b9050Idle", 294, Quiet::NoSourceActive},
                                           ForeignCase{"b9050Removed", 294, Quiet::BoardRemoved},
                                           ForeignCase{"b9054Off", 300, Quiet::BridgeInterruptOff},
                                           ForeignCase{"b9054Idle", 300, Quiet::NoSourceActive},
                                           ForeignCase{"b9054Removed", 300, Quiet::BoardRemoved}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IsrFixture, TwoTickingBoardsOnOneLineEachClaimTheirOwn)
{
    Boot({Slot(0, 15), Slot(4, 290)});
    ASSERT_EQ(machine.bus().line_of(*boards[0]->function), machine.bus().line_of(*boards[1]->function));
    TurnOn(0);
    TurnOn(1);
    machine.run_ticks(6);
    EXPECT_EQ(seen.hwisr.size(), 6u);
    EXPECT_EQ(seen.hwisr9054.size(), 6u);
    EXPECT_EQ(Ext(0)->dwIntCount, 6u);
    EXPECT_EQ(Ext(1)->dwIntCount, 6u);
    EXPECT_TRUE(machine.problems().empty());
}

// ---- DMA interrupts of the 9054 -----------------------------------------------------

struct DmaIntCase
{
    const char* name;
    uint16_t code;
    ULONG channel;
};

class DmaOnlyInterrupt : public IsrFixture, public ::testing::WithParamInterface<DmaIntCase>
{
};

TEST_P(DmaOnlyInterrupt, CompletesTheChannelWithoutTheCore)
{
    const DmaIntCase& c = GetParam();
    Boot({Slot(1, c.code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->tick->set_running(false);
    TurnOn(0);
    const ULONG tickReg = c.code == 325 ? 0x08 : 0x28;
    boards[0]->window->set_byte(tickReg, 0);
    PLX_PHYSICAL_MEM buf = HostBuffer(pdx, 256);
    static int pcm;
    DMA_SGL_ELEMENT e{};
    e.PciAddr = ULONG(buf.PhysicalAddr);
    e.LocalAddr = sim::boards::DspLocalMemory::local_address(0, 0x1000);
    e.ByteCount = 64;
    e.Flags = c.channel == 4 ? DMA_SGL_LOCAL_TO_PCI : 0;
    e.bLastPiece = 1;
    e.pContext = &pcm;
    e.wValue = 0x1234;
    e.dwKind = DMA_KIND_RECORD;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        ASSERT_EQ(DmaSglAppend(pdx, c.channel, &e), ULONG(ApiSuccess));
        ASSERT_EQ(DmaSglStart(pdx, c.channel), ULONG(ApiSuccess));
    }
    machine.advance(1);
    EXPECT_TRUE(seen.hwisr9054.empty());
    ASSERT_EQ(seen.completions.size(), 1u);
    EXPECT_EQ(seen.completions[0].which, c.channel == 4 ? Completion::Record : Completion::Play);
    EXPECT_EQ(seen.completions[0].context, &pcm);
    EXPECT_EQ(seen.completions[0].value, c.channel == 4 ? 0x1234 : 0);
    EXPECT_EQ(seen.completions[0].irql, DISPATCH_LEVEL);
    EXPECT_TRUE(seen.completions[0].holds_dma_lock);
    EXPECT_FALSE(pdx->DmaChannel[c.channel - 3].bInProgress);
    EXPECT_FALSE(boards[0]->bridge->dma_interrupt(c.channel - 3)) << "cleared";
    EXPECT_EQ(boards[0]->window->byte(tickReg), 15) << "re-armed by the completion";
    EXPECT_EQ(pdx->dwIntCount, 0u);
    EXPECT_EQ(Local(0, 0x68) & 0x900u, 0x900u) << "PCI and local interrupt enables on again";
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Channels, DmaOnlyInterrupt,
                         ::testing::Values(DmaIntCase{"Channel4", 290, 4}, DmaIntCase{"Channel3", 290, 3},
                                           DmaIntCase{"ClearedInTheIsr", 384, 4},
                                           DmaIntCase{"Board325", 325, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IsrFixture, DoorbellAndOutboundPostAreTakenAway)
{
    Boot({Slot(1, 290)});
    boards[0]->tick->set_running(false);
    TurnOn(0);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedRegisterModify(Ext(0), 0x68, 1UL << 9, 0);
        IsrSynchronizedRegisterModify(Ext(0), 0x34, 0, 8);
    }
    boards[0]->bridge->ring_pci_doorbell(0x5);
    machine.advance(1);
    EXPECT_EQ(Local(0, 0x64), 0u) << "doorbell cleared";
    boards[0]->bridge->set_outbound_post_pending(true);
    machine.advance(1);
    EXPECT_EQ(Local(0, 0x34) & 8u, 8u) << "outbound post interrupt masked";
    EXPECT_FALSE(boards[0]->bridge->interrupt_asserted());
    EXPECT_TRUE(seen.hwisr9054.empty());
    EXPECT_TRUE(machine.problems().empty());
}

// ---- the tick and the DMA interlock --------------------------------------------------

struct InterlockCase
{
    const char* name;
    uint64_t latency_us;
    size_t ticks_in_80ms;
};

class Interlock : public IsrFixture, public ::testing::WithParamInterface<InterlockCase>
{
};

// Each tick sends a play block to DSP 0 and fetches a record block from
// DSP 1; the tick stays off while either is in flight.
TEST_P(Interlock, TickStaysOffWhileDmaIsInFlight)
{
    const InterlockCase& c = GetParam();
    Boot({Slot(1, 290)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->dma->set_transfer_latency_us(c.latency_us);
    TurnOn(0);
    PLX_PHYSICAL_MEM play = HostBuffer(pdx, 512), rec = HostBuffer(pdx, 512);
    static int pcm;
    int n = 0;
    bool off_while_in_flight = true;
    seen.on_tick = [&](PDEVICE_EXTENSION p)
    {
        ++n;
        auto* bytes = static_cast<PUCHAR>(play.pKernelVa);
        for (int i = 0; i < 512; ++i)
            bytes[i] = UCHAR(n * 31 + i);
        std::vector<uint8_t> dsp(512);
        for (int i = 0; i < 512; ++i)
            dsp[i] = uint8_t(n * 17 + i * 3);
        boards[0]->local->set_bytes(1, 0x2000, dsp);
        DMA_SGL_ELEMENT down{ULONG(play.PhysicalAddr),
                             sim::boards::DspLocalMemory::local_address(0, 0x4000),
                             512,
                             0,
                             1,
                             &pcm,
                             0,
                             0,
                             {}};
        DMA_SGL_ELEMENT up{ULONG(rec.PhysicalAddr),
                           sim::boards::DspLocalMemory::local_address(1, 0x2000),
                           512,
                           DMA_SGL_LOCAL_TO_PCI,
                           1,
                           &pcm,
                           USHORT(n),
                           DMA_KIND_RECORD,
                           {}};
        EXPECT_EQ(DmaSglAppend(p, 3, &down), ULONG(ApiSuccess));
        EXPECT_EQ(DmaSglAppend(p, 4, &up), ULONG(ApiSuccess));
    };
    for (int step = 0; step < 80; ++step)
    {
        machine.advance(1000);
        if ((pdx->DmaChannel[0].bInProgress || pdx->DmaChannel[1].bInProgress) &&
            (boards[0]->window->byte(0x28) != 0 || boards[0]->tick->request()))
            off_while_in_flight = false;
    }
    // Until the last transfer ends, passing no further grid point.
    for (int guard = 0; guard < 20 && (pdx->DmaChannel[0].bInProgress || pdx->DmaChannel[1].bInProgress);
         ++guard)
        machine.advance(1000);
    EXPECT_TRUE(off_while_in_flight);
    EXPECT_EQ(seen.hwisr9054.size(), c.ticks_in_80ms);
    EXPECT_EQ(pdx->dwIntCount, c.ticks_in_80ms);
    EXPECT_EQ(boards[0]->tick->missed(), 10 - c.ticks_in_80ms) << "ticks that fell while it was off are lost";
    ASSERT_EQ(seen.completions.size(), 2 * c.ticks_in_80ms);
    EXPECT_EQ(seen.completions.back().value, USHORT(n));
    // The last round trip, bit-exact both ways.
    EXPECT_EQ(
        boards[0]->local->bytes(0, 0x4000, 512),
        std::vector<uint8_t>(static_cast<PUCHAR>(play.pKernelVa), static_cast<PUCHAR>(play.pKernelVa) + 512));
    EXPECT_EQ(
        boards[0]->local->bytes(1, 0x2000, 512),
        std::vector<uint8_t>(static_cast<PUCHAR>(rec.pKernelVa), static_cast<PUCHAR>(rec.pKernelVa) + 512));
    EXPECT_EQ(boards[0]->window->byte(0x28), 15);
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Latencies, Interlock,
                         ::testing::Values(InterlockCase{"Instant", 0, 10}, InterlockCase{"TwoMs", 2000, 10},
                                           InterlockCase{"LongerThanATick", 10000, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IsrFixture, RecorderFetchHoldsItsTickUntilTheCompletion)
{
    Boot({Slot(1, 402)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->dma->set_transfer_latency_us(3000);
    TurnOn(0);
    PLX_PHYSICAL_MEM rec = HostBuffer(pdx, 4352);
    static int recPcm;
    seen.on_tick = [&](PDEVICE_EXTENSION p)
    {
        DMA_SGL_ELEMENT up{ULONG(rec.PhysicalAddr),
                           sim::boards::DspLocalMemory::local_address(5, 0xB040),
                           680,
                           DMA_SGL_LOCAL_TO_PCI,
                           1,
                           &recPcm,
                           0,
                           DMA_KIND_RECORD,
                           {}};
        DmaSglAppend(p, 4, &up);
    };
    std::vector<uint8_t> ring(680);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = uint8_t(i ^ 0x5A);
    boards[0]->local->set_bytes(5, 0xB040, ring);
    machine.advance(8000 + 1000);
    EXPECT_EQ(boards[0]->window->byte(0x40), 0) << "off while the fetch runs";
    machine.advance(2000);
    EXPECT_EQ(boards[0]->window->byte(0x40), 1) << "the completion turns it on";
    ASSERT_EQ(seen.completions.size(), 1u);
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<PUCHAR>(rec.pKernelVa), static_cast<PUCHAR>(rec.pKernelVa) + 680),
        ring);
    machine.run_ticks(4);
    EXPECT_EQ(seen.hwisr.size(), 5u);
    EXPECT_TRUE(machine.problems().empty());
}

} // namespace
