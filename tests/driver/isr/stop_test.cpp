// The stop and remove paths over the bridge families, and the rarer sources
// of the bridge routines: LINTi2 and the software interrupt of the 9030, the
// PCI abort of the 9054, and a tick taken before the service starts.
#include "isr_fixture.h"

namespace
{

using namespace isr_test;

// ---- stop, then remove --------------------------------------------------------------

enum class Then
{
    Remove,
    SurpriseRemoval,
};

struct StopRemoveCase
{
    const char* name;
    uint16_t code;
    Then then;
};

class StopThenRemove : public IsrFixture, public ::testing::WithParamInterface<StopRemoveCase>
{
};

// The remove that follows a stop runs the stop again: it finds the registers
// gone and touches the board no more.
TEST_P(StopThenRemove, TheSecondStopLeavesTheBoardAlone)
{
    const StopRemoveCase& c = GetParam();
    Boot({Slot(1, c.code)});
    TurnOn(0);
    machine.run_ticks(2);
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    machine.bus().set_trace(true);
    const NTSTATUS st = c.then == Then::Remove ? host->remove(0) : host->surprise_remove(0);
    machine.bus().set_trace(false);
    EXPECT_EQ(st, STATUS_SUCCESS);
    for (const auto& e : machine.bus().trace())
        EXPECT_NE(e.function, boards[0]->function) << sim::to_string(e);
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, StopThenRemove,
                         ::testing::Values(StopRemoveCase{"b9054Remove", 290, Then::Remove},
                                           StopRemoveCase{"b9054Surprise", 290, Then::SurpriseRemoval},
                                           StopRemoveCase{"b9050dmaRemove", 401, Then::Remove},
                                           StopRemoveCase{"b9030Surprise", 15, Then::SurpriseRemoval}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board that vanishes while started: its stop runs over registers that
// read all ones, and gives back what it holds.
TEST_F(IsrFixture, SurpriseRemovalOfAStartedBoardWithOpenChannels)
{
    Boot({Slot(1, 290)});
    TurnOn(0);
    machine.run_ticks(2);
    ASSERT_EQ(host->surprise_remove(0), STATUS_SUCCESS);
    EXPECT_TRUE(machine.problems().empty());
}

// The mailboxes of the 9054: the start leaves them as the local side set
// them, the stop clears mailboxes 3 (0x4C) and 4 (0x50) and no other.
TEST_F(IsrFixture, StopClearsMailboxesThreeAndFourOnly)
{
    boards.push_back(sim::boards::plug_board(machine, Slot(1, 290)));
    for (unsigned n = 0; n < 8; ++n)
        boards[0]->bridge->set_mailbox(n, 0xA5A50000u + n);
    host = std::make_unique<sim::DriverHost>(machine);
    ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(host->devices().at(0).start_status, STATUS_SUCCESS);
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(boards[0]->bridge->peek(0x40 + 4 * n), 0xA5A50000u + n)
            << "mailbox " << n << " after the start";
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(boards[0]->bridge->peek(0x40 + 4 * n), n == 3 || n == 4 ? 0u : 0xA5A50000u + n)
            << "mailbox " << n << " after the stop";
}

// ---- the stop with DMA channels open ---------------------------------------------------

struct OpenDmaCase
{
    const char* name;
    uint16_t code;
    uint64_t abort_latency_us;
    uint64_t resets; // bridge software resets the stop needs
};

class StopWithDmaOpen : public IsrFixture, public ::testing::WithParamInterface<OpenDmaCase>
{
};

// Channels that no close reached, one of them in the middle of a transfer:
// the stop ends them and gives their descriptor buffers back before the
// adapter goes; an engine that an abort does not stop is reset first.
TEST_P(StopWithDmaOpen, EndsTheChannelsBeforeTheAdapterGoes)
{
    const OpenDmaCase& c = GetParam();
    Boot({Slot(1, c.code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->tick->set_running(false);
    TurnOn(0);
    boards[0]->dma->set_transfer_latency_us(5000);
    boards[0]->dma->set_abort_latency_us(c.abort_latency_us);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        PLX_PHYSICAL_MEM host_buf{};
        host_buf.Size = 256;
        ASSERT_TRUE(PlxPciPhysicalMemoryAllocate(&pdx->Kit, &host_buf, FALSE));
        DMA_SGL_ELEMENT e{ULONG(host_buf.PhysicalAddr),
                          sim::boards::DspLocalMemory::local_address(0, 0x100),
                          64,
                          DMA_SGL_LOCAL_TO_PCI,
                          1,
                          nullptr,
                          0,
                          DMA_KIND_RECORD,
                          {}};
        ASSERT_EQ(DmaSglAppend(pdx, 4, &e), 0x200u);
        ASSERT_EQ(DmaSglStart(pdx, 4), 0x200u);
        // The test's own buffer goes now; the chain that would fill it never
        // runs, since the stop aborts it.
        PlxPciPhysicalMemoryFree(&pdx->Kit, &host_buf);
    }
    ASSERT_TRUE(boards[0]->dma->running(1));
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    for (const DMA_CHANNEL_RECORD& rec : pdx->DmaChannel)
    {
        EXPECT_FALSE(rec.bOpen);
        EXPECT_FALSE(rec.bInProgress);
        EXPECT_EQ(rec.Descriptors.pKernelVa, nullptr);
    }
    EXPECT_EQ(pdx->Kit.pDmaAdapter, nullptr);
    EXPECT_FALSE(boards[0]->dma->running(1));
    EXPECT_EQ(boards[0]->bridge->resets(), c.resets);
    machine.advance(c.abort_latency_us + 10000);
    EXPECT_TRUE(boards[0]->dma->faults().empty()) << boards[0]->dma->faults().front();
    EXPECT_TRUE(seen.completions.empty());
    EXPECT_TRUE(machine.problems().empty());
    ASSERT_EQ(host->start(0), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Boards, StopWithDmaOpen,
                         ::testing::Values(OpenDmaCase{"b9054", 290, 300, 0},
                                           OpenDmaCase{"b9054EngineThatWillNotStop", 290, 10000000, 1},
                                           OpenDmaCase{"b9050dma", 401, 300, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the PCI abort of the 9054 ------------------------------------------------------

// The deferred routine reads the PCI command and status dword and writes it
// back: the abort bits (status bits 12 and 13, cleared by writing 1) go, and
// with them INTCSR bit 14 and the interrupt. The configuration access runs
// at DISPATCH_LEVEL.
TEST_F(IsrFixture, PciAbortIsClearedThroughThePciStatusRegister)
{
    Boot({Slot(1, 290)});
    PDEVICE_EXTENSION pdx = Ext(0);
    boards[0]->tick->set_running(false);
    TurnOn(0);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedRegisterModify(pdx, 0x68, 1UL << 10, 0); // abort interrupt enable
    }
    const uint16_t command = boards[0]->function->command();
    for (int round = 1; round <= 2; ++round)
    {
        boards[0]->bridge->receive_master_abort();
        ASSERT_EQ(boards[0]->function->status() & 0x2000, 0x2000) << "received master abort";
        ASSERT_NE(Local(0, 0x68) & (1u << 14), 0u);
        machine.advance(1);
        EXPECT_EQ(boards[0]->function->status() & 0x3800, 0) << round;
        EXPECT_EQ(boards[0]->function->command(), command) << "the command word is written back as it was";
        EXPECT_EQ(Local(0, 0x68) & (1u << 14), 0u) << round;
        EXPECT_EQ(Local(0, 0x68) & 0x900u, 0x900u) << "PCI and local interrupt enables on again";
        EXPECT_FALSE(boards[0]->bridge->interrupt_asserted());
        EXPECT_EQ(kernel::interrupt_claim_count(pdx->pInterrupt), ULONG64(round));
    }
    EXPECT_TRUE(seen.hwisr9054.empty());
    EXPECT_TRUE(machine.problems().empty());
}

// ---- LINTi2 and the software interrupt of the 9030 ---------------------------------

struct CauseCase
{
    const char* name;
    ULONG set;  // INTCSR bits set to raise the cause
    bool pin2;  // LINTi2 pin driven high
    ULONG mask; // INTCSR bits looked at after the cause was served
    ULONG value;
};

class NineThirtyOtherCause : public IsrFixture, public ::testing::WithParamInterface<CauseCase>
{
};

// The cause is taken away and the PCI interrupt turned on again: the board
// keeps ticking.
TEST_P(NineThirtyOtherCause, IsTakenAwayAndTheBoardTicksOn)
{
    const CauseCase& c = GetParam();
    Boot({Slot(1, 15)});
    PDEVICE_EXTENSION pdx = Ext(0);
    TurnOn(0);
    machine.run_ticks(2);
    ASSERT_EQ(seen.hwisr.size(), 2u);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedRegisterModify(pdx, 0x4C, c.set, 0);
    }
    if (c.pin2)
        boards[0]->bridge->set_local_interrupt(2, true);
    machine.advance(1);
    EXPECT_EQ(Local(0, 0x4C) & c.mask, c.value);
    EXPECT_EQ(Local(0, 0x4C) & 0x40u, 0x40u) << "PCI interrupt on again";
    EXPECT_FALSE(boards[0]->bridge->interrupt_asserted());
    machine.run_ticks(3);
    EXPECT_EQ(seen.hwisr.size(), 5u);
    EXPECT_EQ(pdx->dwIntCount, 5u);
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Causes, NineThirtyOtherCause,
                         ::testing::Values(
                             // LINTi2 enabled, active high, level mode: the input is turned off.
                             CauseCase{"Lint2Level", 0x18, true, 0x28, 0x20},
                             // LINTi2 enabled, active high, edge mode: the latched edge is cleared.
                             CauseCase{"Lint2Edge", 0x218, true, 0x228, 0x208},
                             // The software interrupt bit is cleared.
                             CauseCase{"Software", 0x80, false, 0x80, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a tick before the service starts ---------------------------------------------------

struct ServiceCase
{
    const char* name;
    uint16_t code;
    ULONG tick_reg;
};

class ServiceStart : public IsrFixture, public ::testing::WithParamInterface<ServiceCase>
{
};

// A 9054 tick taken while bService is 0 turns the board's tick off and runs
// no core; the service start turns it on after bService, and the board ticks.
TEST_P(ServiceStart, FollowsATickTakenBeforeIt)
{
    const ServiceCase& c = GetParam();
    Boot({Slot(1, c.code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedIntEnable(pdx);
        PlxRegisterWrite(pdx, 0x04, 1);
        WriteBoard(pdx, c.tick_reg, 0x0F); // left on from before
    }
    machine.run_ticks(3);
    EXPECT_EQ(pdx->dwIntCount, 1u) << "one tick, then the board's tick is off";
    EXPECT_EQ(boards[0]->window->byte(c.tick_reg), 0);
    EXPECT_TRUE(seen.hwisr9054.empty());
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrServiceStart(pdx, c.tick_reg, 0x0F);
    }
    EXPECT_EQ(pdx->bService, 1);
    machine.run_ticks(4);
    EXPECT_EQ(seen.hwisr9054.size(), 4u);
    EXPECT_EQ(pdx->dwIntCount, 5u);
    EXPECT_EQ(boards[0]->window->byte(c.tick_reg), 0x0F);
    EXPECT_TRUE(machine.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(Boards, ServiceStart,
                         ::testing::Values(ServiceCase{"b290", 290, 0x28}, ServiceCase{"b325", 325, 0x08}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
