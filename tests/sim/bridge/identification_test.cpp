// Chip identification by the driver's own routine over the bridge models,
// and the registers it reads.
#include "driver_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using bridge_test::DriverOnBridge;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

struct ChipType
{
    ULONG type;
    UCHAR revision;
};

struct IdCase
{
    std::string name;
    std::function<PlxBridgeConfig()> config;
    ChipType expected;
};

PlxBridgeConfig with(PlxChip chip, const std::function<void(PlxBridgeConfig&)>& change)
{
    PlxBridgeConfig c = PlxBridgeConfig::preset(chip);
    change(c);
    return c;
}

class ChipIdentification : public testing::TestWithParam<IdCase>
{
};

// The identification the driver runs at start, and what it must conclude.
TEST_P(ChipIdentification, DriverSequenceFindsTheBridge)
{
    DriverOnBridge d(GetParam().config());
    d.bridge().write(4, 4, 0x00000001); // what the driver finds there may be anything
    const uint32_t before = d.bridge().read(4, 4);
    ChipType got{0xDEAD, 0xEE};
    d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            PlxChipTypeGet(p, &got.type, &got.revision);
            return 0;
        });
    EXPECT_EQ(got.type, GetParam().expected.type);
    EXPECT_EQ(got.revision, GetParam().expected.revision);
    EXPECT_EQ(d.bridge().read(4, 4), before) << "offset 4 is restored";
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, ChipIdentification,
    testing::Values(
        IdCase{"Plx9030", [] { return PlxBridgeConfig::preset(PlxChip::Plx9030); }, {0x9030, 1}},
        IdCase{"Plx9050", [] { return PlxBridgeConfig::preset(PlxChip::Plx9050); }, {0x9050, 1}},
        IdCase{
            "Plx9052ShowsAs9050Rev2", [] { return PlxBridgeConfig::preset(PlxChip::Plx9052); }, {0x9050, 2}},
        IdCase{"Plx9050WithDma", [] { return PlxBridgeConfig::preset(PlxChip::Plx9050, true); }, {0x9050, 1}},
        IdCase{"Plx9054RevAC", [] { return PlxBridgeConfig::preset(PlxChip::Plx9054); }, {0x9054, 0xAC}},
        IdCase{"Plx9054RevAB",
               []
               {
                   return with(PlxChip::Plx9054,
                               [](auto& c)
                               {
                                   c.hard_revision = 10;
                                   c.pci.revision = 11;
                               });
               },
               {0x9054, 0xAB}},
        IdCase{"Plx9054RevAA",
               []
               {
                   return with(PlxChip::Plx9054,
                               [](auto& c)
                               {
                                   c.hard_revision = 10;
                                   c.pci.revision = 10;
                               });
               },
               {0x9054, 0xAA}},
        IdCase{"Plx9054OtherRevision",
               [] { return with(PlxChip::Plx9054, [](auto& c) { c.hard_revision = 3; }); },
               {0x9054, 3}},
        IdCase{"OtherBridgeOfTheFamily",
               []
               {
                   return with(PlxChip::Plx9054,
                               [](auto& c)
                               {
                                   c.hard_id = 0x905610B5;
                                   c.hard_revision = 0xBA;
                               });
               },
               {0x9056, 0xBA}},
        IdCase{"ForeignIdIsUnknown",
               [] { return with(PlxChip::Plx9054, [](auto& c) { c.hard_id = 0x12345678; }); },
               {0, 0}},
        IdCase{"OffsetFourKeepsNoTopBits",
               [] { return with(PlxChip::Plx9054, [](auto& c) { c.remap_writable = 0x00FFFFFF; }); },
               {0, 0}}),
    [](const auto& info) { return info.param.name; });

// The hard-wired registers of the 9054 ignore writes.
TEST(ChipIdentification9054, IdAndRevisionAreReadOnly)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    bridge.write(0x70, 4, 0);
    bridge.write(0x74, 1, 0xFF);
    EXPECT_EQ(bridge.read(0x70, 4), 0x905410B5u);
    EXPECT_EQ(bridge.read(0x72, 2), 0x9054u);
    EXPECT_EQ(bridge.read(0x74, 4), 12u);
}

TEST(RemapRegister, FollowsEveryWriteAndResetThroughTheHook)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    std::vector<uint32_t> seen;
    bridge.on_remap([&](uint32_t v) { seen.push_back(v); });

    bridge.write(4, 4, 3 * 0x10000 + 0x1BE01); // a DSP page
    bridge.write(4, 1, 0x01);                  // low byte only: the page stays
    EXPECT_EQ(bridge.remap(), 0x4BE01u);
    bridge.write(4, 4, 1);             // back to the board registers
    bridge.write(0x6C, 4, 0x40000000); // CNTRL: software reset

    EXPECT_EQ(seen, (std::vector<uint32_t>{0x4BE01, 0x4BE01, 1, 0}));
    EXPECT_EQ(bridge.remap(), 0u);
}

TEST(RemapRegister, RangeRegisterOfThe9050KeepsBits0To27)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9050));
    bridge.write(4, 4, 0xFFFFFFFF);
    EXPECT_EQ(bridge.read(4, 4), 0x0FFFFFFFu);
}

TEST(BridgeConfig, WindowTooSmallForTheLayoutIsRefused)
{
    auto c = PlxBridgeConfig::preset(PlxChip::Plx9054);
    c.pci.bar0_size = 128;
    EXPECT_THROW(PlxBridge{c}, std::invalid_argument);
    auto d = PlxBridgeConfig::preset(PlxChip::Plx9050);
    d.dma_registers = true; // without the larger window of the DMA variant
    EXPECT_THROW(PlxBridge{d}, std::invalid_argument);
}

} // namespace
