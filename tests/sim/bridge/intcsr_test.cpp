// The interrupt control and status registers of the bridge models, with the
// offsets and bits of the bridges' register description.
#include "kvtest/plx_registers.h"
#include "sim/plx_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using sim::InterruptLine;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

using namespace plx_regs;

// PCI status register (configuration offset 6).
constexpr unsigned kPciStatus = 0x06;

// A bridge of the 9030/9050/9052 layout with nothing loaded into INTCSR,
// wired to a line.
struct Bridge9050
{
    explicit Bridge9050(PlxChip chip = PlxChip::Plx9050, bool dma = false)
        : bridge(
              [&]
              {
                  auto c = PlxBridgeConfig::preset(chip, dma);
                  c.load_values.clear();
                  return c;
              }())
    {
        bridge.attach_interrupt(&line);
    }
    uint32_t intcsr() { return bridge.read(kIntcsr9050, 4); }
    void set_intcsr(uint32_t v) { bridge.write(kIntcsr9050, 4, v); }
    void modify(uint32_t set, uint32_t clear) { set_intcsr((intcsr() | set) & ~clear); }

    InterruptLine line;
    PlxBridge bridge;
};

// ---- 9030, 9050, 9052 ---------------------------------------------------------

struct GateCase
{
    bool pci_enable;
    bool input_enable;
    bool active_high;
    bool pin;
    bool active; // expected status bit
    bool line;   // expected line
};

class LevelGating : public testing::TestWithParam<std::tuple<unsigned, GateCase>>
{
};

// Local input n in level mode: the status follows the pin through the
// polarity; the line needs the input enable and the PCI enable as well.
TEST_P(LevelGating, StatusAndLine)
{
    const auto [n, c] = GetParam();
    const uint32_t enable = n == 1 ? kLint1Enable : kLint2Enable;
    const uint32_t polarity = n == 1 ? kLint1Polarity : kLint2Polarity;
    const uint32_t active = n == 1 ? kLint1Active : kLint2Active;
    for (PlxChip chip : {PlxChip::Plx9030, PlxChip::Plx9050, PlxChip::Plx9052})
    {
        Bridge9050 b(chip);
        b.set_intcsr((c.pci_enable ? kPciIntEnable9050 : 0) | (c.input_enable ? enable : 0) |
                     (c.active_high ? polarity : 0));
        b.bridge.set_local_interrupt(n, c.pin);
        EXPECT_EQ((b.intcsr() & active) != 0, c.active);
        EXPECT_EQ(b.line.asserted(), c.line);
        EXPECT_EQ(b.bridge.interrupt_asserted(), c.line);
        EXPECT_EQ(b.line.asserted_by(&b.bridge), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LevelGating,
                         testing::Combine(testing::Values(1u, 2u),
                                          testing::Values(
                                              // pci, en, high, pin -> active, line
                                              GateCase{true, true, true, true, true, true},
                                              GateCase{true, true, true, false, false, false},
                                              GateCase{true, true, false, false, true, true},
                                              GateCase{true, true, false, true, false, false},
                                              GateCase{true, false, true, true, true, false},
                                              GateCase{false, true, true, true, true, false},
                                              GateCase{false, false, false, false, true, false})));

TEST(Intcsr9050, StatusBitsAreReadOnlyAndEdgeClearsReadZero)
{
    Bridge9050 b;
    b.set_intcsr(0xFFFFFFFF);
    EXPECT_EQ(b.intcsr(), 0x3DBu)
        << "pins low and active high: no status; clear bits and reserved bits read 0";
    EXPECT_EQ(b.intcsr() & 0x80u, 0x80u) << "the software interrupt reads back";
    EXPECT_TRUE(b.line.asserted()) << "the software interrupt is set";
}

TEST(Intcsr9050, EdgeModeLatchesUntilCleared)
{
    Bridge9050 b(PlxChip::Plx9052);
    b.set_intcsr(kLint1Enable | kLint1Polarity | kLint1Edge | kPciIntEnable9050);
    b.bridge.set_local_interrupt(1, true);
    b.bridge.set_local_interrupt(1, false);
    EXPECT_TRUE(b.intcsr() & kLint1Active) << "the edge is kept after the pin falls";
    EXPECT_TRUE(b.line.asserted());

    // Read-modify-write of other bits does not clear the edge.
    b.modify(kLint2Polarity, 0);
    EXPECT_TRUE(b.intcsr() & kLint1Active);

    // Clearing through a byte write to bits 8-15.
    b.bridge.write(kIntcsr9050 + 1, 1, (kLint1Edge | kLint1EdgeClear) >> 8);
    EXPECT_FALSE(b.intcsr() & kLint1Active);
    EXPECT_FALSE(b.line.asserted());

    // A pin held high after the clear is no new edge; the next rise is.
    b.bridge.set_local_interrupt(1, true);
    b.modify(kLint1EdgeClear, 0);
    EXPECT_FALSE(b.intcsr() & kLint1Active);
    b.bridge.set_local_interrupt(1, false);
    EXPECT_FALSE(b.intcsr() & kLint1Active);
    b.bridge.set_local_interrupt(1, true);
    EXPECT_TRUE(b.intcsr() & kLint1Active);

    // Back to level mode: the status is the pin again.
    b.modify(kLint1EdgeClear, kLint1Edge);
    b.bridge.set_local_interrupt(1, false);
    EXPECT_FALSE(b.intcsr() & kLint1Active);
}

TEST(Intcsr9050, EdgeClearOfOneInputLeavesTheOther)
{
    Bridge9050 b;
    b.set_intcsr(kLint1Enable | kLint1Polarity | kLint1Edge | kLint2Enable | kLint2Polarity | kLint2Edge |
                 kPciIntEnable9050);
    b.bridge.set_local_interrupt(1, true);
    b.bridge.set_local_interrupt(2, true);
    b.modify(kLint2EdgeClear, 0);
    EXPECT_TRUE(b.intcsr() & kLint1Active);
    EXPECT_FALSE(b.intcsr() & kLint2Active);
    EXPECT_TRUE(b.line.asserted());
}

// The PCI enable gates the line at once; with input 1 in edge mode the line
// comes back only with the next rising pin, after the edge was cleared.
TEST(Intcsr9050, PciEnableGatesTheLineAndTheEdgeWaitsForTheNextPin)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9030)); // loaded: input 1 on, active high, edge
    EXPECT_EQ(bridge.read(kIntcsr9050, 4), kLint1Enable | kLint1Polarity | kLint1Edge | kLint2Active)
        << "what the boards' EEPROMs load; input 2 is low and active low";
    InterruptLine line;
    bridge.attach_interrupt(&line);
    bridge.write(kIntcsr9050, 4, bridge.read(kIntcsr9050, 4) | kPciIntEnable9050); // interrupt on

    for (int tick = 0; tick < 3; ++tick)
    {
        bridge.set_local_interrupt(1, true);
        ASSERT_TRUE(line.asserted()) << tick;
        uint32_t v = bridge.read(kIntcsr9050, 4);
        ASSERT_EQ(v & (kLint1Active | kLint1Enable), kLint1Active | kLint1Enable);
        bridge.write(kIntcsr9050, 4, v & ~kPciIntEnable9050);
        EXPECT_FALSE(line.asserted());
        bridge.set_local_interrupt(1, false); // the acknowledge read takes the board's request away
        bridge.write(kIntcsr9050, 4, bridge.read(kIntcsr9050, 4) | 0x503);
        bridge.write(kIntcsr9050, 4, bridge.read(kIntcsr9050, 4) | kPciIntEnable9050);
        EXPECT_FALSE(line.asserted()) << "nothing pending until the next tick";
        EXPECT_FALSE(bridge.read(kIntcsr9050, 4) & kLint1Active);
    }
}

TEST(Intcsr9050, DmaVariantCarriesTheDmaBits)
{
    Bridge9050 b(PlxChip::Plx9050, true);
    std::vector<std::pair<uint32_t, uint32_t>> dma_writes;
    b.bridge.on_dma_write([&](uint32_t off, uint32_t v) { dma_writes.push_back({off, v}); });

    EXPECT_EQ(b.bridge.read(kDmaCsr, 4), 0x1010u) << "both channels idle: done bits 4 and 12";
    b.set_intcsr(kPciIntEnable9050 | kDma0IntEnable | kDma1IntEnable);
    b.bridge.set_dma_interrupt(1, true);
    EXPECT_EQ(b.intcsr() & (kDma0IntActive | kDma1IntActive), kDma1IntActive);
    EXPECT_TRUE(b.line.asserted());

    b.bridge.write(kDmaCsr, 4, 0x0900); // channel 1: clear interrupt (bit 11), enable (bit 8)
    EXPECT_FALSE(b.intcsr() & kDma1IntActive);
    EXPECT_FALSE(b.line.asserted());
    EXPECT_EQ(b.bridge.read(kDmaCsr, 4), 0x1110u)
        << "both done (bits 4 and 12), enable kept, commands read 0";
    EXPECT_EQ(dma_writes, (std::vector<std::pair<uint32_t, uint32_t>>{{kDmaCsr, 0x900}}));

    Bridge9050 plain;
    plain.set_intcsr(kDma0IntEnable);
    EXPECT_EQ(plain.intcsr() & kDma0IntEnable, 0u) << "no DMA bits without the DMA registers";
}

// ---- 9054 ---------------------------------------------------------------------

struct Source9054
{
    std::string name;
    uint32_t enable;
    std::function<void(PlxBridge&)> raise;
    uint32_t active;
};

class Gating9054 : public testing::TestWithParam<Source9054>
{
};

TEST_P(Gating9054, EachSourceNeedsItsEnableAndThePciEnable)
{
    const auto& s = GetParam();
    for (int pci = 0; pci < 2; ++pci)
        for (int en = 0; en < 2; ++en)
        {
            PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
            InterruptLine line;
            sim::PciFunction fn(0x10B5, 0x9054);
            bridge.attach_interrupt(&line);
            bridge.attach_function(&fn);
            bridge.write(kIntcsr9054, 4, (pci ? kPciIntEnable9054 : 0) | (en ? s.enable : 0));
            EXPECT_FALSE(line.asserted());
            s.raise(bridge);
            EXPECT_TRUE(bridge.read(kIntcsr9054, 4) & s.active) << "status whatever the enables";
            EXPECT_EQ(line.asserted(), pci && en) << "pci " << pci << " enable " << en;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Gating9054,
    testing::Values(Source9054{"LocalInput", kLocalIntEnable,
                               [](PlxBridge& b) { b.set_local_interrupt(1, true); }, kLocalIntActive},
                    Source9054{"Doorbell", kDoorbellEnable, [](PlxBridge& b) { b.ring_pci_doorbell(0x10); },
                               kDoorbellActive},
                    Source9054{"Abort", kAbortEnable, [](PlxBridge& b) { b.receive_master_abort(); },
                               kAbortActive},
                    Source9054{"Dma0", kDma0IntEnable, [](PlxBridge& b) { b.set_dma_interrupt(0, true); },
                               kDma0IntActive},
                    Source9054{"Dma1", kDma1IntEnable, [](PlxBridge& b) { b.set_dma_interrupt(1, true); },
                               kDma1IntActive}),
    [](const auto& info) { return info.param.name; });

// The abort status is the PCI status register's: received target abort
// (bit 12) or received master abort (bit 13), cleared by writing 1 to them
// through configuration space; the interrupt goes with them.
TEST(Intcsr9054, AbortFollowsThePciStatusRegister)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    InterruptLine line;
    sim::PciFunction fn(0x10B5, 0x9054);
    bridge.attach_interrupt(&line);
    bridge.attach_function(&fn);
    bridge.write(kIntcsr9054, 4, kPciIntEnable9054 | kAbortEnable);

    bridge.receive_master_abort();
    EXPECT_EQ(fn.config_read(kPciStatus, 2) & 0x3800u, 0x2000u);
    EXPECT_TRUE(bridge.read(kIntcsr9054, 4) & kAbortActive);
    EXPECT_TRUE(line.asserted());
    fn.config_write(kPciStatus, 2, 0x1000); // another bit: the abort stays
    EXPECT_TRUE(line.asserted());
    fn.config_write(kPciStatus, 2, 0x2000);
    EXPECT_FALSE(bridge.read(kIntcsr9054, 4) & kAbortActive);
    EXPECT_FALSE(line.asserted()) << "the line drops with the status write";

    fn.set_status_bits(0x1000); // received target abort
    bridge.write(kIntcsr9054, 4, kPciIntEnable9054 | kAbortEnable);
    EXPECT_TRUE(line.asserted());
    fn.config_write(4, 4, fn.config_read(4, 4)); // the deferred routine's way: the dword written back
    EXPECT_FALSE(line.asserted());
    EXPECT_EQ(fn.config_read(kPciStatus, 2) & 0x3000u, 0u);

    fn.set_status_bits(0x0800); // signalled target abort: a target's report, no abort of the bridge's cycles
    EXPECT_FALSE(bridge.read(kIntcsr9054, 4) & kAbortActive);

    PlxBridge lone(PlxBridgeConfig::preset(PlxChip::Plx9054));
    EXPECT_THROW(lone.receive_master_abort(), std::logic_error) << "no function to hold the status";
}

TEST(Intcsr9054, StatusBitsAreReadOnly)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    InterruptLine line;
    bridge.attach_interrupt(&line);
    bridge.write(kIntcsr9054, 4, 0xFFFFFFFF);
    EXPECT_EQ(bridge.read(kIntcsr9054, 4), 0x000F1FFFu);
    EXPECT_FALSE(line.asserted()) << "every enable on, no source";
}

TEST(Intcsr9054, OutboundPostQueueStatusAndMask)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    InterruptLine line;
    bridge.attach_interrupt(&line);
    bridge.write(kIntcsr9054, 4, kPciIntEnable9054);
    EXPECT_EQ(bridge.read(kOutPostMask, 4), kOutPostInt) << "masked after power-up";

    bridge.set_outbound_post_pending(true);
    EXPECT_EQ(bridge.read(kOutPostStatus, 4), kOutPostInt);
    EXPECT_FALSE(line.asserted());
    bridge.write(kOutPostMask, 4, 0);
    EXPECT_TRUE(line.asserted());
    bridge.write(kOutPostMask, 4, 8); // what the deferred routine writes
    EXPECT_FALSE(line.asserted());
    bridge.write(kOutPostStatus, 4, 0);
    EXPECT_EQ(bridge.read(kOutPostStatus, 4), kOutPostInt) << "status is read-only";
}

TEST(Intcsr9054, DoorbellsSetAndClearFromTheirSides)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    InterruptLine line;
    bridge.attach_interrupt(&line);
    bridge.write(kIntcsr9054, 4, kPciIntEnable9054 | kDoorbellEnable);

    bridge.ring_pci_doorbell(0x81);
    EXPECT_TRUE(line.asserted());
    const uint32_t bell = bridge.read(kLocalToPciDoorbell, 4);
    EXPECT_EQ(bell, 0x81u);
    bridge.write(kLocalToPciDoorbell, 4, 0x01); // clears only what is written as 1
    EXPECT_EQ(bridge.read(kLocalToPciDoorbell, 4), 0x80u);
    EXPECT_TRUE(line.asserted());
    bridge.write(kLocalToPciDoorbell, 4, bridge.read(kLocalToPciDoorbell, 4)); // the deferred routine's way
    EXPECT_FALSE(line.asserted());
    EXPECT_FALSE(bridge.read(kIntcsr9054, 4) & kDoorbellActive);

    bridge.write(kPciToLocalDoorbell, 4, 0x3);
    bridge.write(kPciToLocalDoorbell, 4, 0x4);
    EXPECT_EQ(bridge.local_doorbell(), 0x7u);
    EXPECT_TRUE(bridge.read(kIntcsr9054, 4) & kLocalDoorbellActive);
    bridge.clear_local_doorbell(0x7);
    EXPECT_EQ(bridge.read(kPciToLocalDoorbell, 4), 0u);
}

TEST(Intcsr9054, InterruptOnOffAsTheDriverDoesIt)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    InterruptLine line;
    bridge.attach_interrupt(&line);
    bridge.set_local_interrupt(1, true);

    bridge.write(kIntcsr9054, 4, bridge.read(kIntcsr9054, 4) | 0x900); // on
    EXPECT_EQ(bridge.read(kIntcsr9054, 4) & 0x900u, 0x900u) << "PCI and local interrupt enables both";
    EXPECT_TRUE(line.asserted());
    bridge.write(kIntcsr9054, 4, bridge.read(kIntcsr9054, 4) & ~kPciIntEnable9054); // interrupt routine
    EXPECT_FALSE(line.asserted());
    bridge.write(kIntcsr9054, 4, bridge.read(kIntcsr9054, 4) & ~kLocalIntEnable); // deferred routine
    bridge.write(kIntcsr9054, 4, bridge.read(kIntcsr9054, 4) | kPciIntEnable9054);
    EXPECT_FALSE(line.asserted()) << "the PCI enable alone does not pass the local input";
    bridge.write(kIntcsr9054, 4, bridge.read(kIntcsr9054, 4) | 0x900);
    EXPECT_TRUE(line.asserted()) << "still requested by the board";
    bridge.set_local_interrupt(1, false);
    EXPECT_FALSE(line.asserted());

    EXPECT_THROW(bridge.set_local_interrupt(2, true), std::out_of_range);
}

TEST(Intcsr9054, MailboxesReadBackAndAreSeenLocally)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    for (unsigned n = 0; n < 8; ++n)
        bridge.write(kMailbox0 + 4 * n, 4, 0x1000 + n);
    bridge.write(0x4C, 4, 0); // mailboxes 3 and 4, as at stop
    bridge.write(0x50, 4, 0);
    for (unsigned n = 0; n < 8; ++n)
    {
        const uint32_t want = (n == 3 || n == 4) ? 0 : 0x1000 + n;
        EXPECT_EQ(bridge.read(kMailbox0 + 4 * n, 4), want);
        EXPECT_EQ(bridge.mailbox(n), want);
    }
    bridge.set_mailbox(7, 0xCAFE);
    EXPECT_EQ(bridge.read(0x5C, 4), 0xCAFEu);
}

TEST(InterruptLine, DetachLowersAndSharedLineStaysWithTheOther)
{
    InterruptLine line;
    PlxBridge a(PlxBridgeConfig::preset(PlxChip::Plx9054));
    PlxBridge b(PlxBridgeConfig::preset(PlxChip::Plx9054));
    a.attach_interrupt(&line);
    b.attach_interrupt(&line);
    for (PlxBridge* p : {&a, &b})
    {
        p->write(kIntcsr9054, 4, 0x900);
        p->set_local_interrupt(1, true);
    }
    a.attach_interrupt(nullptr);
    EXPECT_TRUE(line.asserted());
    EXPECT_FALSE(line.asserted_by(&a));
    b.write(kIntcsr9054, 4, 0);
    EXPECT_FALSE(line.asserted());
}

} // namespace
