// The serial EEPROM on the bridge's pins, read and written by the driver's
// own routines at the offsets the driver uses, and the part's contents and
// persistence.
#include "driver_fixture.h"
#include "kvtest/plx_registers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using bridge_test::DriverOnBridge;
using sim::MicrowireEeprom;
using sim::PlxBridge;
using sim::PlxBridgeConfig;
using sim::PlxChip;

using namespace plx_regs;

// Every word different, and no word equal to its neighbour's halves swapped.
void fill_pattern(MicrowireEeprom& e)
{
    for (size_t i = 0; i < e.word_count(); ++i)
        e.set_word(i, uint16_t(0xA000 + i * 0x0111));
}

// The driver's byte offsets by part: the 256-word part of the 9030 and 9054,
// the 64-word part of the 9050 and 9052.
struct Offsets
{
    uint16_t serial, code, last;
    std::vector<uint16_t> user;
};

Offsets OffsetsOf(PlxChip chip)
{
    if (chip == PlxChip::Plx9030 || chip == PlxChip::Plx9054)
        return {496, 68, 508, {488, 492}};
    return {116, 8, 124, {108, 112, 120, 124}};
}

ULONG Read(DriverOnBridge& d, ULONG type, uint16_t offset, BOOLEAN* ok = nullptr)
{
    ULONG v = 0;
    const BOOLEAN r = d.Run([&](PDEVICE_EXTENSION p) { return EepromReadByOffset(p, type, offset, &v); });
    if (ok)
        *ok = r;
    return v;
}

BOOLEAN Write(DriverOnBridge& d, ULONG type, uint16_t offset, ULONG value)
{
    return d.Run([&](PDEVICE_EXTENSION p) { return EepromWriteByOffset(p, type, offset, value); });
}

class EepromRead : public testing::TestWithParam<PlxChip>
{
};

// The driver's 32-bit read at every offset it uses (and both ends of the
// part) returns word(off) << 16 | word(off + 2).
TEST_P(EepromRead, DriverReadsDwordsAtItsOffsets)
{
    DriverOnBridge d(PlxBridgeConfig::preset(GetParam()));
    auto& e = d.eeprom();
    fill_pattern(e);
    const Offsets o = OffsetsOf(GetParam());
    std::vector<uint16_t> offsets = {0, o.serial, o.code, o.last};
    offsets.insert(offsets.end(), o.user.begin(), o.user.end());
    for (uint16_t off : offsets)
    {
        const uint32_t want = uint32_t(e.word(off / 2)) << 16 | e.word(off / 2 + 1);
        EXPECT_EQ(Read(d, d.part_type(), off), want) << "offset " << off;
    }
    BOOLEAN ok = TRUE;
    EXPECT_EQ(Read(d, 3, 0, &ok), 0xFFFFFFFFu);
    EXPECT_FALSE(ok) << "no part type 3";
    EXPECT_EQ(d.bridge().peek(d.cntrl()) & 0x8F000000, 0u) << "pins released";
}

// Serial number, board code and user words as the board carries them, read
// at the driver's offsets.
TEST_P(EepromRead, SerialBoardCodeAndUserWordsAtTheDriversOffsets)
{
    DriverOnBridge d(PlxBridgeConfig::preset(GetParam()));
    auto& e = d.eeprom();
    const Offsets o = OffsetsOf(GetParam());
    e.set_serial_number(0x12345678);
    e.set_board_code(400, 0x0BEE);
    const uint32_t serial = Read(d, d.part_type(), o.serial);
    EXPECT_EQ(serial, 0x56781234u) << "stored dword, as the registry gets it";
    EXPECT_EQ(serial << 16 | serial >> 16, 0x12345678u) << "halves exchanged, as the driver reports it";
    EXPECT_EQ(Read(d, d.part_type(), o.code), 400u << 16 | 0x0BEE);
    for (size_t i = 0; i < o.user.size(); ++i)
    {
        e.set_user_dword(i, 0xDEAD0000u + uint32_t(i));
        EXPECT_EQ(Read(d, d.part_type(), o.user[i]), 0xDEAD0000u + i) << "user dword " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Bridges, EepromRead,
                         testing::Values(PlxChip::Plx9030, PlxChip::Plx9050, PlxChip::Plx9052,
                                         PlxChip::Plx9054));

// Clocks words out of a READ started at a word address, with chip select
// held high, through the driver's command and clock steps.
std::vector<uint16_t> sequential_read(DriverOnBridge& d, uint32_t word_address, unsigned words)
{
    const bool small = d.part_type() == 0;
    return d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            EepromSendCommand(p, (small ? 0x180 : 0x600) + word_address, small ? 9 : 11);
            EXPECT_FALSE(PlxRegRead(&p->Kit, d.cntrl()) & kEepromDataOut) << "dummy 0 before the data";
            std::vector<uint16_t> out;
            for (unsigned w = 0; w < words; ++w)
            {
                uint16_t v = 0;
                for (int i = 0; i < 16; ++i)
                {
                    EepromClock(p);
                    v = uint16_t(v << 1 | ((PlxRegRead(&p->Kit, d.cntrl()) & kEepromDataOut) ? 1 : 0));
                }
                out.push_back(v);
            }
            PlxRegWrite(&p->Kit, d.cntrl(), 0);
            return out;
        });
}

TEST(EepromSequentialRead, ContinuesIntoTheNextWordsAndWrapsAtTheEnd)
{
    struct Case
    {
        PlxChip chip;
        uint32_t last;
    };
    for (const Case c : {Case{PlxChip::Plx9050, 63}, Case{PlxChip::Plx9054, 255}})
    {
        DriverOnBridge d(PlxBridgeConfig::preset(c.chip));
        auto& e = d.eeprom();
        fill_pattern(e);
        EXPECT_EQ(sequential_read(d, 5, 3), (std::vector<uint16_t>{e.word(5), e.word(6), e.word(7)}));
        EXPECT_EQ(sequential_read(d, c.last, 2), (std::vector<uint16_t>{e.word(c.last), e.word(0)}));
    }
}

TEST(EepromSequentialRead, ChipSelectDroppedMidWordEndsTheRead)
{
    DriverOnBridge d(PlxBridgeConfig::preset(PlxChip::Plx9054));
    auto& e = d.eeprom();
    fill_pattern(e);
    const bool driven = d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            EepromSendCommand(p, 0x600 + 10, 11);
            for (int i = 0; i < 7; ++i)
                EepromClock(p);
            PlxRegWrite(&p->Kit, 0x6C, 0);
            return (PlxRegRead(&p->Kit, 0x6C) & kEepromDataOut) != 0;
        });
    EXPECT_FALSE(driven) << "not driven when deselected";
    EXPECT_EQ(Read(d, 2, 40), uint32_t(e.word(20)) << 16 | e.word(21));
}

class EepromWrite : public testing::TestWithParam<PlxChip>
{
};

// The driver's write: EWEN, WRITE, 16 data bits, chip select low then high,
// busy for the programmed number of polls, then ready; EWDS after each half.
TEST_P(EepromWrite, BusyThenReadyThenReadBack)
{
    DriverOnBridge d(PlxBridgeConfig::preset(GetParam()));
    auto& e = d.eeprom();
    e.set_busy_polls(37);
    const uint16_t off = OffsetsOf(GetParam()).code;
    EXPECT_TRUE(Write(d, d.part_type(), off, 0x01900001));
    EXPECT_EQ(e.word(off / 2), 0x0190);
    EXPECT_EQ(e.word(off / 2 + 1), 0x0001);
    EXPECT_EQ(e.programming_cycles(), 2u);
    EXPECT_FALSE(e.busy());
    EXPECT_FALSE(e.write_enabled()) << "EWDS closes the write";
    EXPECT_EQ(Read(d, d.part_type(), off), 0x01900001u);
}

TEST_P(EepromWrite, ReadyAtOnceWithNoBusyTime)
{
    DriverOnBridge d(PlxBridgeConfig::preset(GetParam()));
    d.eeprom().set_busy_polls(0);
    const uint16_t off = OffsetsOf(GetParam()).user[0];
    EXPECT_TRUE(Write(d, d.part_type(), off, 0x11223344));
    EXPECT_EQ(Read(d, d.part_type(), off), 0x11223344u);
}

// A WRITE with its data but no EWEN before it starts no programming cycle.
TEST_P(EepromWrite, WriteWithoutEnableIsIgnored)
{
    DriverOnBridge d(PlxBridgeConfig::preset(GetParam()));
    auto& e = d.eeprom();
    e.set_busy_polls(5);
    const auto before = e.words();
    const bool small = d.part_type() == 0;
    d.Run(
        [&](PDEVICE_EXTENSION p)
        {
            EepromSendCommand(p, small ? 0x100 : 0x400, small ? 9 : 11); // EWDS
            // WRITE of word 4 and its 16 data bits, in one selection.
            EepromSendCommand(p, ((small ? 0x140u : 0x500u) + 4) << 16 | 0x1234, small ? 25 : 27);
            EepromSendCommand(p, small ? 0x100 : 0x400, small ? 9 : 11); // chip select falls first
            return 0;
        });
    EXPECT_EQ(e.words(), before);
    EXPECT_EQ(e.programming_cycles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bridges, EepromWrite, testing::Values(PlxChip::Plx9050, PlxChip::Plx9054));

struct FaultCase
{
    std::string name;
    void (*apply)(MicrowireEeprom&);
    bool cycles_run; // programming cycles ran (and ended)
    bool reads_zero; // the part answers no read afterwards
};

class EepromFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P(EepromFault, WriteLeavesTheContents)
{
    for (PlxChip chip : {PlxChip::Plx9050, PlxChip::Plx9054})
    {
        DriverOnBridge d(PlxBridgeConfig::preset(chip));
        auto& e = d.eeprom();
        fill_pattern(e);
        e.set_busy_polls(3);
        GetParam().apply(e);
        const auto before = e.words();
        const uint16_t off = OffsetsOf(chip).serial;
        Write(d, d.part_type(), off, 0x0BADF00D);
        EXPECT_EQ(e.words(), before) << "nothing written";
        EXPECT_EQ(e.programming_cycles() > 0, GetParam().cycles_run);
        EXPECT_EQ(Read(d, d.part_type(), off),
                  GetParam().reads_zero ? 0u : uint32_t(before[off / 2]) << 16 | before[off / 2 + 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EepromFault,
    testing::Values(FaultCase{"WriteProtected", [](MicrowireEeprom& e) { e.set_write_protected(true); }, true,
                              false},
                    FaultCase{"NeverReady", [](MicrowireEeprom& e) { e.set_never_ready(true); }, false, true},
                    FaultCase{"Absent", [](MicrowireEeprom& e) { e.set_absent(true); }, false, true}),
    [](const auto& info) { return info.param.name; });

// A write to a part that never becomes ready fails; the part takes no
// further command until it recovers, then finishes its cycle and works again.
TEST(EepromFault, BusyPartTakesNoCommandUntilReady)
{
    DriverOnBridge d(PlxBridgeConfig::preset(PlxChip::Plx9054));
    auto& e = d.eeprom();
    e.set_busy_polls(0);
    e.set_never_ready(true);
    EXPECT_FALSE(Write(d, 2, 0, 0x11112222));
    EXPECT_TRUE(e.busy());
    EXPECT_EQ(Read(d, 2, 0), 0u);

    e.set_never_ready(false);
    d.Read(0x6C);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.word(0), 0x1111) << "the pending word completes";
    EXPECT_EQ(Read(d, 2, 0) >> 16, 0x1111u);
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
        DriverOnBridge d(PlxBridgeConfig::preset(PlxChip::Plx9054));
        ASSERT_TRUE(d.eeprom().set_backing_file(file)); // no file yet: created on the first write
        d.eeprom().set_serial_number(777);
        d.eeprom().set_busy_polls(2);
        EXPECT_TRUE(Write(d, 2, 488, 0xA1B2C3D4));
    }
    DriverOnBridge again(PlxBridgeConfig::preset(PlxChip::Plx9054));
    ASSERT_TRUE(again.eeprom().set_backing_file(file));
    EXPECT_EQ(Read(again, 2, 488), 0xA1B2C3D4u);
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

TEST_F(EepromFile, AFolderInPlaceOfTheFileIsRefused)
{
    std::filesystem::create_directories(dir_ / "slot0.bin");
    MicrowireEeprom e(MicrowireEeprom::Kind::Words64);
    std::string error;
    EXPECT_FALSE(e.set_backing_file(path("slot0.bin"), &error));
    EXPECT_EQ(error, "cannot read " + path("slot0.bin"));
    EXPECT_EQ(e.backing_file(), "");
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
