// The control register of the bridge models (CNTRL: 0x50 on the 9030, 9050
// and 9052, 0x6C on the 9054): its read-only bits, the software reset and
// the reload, with the bits of the bridges' register description; the
// EEPROM pins and the kit's reset driven by the driver's own routines.
#include "driver_fixture.h"
#include "kvtest/plx_registers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using bridge_test::DriverOnBridge;
using sim::InterruptLine;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

using namespace plx_regs;

TEST(Cntrl, DataOutAndPresentAreReadOnlyTheRestReadsBack)
{
    struct Case
    {
        PlxChip chip;
        bool absent;
        uint32_t cntrl;
        uint32_t present;
    };
    for (const Case c :
         {Case{PlxChip::Plx9054, false, 0x6C, kEepromPresent}, Case{PlxChip::Plx9054, true, 0x6C, 0},
          Case{PlxChip::Plx9050, false, 0x50, 0}, Case{PlxChip::Plx9030, false, 0x50, 0}})
    {
        PlxBridge bridge(PlxBridgeConfig::preset(c.chip));
        bridge.eeprom().set_absent(c.absent);
        bridge.write(c.cntrl, 4, 0x98ABCDEF); // input enable, data out, present, other bits
        EXPECT_EQ(bridge.read(c.cntrl, 4), 0x80ABCDEF | c.present);
        bridge.write(c.cntrl + 3, 1, 0x00);
        EXPECT_EQ(bridge.read(c.cntrl, 4), 0x00ABCDEF | c.present) << "byte write changes its byte only";
    }
}

// The bits below 24 are no EEPROM pins: writing them leaves a command in
// progress alone.
TEST(Cntrl, LowBytesDoNotDisturbTheEeprom)
{
    DriverOnBridge d(PlxBridgeConfig::preset(PlxChip::Plx9054));
    d.eeprom().set_dword(68, 0x01410000);
    const uint16_t v = d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            EepromSendCommand(p, 0x600 + 34, 11); // READ of word 34
            WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(static_cast<PUCHAR>(p->Kit.PciBar[0].pVa) + 0x6C),
                                  0x1234);
            uint16_t word = 0;
            for (int i = 0; i < 16; ++i)
            {
                EepromClock(p);
                WRITE_REGISTER_UCHAR(static_cast<PUCHAR>(p->Kit.PciBar[0].pVa) + 0x6D, UCHAR(i));
                word = uint16_t(word << 1 | ((PlxRegRead(&p->Kit, 0x6C) & kEepromDataOut) ? 1 : 0));
            }
            return word;
        });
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
    bridge.write(0x68, 4, 0x900); // INTCSR: PCI and local interrupt enables
    bridge.set_local_interrupt(1, true);
    ASSERT_TRUE(line.asserted());
    bridge.write(4, 4, 0x1BE01);
    bridge.write(0x48, 4, 0x55);   // mailbox 2
    bridge.write(0x34, 4, 0);      // outbound post queue mask
    bridge.write(0x18, 4, 0xABCD); // a plain register
    bridge.ring_pci_doorbell(1);
    bridge.set_dma_done(0, false);
    bridge.write(0x6C, 4, 0x00001234);

    bridge.write(0x6C, 4, 0x00001234 | kSoftwareReset);
    EXPECT_TRUE(bridge.in_reset());
    EXPECT_EQ(reset_events, (std::vector<bool>{true}));
    EXPECT_FALSE(line.asserted()) << "interrupt enables gone";
    EXPECT_EQ(bridge.read(0x68, 4), 1u << 15) << "local interrupt still active: the pin is still high";
    EXPECT_EQ(bridge.read(4, 4), 0u);
    EXPECT_EQ(bridge.read(0x48, 4), 0u);
    EXPECT_EQ(bridge.read(0x34, 4), 8u) << "load value: the outbound post interrupt masked";
    EXPECT_EQ(bridge.read(0x18, 4), 0u);
    EXPECT_EQ(bridge.read(0x64, 4), 0u) << "local-to-PCI doorbell";
    EXPECT_EQ(bridge.read(0xA8, 4) & 0x10u, 0x10u) << "DMA channel 0 done again";
    EXPECT_EQ(bridge.read(0x6C, 4), 0x00001234 | kSoftwareReset | kEepromPresent) << "CNTRL keeps its value";

    bridge.write(0x6C, 4, 0x00001234);
    EXPECT_FALSE(bridge.in_reset());
    EXPECT_EQ(reset_events, (std::vector<bool>{true, false}));
    EXPECT_EQ(bridge.resets(), 1u);
    EXPECT_EQ(reload_events, 0);
}

TEST_F(ResetFixture, ReloadRestoresConfigurationRegistersOnly)
{
    auto config = PlxBridgeConfig::preset(PlxChip::Plx9050);
    config.load_values.push_back({0x50, 0xFF00A5A5}); // only bits 0-23 are taken
    PlxBridge bridge(config);
    wire(bridge);
    EXPECT_EQ(bridge.read(0x50, 4), 0x0000A5A5u) << "loaded at power-up";
    // INTCSR: input 1 enabled (bit 0), active high (1), edge mode (8); input 2
    // is low and, with its polarity bit clear, active (bit 5, level mode).
    const uint32_t loaded = 0x103;
    EXPECT_EQ(bridge.read(0x4C, 4), loaded | 0x20) << "loaded at power-up";

    bridge.write(0x4C, 4, loaded | 0x40); // and the PCI interrupt enable
    bridge.set_local_interrupt(1, true);
    ASSERT_TRUE(line.asserted());
    bridge.write(0x18, 4, 0xABCD);
    bridge.write(0x50, 4, 0x00000001);

    bridge.write(0x50, 4, 0x00000001 | kReload);
    EXPECT_EQ(reload_events, 1);
    EXPECT_EQ(bridge.read(0x4C, 4), loaded | 0x04 | 0x20)
        << "INTCSR reloaded; the latched edge (bit 2) is not configuration";
    EXPECT_FALSE(line.asserted());
    EXPECT_EQ(bridge.read(0x18, 4), 0xABCDu);
    EXPECT_EQ(bridge.read(0x50, 4), 0x0000A5A5u | kReload);
    EXPECT_TRUE(reset_events.empty());

    bridge.write(0x50, 4, kReload); // no new edge, no new reload
    EXPECT_EQ(bridge.reloads(), 1u);
}

TEST(Reload, AbortsAnEepromCommandInProgress)
{
    DriverOnBridge d(PlxBridgeConfig::preset(PlxChip::Plx9054));
    d.eeprom().set_word(0, 0xFFFF);
    const bool first_bit = d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            EepromSendCommand(p, 0x600, 11);
            EepromClock(p);
            return (PlxRegRead(&p->Kit, 0x6C) & kEepromDataOut) != 0;
        });
    ASSERT_TRUE(first_bit);
    d.Write(0x6C, d.Read(0x6C) | kReload);
    const bool after = d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            for (int i = 0; i < 4; ++i)
                EepromClock(p);
            return (PlxRegRead(&p->Kit, 0x6C) & kEepromDataOut) != 0;
        });
    EXPECT_FALSE(after) << "the read was ended by the load";
    d.Write(0x6C, 0);
    ULONG value = 0;
    d.Run([&](PDEVICE_EXTENSION p) { return EepromReadByOffset(p, 2, 0, &value); });
    EXPECT_EQ(value, 0xFFFF0000u | d.eeprom().word(1));
}

// The kit's bridge reset (slot 3 of the routine table): reset on, off,
// reload on, off, around the same base value, and the PCI command register
// as it was.
TEST(KitReset, ResetsAndReloadsTheBridge)
{
    struct Case
    {
        PlxChip chip;
        uint32_t intcsr;
    };
    for (const Case c : {Case{PlxChip::Plx9030, 0x4C}, Case{PlxChip::Plx9050, 0x4C},
                         Case{PlxChip::Plx9052, 0x4C}, Case{PlxChip::Plx9054, 0x68}})
    {
        DriverOnBridge d(PlxBridgeConfig::preset(c.chip));
        std::vector<bool> resets;
        int reloads = 0;
        d.bridge().on_local_reset([&](bool on) { resets.push_back(on); });
        d.bridge().on_reload([&] { ++reloads; });
        const uint32_t loaded = d.bridge().read(c.intcsr, 4);
        d.bridge().write(c.intcsr, 4, 0);
        d.bridge().write(4, 4, 1);
        const uint16_t command = d.function().command();

        d.Run(
            [](PDEVICE_EXTENSION p)
            {
                p->ChipOps.BridgeReset(p);
                return 0;
            });

        EXPECT_EQ(resets, (std::vector<bool>{true, false}));
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(d.bridge().in_reset());
        EXPECT_EQ(d.bridge().read(c.intcsr, 4), loaded);
        EXPECT_EQ(d.bridge().read(4, 4), 0u);
        EXPECT_EQ(d.bridge().read(d.cntrl(), 4) & (kSoftwareReset | kReload), 0u);
        EXPECT_EQ(d.function().command(), command);
        d.bridge().on_local_reset(nullptr);
        d.bridge().on_reload(nullptr);
    }
}

} // namespace
