#include "driver_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bridge_test::DriverEeprom;
using bridge_test::kReadyPolls;
using sim::MicrowireEeprom;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

// Every word different, and no word equal to its neighbour's halves swapped.
void fill_pattern(MicrowireEeprom& e)
{
    for (size_t i = 0; i < e.word_count(); ++i)
        e.set_word(i, uint16_t(0xA000 + i * 0x0111));
}

class EepromRead : public testing::TestWithParam<PlxChip>
{
};

// The driver's 32-bit read at every offset it uses (and both ends of the
// part) returns word(off) << 16 | word(off + 2).
TEST_P(EepromRead, DriverReadsDwordsAtItsOffsets)
{
    PlxBridge bridge(PlxBridgeConfig::preset(GetParam()));
    auto& e = bridge.eeprom();
    fill_pattern(e);
    DriverEeprom drv(bridge);
    const uint32_t type = bridge_test::part_type(bridge);

    std::vector<uint32_t> offsets = {0, e.layout().serial_offset, e.layout().board_code_offset,
                                     uint32_t(e.word_count() * 2 - 4)};
    for (uint32_t u : e.layout().user_offsets)
        offsets.push_back(u);
    for (uint32_t off : offsets)
    {
        const uint32_t want = uint32_t(e.word(off / 2)) << 16 | e.word(off / 2 + 1);
        EXPECT_EQ(drv.read_by_offset(type, uint16_t(off)), want) << "offset " << off;
    }
    EXPECT_EQ(drv.read_by_offset(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bridge.peek(bridge.cntrl_offset()) & 0x8F000000, 0u) << "pins released";
}

// Serial number and board code placed by the helpers read back as the
// driver computes them.
TEST_P(EepromRead, SerialAndBoardCodeAsTheDriverSeesThem)
{
    PlxBridge bridge(PlxBridgeConfig::preset(GetParam()));
    auto& e = bridge.eeprom();
    DriverEeprom drv(bridge);
    const uint32_t type = bridge_test::part_type(bridge);

    e.set_serial_number(0x12345678);
    e.set_board_code(400, 0x0BEE);
    const uint32_t serial = drv.read_by_offset(type, uint16_t(e.layout().serial_offset));
    EXPECT_EQ(serial, 0x56781234u) << "stored dword, as the registry gets it";
    EXPECT_EQ(serial << 16 | serial >> 16, 0x12345678u) << "halves exchanged, as the driver reports it";
    EXPECT_EQ(drv.read_by_offset(type, uint16_t(e.layout().board_code_offset)), 400u << 16 | 0x0BEE);
    EXPECT_EQ(e.serial_number(), 0x12345678u);
    EXPECT_EQ(e.board_code(), 400);

    e.set_user_dword(1, 0xDEADBEEF);
    EXPECT_EQ(drv.read_by_offset(type, uint16_t(e.layout().user_offsets[1])), 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Bridges, EepromRead,
                         testing::Values(PlxChip::Plx9030, PlxChip::Plx9050, PlxChip::Plx9052, PlxChip::Plx9054));

// Clocks n more bits out of a READ started at word address, as a bus master
// that keeps chip select high would.
std::vector<uint16_t> sequential_read(PlxBridge& bridge, uint32_t type, uint32_t word_address, unsigned words)
{
    DriverEeprom drv(bridge);
    drv.send_command(DriverEeprom::read_cmd(type) + word_address, DriverEeprom::command_bits(type));
    EXPECT_FALSE(drv.rd() & bridge_test::DO) << "dummy 0 before the data";
    std::vector<uint16_t> out;
    for (unsigned w = 0; w < words; ++w)
    {
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i)
        {
            drv.clock();
            v = uint16_t(v << 1 | ((drv.rd() >> 27) & 1));
        }
        out.push_back(v);
    }
    drv.wr(0);
    return out;
}

TEST(EepromSequentialRead, ContinuesIntoTheNextWordsAndWrapsAtTheEnd)
{
    for (PlxChip chip : {PlxChip::Plx9050, PlxChip::Plx9054})
    {
        PlxBridge bridge(PlxBridgeConfig::preset(chip));
        auto& e = bridge.eeprom();
        fill_pattern(e);
        const uint32_t type = bridge_test::part_type(bridge);
        const uint32_t last = uint32_t(e.word_count() - 1);

        EXPECT_EQ(sequential_read(bridge, type, 5, 3),
                  (std::vector<uint16_t>{e.word(5), e.word(6), e.word(7)}));
        EXPECT_EQ(sequential_read(bridge, type, last, 2), (std::vector<uint16_t>{e.word(last), e.word(0)}));
    }
}

TEST(EepromSequentialRead, ChipSelectDroppedMidWordEndsTheRead)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    auto& e = bridge.eeprom();
    fill_pattern(e);
    DriverEeprom drv(bridge);
    drv.send_command(0x600 + 10, 11);
    for (int i = 0; i < 7; ++i)
        drv.clock();
    drv.wr(0);
    EXPECT_FALSE(drv.rd() & bridge_test::DO) << "not driven when deselected";
    EXPECT_EQ(drv.read_by_offset(2, 40), uint32_t(e.word(20)) << 16 | e.word(21));
}

class EepromWrite : public testing::TestWithParam<PlxChip>
{
};

// The driver's write: EWEN, WRITE, 16 data bits, chip select low then high,
// busy for the programmed number of polls, then ready; EWDS after each half.
TEST_P(EepromWrite, BusyThenReadyThenReadBack)
{
    PlxBridge bridge(PlxBridgeConfig::preset(GetParam()));
    auto& e = bridge.eeprom();
    e.set_busy_polls(37);
    DriverEeprom drv(bridge);
    const uint32_t type = bridge_test::part_type(bridge);
    const uint16_t off = uint16_t(e.layout().board_code_offset);

    const auto r = drv.write_by_offset(type, off, 0x01900001);
    EXPECT_EQ(r.polls, (std::vector<unsigned>{38, 38})) << "37 busy polls, then ready";
    EXPECT_EQ(e.word(off / 2), 0x0190);
    EXPECT_EQ(e.word(off / 2 + 1), 0x0001);
    EXPECT_EQ(e.programming_cycles(), 2u);
    EXPECT_FALSE(e.write_enabled()) << "EWDS closes the write";
    EXPECT_EQ(drv.read_by_offset(type, off), 0x01900001u);
}

TEST_P(EepromWrite, ReadyAtOnceWithNoBusyTime)
{
    PlxBridge bridge(PlxBridgeConfig::preset(GetParam()));
    bridge.eeprom().set_busy_polls(0);
    DriverEeprom drv(bridge);
    const uint32_t type = bridge_test::part_type(bridge);
    const uint16_t off = uint16_t(bridge.eeprom().layout().user_offsets[0]);
    EXPECT_EQ(drv.write_by_offset(type, off, 0x11223344).polls, (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(drv.read_by_offset(type, off), 0x11223344u);
}

TEST_P(EepromWrite, WriteWithoutEnableIsIgnored)
{
    PlxBridge bridge(PlxBridgeConfig::preset(GetParam()));
    auto& e = bridge.eeprom();
    e.set_busy_polls(5);
    DriverEeprom drv(bridge);
    const uint32_t type = bridge_test::part_type(bridge);
    const auto before = e.words();

    const auto r = drv.write_by_offset(type, 8, 0x12345678, false);
    EXPECT_FALSE(r.ready()) << "no cycle starts, so no ready status either";
    EXPECT_EQ(e.words(), before);
    EXPECT_EQ(e.programming_cycles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bridges, EepromWrite, testing::Values(PlxChip::Plx9050, PlxChip::Plx9054));

struct FaultCase
{
    std::string name;
    void (*apply)(MicrowireEeprom&);
    bool ready;
    bool reads_zero;
};

class EepromFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P(EepromFault, WriteOutcomeAndContents)
{
    for (PlxChip chip : {PlxChip::Plx9050, PlxChip::Plx9054})
    {
        PlxBridge bridge(PlxBridgeConfig::preset(chip));
        auto& e = bridge.eeprom();
        fill_pattern(e);
        e.set_busy_polls(3);
        GetParam().apply(e);
        const auto before = e.words();
        DriverEeprom drv(bridge);
        const uint32_t type = bridge_test::part_type(bridge);
        const uint16_t off = uint16_t(e.layout().serial_offset);

        const auto r = drv.write_by_offset(type, off, 0x0BADF00D);
        EXPECT_EQ(r.ready(), GetParam().ready);
        if (!GetParam().ready)
        {
            EXPECT_EQ(r.polls, (std::vector<unsigned>{kReadyPolls, kReadyPolls}));
        }
        EXPECT_EQ(e.words(), before) << "nothing written";
        EXPECT_EQ(drv.read_by_offset(type, off),
                  GetParam().reads_zero ? 0u : uint32_t(before[off / 2]) << 16 | before[off / 2 + 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EepromFault,
    testing::Values(FaultCase{"WriteProtected", [](MicrowireEeprom& e) { e.set_write_protected(true); }, true, false},
                    FaultCase{"NeverReady", [](MicrowireEeprom& e) { e.set_never_ready(true); }, false, true},
                    FaultCase{"Absent", [](MicrowireEeprom& e) { e.set_absent(true); }, false, true}),
    [](const auto& info) { return info.param.name; });

// A part that never became ready takes no further command; one that
// recovers finishes its cycle and works again.
TEST(EepromFault, BusyPartTakesNoCommandUntilReady)
{
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
    auto& e = bridge.eeprom();
    e.set_busy_polls(0);
    e.set_never_ready(true);
    DriverEeprom drv(bridge);
    drv.write_by_offset(2, 0, 0x11112222);
    EXPECT_TRUE(e.busy());
    EXPECT_EQ(drv.read_by_offset(2, 0), 0u);

    e.set_never_ready(false);
    drv.rd();
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.word(0), 0x1111) << "the pending word completes";
    EXPECT_EQ(drv.read_by_offset(2, 0) >> 16, 0x1111u);
}

// ---- contents and persistence -------------------------------------------------

class EepromFile : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("eeprom_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(EepromFile, DriverWritesSurviveARestart)
{
    const std::string file = path("board.eeprom");
    {
        PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054));
        ASSERT_TRUE(bridge.eeprom().set_backing_file(file)); // no file yet: created on the first write
        bridge.eeprom().set_serial_number(777);
        bridge.eeprom().set_busy_polls(2);
        DriverEeprom(bridge).write_by_offset(2, 488, 0xA1B2C3D4);
    }
    PlxBridge again(PlxBridgeConfig::preset(PlxChip::Plx9054));
    ASSERT_TRUE(again.eeprom().set_backing_file(file));
    EXPECT_EQ(DriverEeprom(again).read_by_offset(2, 488), 0xA1B2C3D4u);
    EXPECT_EQ(again.eeprom().serial_number(), 777u) << "saved with the rest of the part";
}

TEST_F(EepromFile, SaveAndLoadRoundTripLittleEndianWords)
{
    MicrowireEeprom e(MicrowireEeprom::Kind::Words64);
    fill_pattern(e);
    ASSERT_TRUE(e.save_file(path("p.bin")));
    EXPECT_EQ(std::filesystem::file_size(path("p.bin")), 128u);
    std::ifstream in(path("p.bin"), std::ios::binary);
    char first[2];
    in.read(first, 2);
    EXPECT_EQ(uint8_t(first[0]), e.word(0) & 0xFF);
    EXPECT_EQ(uint8_t(first[1]), e.word(0) >> 8);

    MicrowireEeprom f(MicrowireEeprom::Kind::Words64);
    ASSERT_TRUE(f.load_file(path("p.bin")));
    EXPECT_EQ(f.words(), e.words());
}

TEST_F(EepromFile, FileOfTheWrongSizeIsRefusedAndChangesNothing)
{
    MicrowireEeprom small(MicrowireEeprom::Kind::Words64);
    fill_pattern(small);
    ASSERT_TRUE(small.save_file(path("small.bin")));

    MicrowireEeprom large(MicrowireEeprom::Kind::Words256);
    std::string error;
    EXPECT_FALSE(large.load_file(path("small.bin"), &error));
    EXPECT_NE(error.find("128 bytes"), std::string::npos) << error;
    EXPECT_FALSE(large.set_backing_file(path("small.bin")));
    EXPECT_EQ(large.backing_file(), "");
    EXPECT_EQ(large.word(0), 0xFFFF) << "still blank";
    EXPECT_FALSE(large.load_file(path("missing.bin")));
}

TEST(EepromContents, OffsetsOutsideThePartAreRefused)
{
    MicrowireEeprom e(MicrowireEeprom::Kind::Words64);
    EXPECT_THROW(e.set_word(64, 0), std::out_of_range);
    EXPECT_THROW(e.dword(126), std::out_of_range);
    EXPECT_THROW(e.set_dword(126, 0), std::out_of_range);
    EXPECT_THROW(e.dword(3), std::out_of_range);
    EXPECT_THROW(e.set_user_dword(4, 0), std::out_of_range);
    e.set_dword(124, 0x12345678);
    EXPECT_EQ(e.word(62), 0x1234);
    EXPECT_EQ(e.word(63), 0x5678);
}

} // namespace
