// The bridge's scatter-gather DMA engine on a simulated 9054 board: the
// descriptor walk over host memory, copies both ways, timing, abort, the
// done interrupt, the byte lanes of the two channels and the faults.
#include "kvtest/board_window_check.h"
#include "kvtest/plx_registers.h"
#include "sim/boards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace
{

using namespace sim;
using namespace plx_regs;

constexpr uint32_t kSgl = kModeScatterGather;
constexpr uint32_t kDoneToPci = kModeDoneInterrupt | kModeRouteToPci;

class DmaEngineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SlotDescription s;
        s.slot = 1;
        s.board = 290;
        s.serial = 7;
        board = boards::plug_board(machine, s);
        host.assign(0x4000, 0);
        machine.bus().map_host_memory(kHost, host.data(), host.size());
    }
    void TearDown() override
    {
        machine.bus().unmap_host_memory(kHost);
        kvtest::ExpectEveryWindowAccessDecoded(*board);
    }

    // One descriptor at host offset `at`.
    void Descriptor(uint32_t at, uint32_t pci, uint32_t local, uint32_t count, uint32_t next)
    {
        const uint32_t d[4] = {pci, local, count, next};
        std::memcpy(host.data() + at, d, sizeof d);
    }
    uint32_t Bus(uint32_t offset) const { return uint32_t(kHost + offset); }
    void Start(unsigned ch, uint32_t first_desc_offset, uint32_t mode = kSgl | kDoneToPci)
    {
        bridge().write(ch == 0 ? kDmaMode0 : kDmaMode1, 4, mode);
        bridge().write(ch == 0 ? kDmaDpr0 : kDmaDpr1, 4, Bus(first_desc_offset) | kDescPciSpace);
        bridge().write(kDmaCsr + ch, 1, kDmaCsrEnable);
        bridge().write(kDmaCsr + ch, 1, kDmaCsrEnable | kDmaCsrStart);
    }
    PlxBridge& bridge() { return *board->bridge; }
    DmaEngine& engine() { return *board->dma; }
    dsp::DspLocalMemory& dsp() { return *board->local; }

    static constexpr uint64_t kHost = 0x10000000;
    Machine machine;
    std::unique_ptr<boards::Board> board;
    std::vector<uint8_t> host;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7 + (i >> 8));
    return v;
}

TEST_F(DmaEngineTest, ChainMovesEverySegmentBothWaysBitExact)
{
    // Host -> DSP 0, DSP 3 -> host, host -> DSP 1 (the last one ends the chain).
    const auto down0 = Pattern(300, 1), up = Pattern(1024, 50), down1 = Pattern(17, 99);
    std::memcpy(host.data() + 0x1000, down0.data(), down0.size());
    std::memcpy(host.data() + 0x3000, down1.data(), down1.size());
    dsp().set_bytes(3, 0xB040, up);
    Descriptor(0x100, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0x200), 300, Bus(0x110) | 1);
    Descriptor(0x110, Bus(0x2000), dsp::DspLocalMemory::local_address(3, 0xB040), 1024,
               Bus(0x120) | 1 | kDescLocalToPci);
    Descriptor(0x120, Bus(0x3000), dsp::DspLocalMemory::local_address(1, 0xFFEF), 17, 3);
    Start(0, 0x100);

    EXPECT_TRUE(bridge().dma_done(0));
    EXPECT_FALSE(engine().running(0));
    EXPECT_EQ(dsp().bytes(0, 0x200, 300), down0);
    EXPECT_EQ(std::vector<uint8_t>(host.begin() + 0x2000, host.begin() + 0x2000 + 1024), up);
    EXPECT_EQ(dsp().bytes(1, 0xFFEF, 17), down1);
    EXPECT_EQ(dsp().byte(0, 0x200 + 300), 0) << "nothing past the segment";
    EXPECT_EQ(engine().stats(0).descriptors, 3u);
    EXPECT_EQ(engine().stats(0).bytes_to_local, 317u);
    EXPECT_EQ(engine().stats(0).bytes_to_pci, 1024u);
    EXPECT_TRUE(engine().faults().empty());
}

struct InterruptCase
{
    const char* name;
    uint32_t mode;
    uint32_t intcsr;
    bool active;
    bool line;
};

class DmaEngineInterrupt : public DmaEngineTest, public ::testing::WithParamInterface<InterruptCase>
{
};

TEST_P(DmaEngineInterrupt, DoneRaisesTheInterruptAsModeAndIntcsrSay)
{
    const auto& c = GetParam();
    bridge().write(kIntcsr9054, 4, c.intcsr);
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 4, 3);
    Start(0, 0, c.mode);
    EXPECT_TRUE(bridge().dma_done(0));
    EXPECT_EQ(bridge().dma_interrupt(0), c.active);
    EXPECT_EQ((bridge().peek(kIntcsr9054) & kDma0IntActive) != 0, c.active);
    EXPECT_EQ(bridge().interrupt_asserted(), c.line);
    // The clear-interrupt bit of the channel's lane takes it away.
    bridge().write(kDmaCsr, 1, kDmaCsrClearInt);
    EXPECT_FALSE(bridge().dma_interrupt(0));
    EXPECT_FALSE(bridge().interrupt_asserted());
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaEngineInterrupt,
                         ::testing::Values(InterruptCase{"RoutedAndEnabled", kSgl | kDoneToPci,
                                                         kPciIntEnable9054 | kDma0IntEnable, true, true},
                                           InterruptCase{"ChannelEnableOff", kSgl | kDoneToPci,
                                                         kPciIntEnable9054, true, false},
                                           InterruptCase{"NoDoneInterrupt", kSgl | kModeRouteToPci,
                                                         kPciIntEnable9054 | kDma0IntEnable, false, false},
                                           InterruptCase{"RoutedToLocalSide", kSgl | kModeDoneInterrupt,
                                                         kPciIntEnable9054 | kDma0IntEnable, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DmaEngineTest, LatencyHoldsDataAndDoneUntilItsTime)
{
    engine().set_transfer_latency_us(500);
    const auto data = Pattern(64, 3);
    std::memcpy(host.data() + 0x1000, data.data(), data.size());
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(2, 0x10), 64, 3);
    Start(0, 0);
    EXPECT_FALSE(bridge().dma_done(0));
    EXPECT_TRUE(engine().running(0));
    EXPECT_EQ((bridge().peek(kDmaCsr) & kDmaCsrDone), 0u);
    machine.advance(499);
    EXPECT_FALSE(bridge().dma_done(0));
    EXPECT_EQ(dsp().byte(2, 0x10), 0);
    machine.advance(1);
    EXPECT_TRUE(bridge().dma_done(0));
    EXPECT_EQ(dsp().bytes(2, 0x10, 64), data);
    // A start while running is ignored.
    EXPECT_EQ(engine().stats(0).starts, 1u);
}

TEST_F(DmaEngineTest, AbortStopsTheChainAfterItsLatencyAndMovesNothing)
{
    engine().set_transfer_latency_us(1000);
    engine().set_abort_latency_us(200);
    bridge().write(kIntcsr9054, 4, kPciIntEnable9054 | kDma0IntEnable);
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 16, 3);
    host[0x1000] = 0xAB;
    Start(0, 0);
    machine.advance(100);
    bridge().write(kDmaCsr, 1, kDmaCsrAbort);
    machine.advance(199);
    EXPECT_FALSE(bridge().dma_done(0)) << "the abort takes its time";
    machine.advance(1);
    EXPECT_TRUE(bridge().dma_done(0));
    EXPECT_TRUE(bridge().dma_interrupt(0)) << "an aborted channel ends done, with its done interrupt";
    EXPECT_EQ(engine().stats(0).aborts, 1u);
    EXPECT_EQ(engine().stats(0).completions, 0u);
    machine.advance(2000);
    EXPECT_EQ(dsp().byte(0, 0), 0) << "the cancelled chain never moves";
    // An abort of an idle channel changes nothing.
    bridge().write(kDmaCsr, 1, kDmaCsrAbort);
    EXPECT_EQ(engine().stats(0).aborts, 1u);
}

// Until the abort takes effect the channel is on its current descriptor:
// one that left host memory meanwhile is a fault.
TEST_F(DmaEngineTest, AbortFetchesTheCurrentDescriptorWhenItTakesEffect)
{
    engine().set_transfer_latency_us(1000);
    engine().set_abort_latency_us(200);
    Descriptor(0x40, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 16, 3);
    Start(0, 0x40);
    bridge().write(kDmaCsr, 1, kDmaCsrAbort);
    machine.advance(100);
    EXPECT_TRUE(engine().faults().empty()) << "the descriptor is still there";
    machine.bus().unmap_host_memory(kHost);
    machine.advance(100);
    machine.bus().map_host_memory(kHost, host.data(), host.size());
    EXPECT_TRUE(bridge().dma_done(0));
    ASSERT_EQ(engine().faults().size(), 1u);
    EXPECT_EQ(engine().faults()[0],
              "DMA channel 0: descriptor at bus address 0x10000040 is not in host memory");
    EXPECT_EQ(engine().stats(0).aborts, 1u);
}

TEST_F(DmaEngineTest, ChannelsRunAtOnceAndOneLaneNeverDisturbsTheOther)
{
    engine().set_transfer_latency_us(0, 300);
    engine().set_transfer_latency_us(1, 100);
    const auto a = Pattern(256, 10), b = Pattern(512, 20);
    std::memcpy(host.data() + 0x1000, a.data(), a.size());
    dsp().set_bytes(5, 0x800, b);
    Descriptor(0x00, Bus(0x1000), dsp::DspLocalMemory::local_address(4, 0), 256, 3);
    Descriptor(0x40, Bus(0x2000), dsp::DspLocalMemory::local_address(5, 0x800), 512, 3 | kDescLocalToPci);
    Start(0, 0x00);
    Start(1, 0x40);
    EXPECT_TRUE(engine().running(0));
    EXPECT_TRUE(engine().running(1));
    EXPECT_EQ(bridge().peek(kDmaCsr) & 0xFF, kDmaCsrEnable)
        << "channel 0 still enabled after channel 1's writes";

    // Channel 1's lane: clear its interrupt, write its enable again; channel 0 runs on.
    machine.advance(100);
    EXPECT_FALSE(engine().running(1));
    EXPECT_TRUE(engine().running(0));
    bridge().write(kDmaCsr + 1, 1, kDmaCsrEnable | kDmaCsrClearInt);
    EXPECT_TRUE(engine().running(0));
    EXPECT_EQ(engine().stats(0).aborts, 0u);
    machine.advance(200);
    EXPECT_FALSE(engine().running(0));
    EXPECT_EQ(dsp().bytes(4, 0, 256), a);
    EXPECT_EQ(std::vector<uint8_t>(host.begin() + 0x2000, host.begin() + 0x2000 + 512), b);
    EXPECT_EQ(engine().stats(1).starts, 1u) << "an enable without start starts nothing";
}

TEST_F(DmaEngineTest, StartNeedsTheEnableBit)
{
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 4, 3);
    bridge().write(kDmaMode0, 4, kSgl);
    bridge().write(kDmaDpr0, 4, Bus(0) | 1);
    bridge().write(kDmaCsr, 1, kDmaCsrStart);
    EXPECT_EQ(engine().stats(0).starts, 0u);
    EXPECT_TRUE(bridge().dma_done(0));
}

struct FaultCase
{
    const char* name;
    uint32_t mode;
    uint32_t dpr_flags;
    uint32_t pci_offset; // of the segment, relative to the host buffer
    uint32_t local;
    const char* text;
};

class DmaEngineFault : public DmaEngineTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(DmaEngineFault, IsRecordedAndTheChannelEndsDone)
{
    const auto& c = GetParam();
    Descriptor(0, Bus(c.pci_offset), c.local, 16, 3);
    bridge().write(kDmaMode0, 4, c.mode);
    bridge().write(kDmaDpr0, 4, Bus(0) | c.dpr_flags);
    bridge().write(kDmaCsr, 1, kDmaCsrEnable | kDmaCsrStart);
    EXPECT_TRUE(bridge().dma_done(0));
    ASSERT_EQ(engine().faults().size(), 1u);
    EXPECT_NE(engine().faults()[0].find(c.text), std::string::npos) << engine().faults()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DmaEngineFault,
    ::testing::Values(FaultCase{"BlockMode", 0, 1, 0x1000, 0x10000, "block mode"},
                      FaultCase{"DescriptorInLocalSpace", kSgl, 0, 0x1000, 0x10000, "local space"},
                      FaultCase{"HostRangeNotMapped", kSgl, 1, 0x3FF8, 0x10000, "not in host memory"},
                      FaultCase{"LocalBelowTheDsps", kSgl, 1, 0x1000, 0x0100, "not decoded"},
                      FaultCase{"LocalAcrossTwoDsps", kSgl, 1, 0x1000, 0x1FFF8, "not decoded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DmaEngineTest, ChainThatNeverEndsIsCut)
{
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 1, Bus(0) | 1); // points at itself
    Start(0, 0);
    EXPECT_TRUE(bridge().dma_done(0));
    ASSERT_EQ(engine().faults().size(), 1u);
    EXPECT_EQ(engine().stats(0).descriptors, DmaEngine::kMaxDescriptors);
}

TEST_F(DmaEngineTest, SoftwareResetEndsARunningChannelWithoutInterrupt)
{
    engine().set_transfer_latency_us(1000);
    Descriptor(0, Bus(0x1000), dsp::DspLocalMemory::local_address(0, 0), 4, 3);
    host[0x1000] = 0x5A;
    Start(0, 0);
    bridge().write(kCntrl9054, 4, kSoftwareReset);
    bridge().write(kCntrl9054, 4, 0);
    EXPECT_FALSE(engine().running(0));
    EXPECT_TRUE(bridge().dma_done(0));
    machine.advance(2000);
    EXPECT_EQ(dsp().byte(0, 0), 0);
    EXPECT_FALSE(bridge().dma_interrupt(0));
}

TEST(DmaEngineBoards, RecordersAndNineFiftyFourBoardsCarryTheEngine)
{
    Machine machine;
    struct Case
    {
        uint16_t code;
        bool dma;
    };
    unsigned slot = 0;
    for (const Case c : {Case{290, true}, Case{325, true}, Case{400, true}, Case{402, true}, Case{293, false},
                         Case{15, false}})
    {
        SlotDescription s;
        s.slot = slot++;
        s.board = c.code;
        auto b = boards::plug_board(machine, s);
        EXPECT_EQ(b->dma != nullptr, c.dma) << c.code;
        EXPECT_EQ(b->local != nullptr, c.dma) << c.code;
        if (c.code == 400)
        {
            // The hybrid: 9050 INTCSR layout at 0x4C, DMA bits beside it.
            EXPECT_EQ(b->bridge->intcsr_offset(), kIntcsr9050);
            b->bridge->write(kIntcsr9050, 4, kPciIntEnable9050 | kDma1IntEnable);
            b->bridge->set_dma_interrupt(1, true);
            EXPECT_TRUE(b->bridge->interrupt_asserted());
        }
    }
}

} // namespace
