#include "driver_routines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace sim::plx;
using sim::InterruptLine;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

TEST(Cntrl, DataOutAndPresentAreReadOnlyTheRestReadsBack)
{
    struct Case
    {
        PlxChip chip;
        bool absent;
        uint32_t present;
    };
    for (const Case c : {Case{PlxChip::Plx9054, false, kEepromPresent}, Case{PlxChip::Plx9054, true, 0},
                         Case{PlxChip::Plx9050, false, 0}, Case{PlxChip::Plx9030, false, 0}})
    {
        PlxBridge bridge(PlxBridgeConfig::preset(c.chip));
        bridge.eeprom().set_absent(c.absent);
        const uint32_t cntrl = bridge.cntrl_offset();
        bridge.write(cntrl, 4, 0x98ABCDEF); // input enable, data out, present, other bits
        EXPECT_EQ(bridge.read(cntrl, 4), 0x80ABCDEF | c.present);
        bridge.write(cntrl + 3, 1, 0x00);
        EXPECT_EQ(bridge.read(cntrl, 4), 0x00ABCDEF | c.present) << "byte write changes its byte only";
    }
}

// The bits below 24 are no EEPROM pins: writing them leaves a command in
// progress alone.
TEST(Cntrl, LowBytesDoNotDisturbTheEeprom)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    bridge.eeprom().set_dword(68, 0x01410000);
    bridge_test::DriverEeprom drv(bridge);
    drv.send_command(0x600 + 34, 11);
    bridge.write(bridge.cntrl_offset(), 2, 0x1234);
    uint16_t v = 0;
    for (int i = 0; i < 16; ++i)
    {
        drv.clock();
        bridge.write(bridge.cntrl_offset() + 1, 1, uint32_t(i));
        v = uint16_t(v << 1 | ((drv.rd() >> 27) & 1));
    }
    EXPECT_EQ(v, 0x0141);
}

struct ResetFixture : testing::Test
{
    void wire(PlxBridge& b)
    {
        b.attach_interrupt(&line);
        b.on_local_reset([this](bool on) { reset_events.push_back(on); });
        b.on_reload([this] { ++reload_events; });
    }
    InterruptLine line;
    std::vector<bool> reset_events;
    int reload_events = 0;
};

TEST_F(ResetFixture, SoftwareResetRestoresLoadValuesAndHoldsTheLocalBus)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    wire(bridge);
    const uint32_t cntrl = bridge.cntrl_offset();
    bridge.write(kIntcsr9054, 4, 0x900);
    bridge.set_local_interrupt(1, true);
    ASSERT_TRUE(line.asserted());
    bridge.write(4, 4, 0x1BE01);
    bridge.write(kMailbox0 + 8, 4, 0x55);
    bridge.write(kOutPostMask, 4, 0);
    bridge.write(0x18, 4, 0xABCD); // a plain register
    bridge.ring_pci_doorbell(1);
    bridge.set_dma_done(0, false);
    bridge.write(cntrl, 4, 0x00001234);

    bridge.write(cntrl, 4, 0x00001234 | kSoftwareReset);
    EXPECT_TRUE(bridge.in_reset());
    EXPECT_EQ(reset_events, (std::vector<bool>{true}));
    EXPECT_FALSE(line.asserted()) << "interrupt enables gone";
    EXPECT_EQ(bridge.read(kIntcsr9054, 4), kLocalIntActive) << "the pin is still high";
    EXPECT_EQ(bridge.read(4, 4), 0u);
    EXPECT_EQ(bridge.read(kMailbox0 + 8, 4), 0u);
    EXPECT_EQ(bridge.read(kOutPostMask, 4), kOutPostInt) << "load value";
    EXPECT_EQ(bridge.read(0x18, 4), 0u);
    EXPECT_EQ(bridge.read(kLocalToPciDoorbell, 4), 0u);
    EXPECT_TRUE(bridge.dma_done(0));
    EXPECT_EQ(bridge.read(cntrl, 4), 0x00001234 | kSoftwareReset | kEepromPresent) << "CNTRL keeps its value";

    bridge.write(cntrl, 4, 0x00001234);
    EXPECT_FALSE(bridge.in_reset());
    EXPECT_EQ(reset_events, (std::vector<bool>{true, false}));
    EXPECT_EQ(bridge.resets(), 1u);
    EXPECT_EQ(reload_events, 0);
}

TEST_F(ResetFixture, ReloadRestoresConfigurationRegistersOnly)
{
    auto config = PlxBridgeConfig::preset(PlxChip::Plx9050);
    config.load_values.push_back({kCntrl9050, 0xFF00A5A5}); // only bits 0-23 are taken
    PlxBridge bridge(config);
    wire(bridge);
    EXPECT_EQ(bridge.read(kCntrl9050, 4), 0x0000A5A5u) << "loaded at power-up";
    // Input 2 is low and, with its polarity bit clear, active (level mode).
    const uint32_t loaded = kLint1Enable | kLint1Polarity | kLint1Edge;
    EXPECT_EQ(bridge.read(kIntcsr9050, 4), loaded | kLint2Active) << "loaded at power-up";

    bridge.write(kIntcsr9050, 4, kPciIntEnable9050 | kLint1Enable | kLint1Polarity | kLint1Edge);
    bridge.set_local_interrupt(1, true);
    ASSERT_TRUE(line.asserted());
    bridge.write(0x18, 4, 0xABCD);
    bridge.write(kCntrl9050, 4, 0x00000001);

    bridge.write(kCntrl9050, 4, 0x00000001 | kReload);
    EXPECT_EQ(reload_events, 1);
    EXPECT_EQ(bridge.read(kIntcsr9050, 4), loaded | kLint1Active | kLint2Active)
        << "INTCSR reloaded; the latched edge is not configuration";
    EXPECT_FALSE(line.asserted());
    EXPECT_EQ(bridge.read(0x18, 4), 0xABCDu);
    EXPECT_EQ(bridge.read(kCntrl9050, 4), 0x0000A5A5u | kReload);
    EXPECT_TRUE(reset_events.empty());

    bridge.write(kCntrl9050, 4, kReload); // no new edge, no new reload
    EXPECT_EQ(bridge.reloads(), 1u);
}

TEST_F(ResetFixture, ReloadAbortsAnEepromCommandInProgress)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    auto& e = bridge.eeprom();
    e.set_word(0, 0xFFFF);
    bridge_test::DriverEeprom drv(bridge);
    drv.send_command(0x600, 11);
    drv.clock();
    ASSERT_TRUE(drv.rd() & bridge_test::DO);
    bridge.write(bridge.cntrl_offset(), 4, drv.rd() | kReload);
    for (int i = 0; i < 4; ++i)
        drv.clock();
    EXPECT_FALSE(drv.rd() & bridge_test::DO) << "the read was ended by the load";
    bridge.write(bridge.cntrl_offset(), 4, 0);
    EXPECT_EQ(drv.read_by_offset(2, 0), 0xFFFF0000u | e.word(1));
}

// The bridge kit's reset: reset on, off, reload on, off, around the same
// base value.
TEST_F(ResetFixture, KitResetSequence)
{
    for (PlxChip chip : {PlxChip::Plx9030, PlxChip::Plx9050, PlxChip::Plx9052, PlxChip::Plx9054})
    {
        reset_events.clear();
        reload_events = 0;
        PlxBridge bridge(PlxBridgeConfig::preset(chip));
        wire(bridge);
        const uint32_t cntrl = bridge.cntrl_offset();
        const uint32_t intcsr = bridge.intcsr_offset();
        const uint32_t loaded = bridge.read(intcsr, 4);
        bridge.write(intcsr, 4, 0);
        bridge.write(4, 4, 1);

        const uint32_t value = bridge.read(cntrl, 4);
        bridge.write(cntrl, 4, value | kSoftwareReset);
        bridge.write(cntrl, 4, value & ~kSoftwareReset);
        bridge.write(cntrl, 4, value | kReload);
        bridge.write(cntrl, 4, value & ~kReload);

        EXPECT_EQ(reset_events, (std::vector<bool>{true, false}));
        EXPECT_EQ(reload_events, 1);
        EXPECT_FALSE(bridge.in_reset());
        EXPECT_EQ(bridge.read(intcsr, 4), loaded);
        EXPECT_EQ(bridge.read(4, 4), 0u);
        EXPECT_EQ(bridge.read(cntrl, 4) & (kSoftwareReset | kReload), 0u);
    }
}

} // namespace
