// Board options as a description gives them, checked when it is parsed, and
// boards that are assembled completely or not at all.
#include "sim/boards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;
using namespace sim;

// One slot whose Options key is on line 6.
std::string OneSlot(unsigned code, const std::string& options)
{
    return "[Machine]\nRoot=root\n[Slot0]\nBoard=" + std::to_string(code) + "\nSerial=1\nOptions=" + options +
           "\n";
}

struct RefusedCase
{
    unsigned code;
    std::string options;
    std::string message;
};

TEST(BoardOptions, RefusedWhenTheDescriptionIsParsedWithTheLineTheOptionAndWhatIsAllowed)
{
    const std::string all = " (the board options: bridge=9030|9050|9052|9054, window=<bytes>, eeprom=<file>, "
                            "eeprom-absent, eeprom-protected, eeprom-never-ready, module=<kind>, "
                            "line-chips-absent)";
    const std::string w9054 =
        ": the window is a power of two from 256 to 65536 bytes on a board behind a 9054";
    const std::string w9030 =
        ": the window is a power of two from 256 to 4096 bytes on a board behind a 9030";
    const std::string inside = ": the EEPROM file is a relative path inside the machine root, without '..'";
    const RefusedCase cases[] = {
        {290, "window=16", "option window=16" + w9054},
        {290, "window=32", "option window=32" + w9054},
        {290, "window=0x80000000", "option window=0x80000000" + w9054},
        {290, "window=0x100000010", "option window=0x100000010" + w9054},
        {290, "window=768", "option window=768" + w9054},
        {290, "window=abc", "option window=abc" + w9054},
        {290, "window=-256", "option window=-256" + w9054},
        {290, "window=131072", "option window=131072" + w9054},
        {16, "window=8192", "option window=8192" + w9030},
        {290, "bridge=9030, window=65536", "option window=65536" + w9030},
        {290, "window", "option window: write it as window=<bytes>"},
        {290, "window=256, window=512", "option window=512: window is given twice"},
        {290, "bridge=9056", "option bridge=9056: the bridge is 9030, 9050, 9052 or 9054"},
        {290, "bridge=", "option bridge=: the bridge is 9030, 9050, 9052 or 9054"},
        {290, "widnow=4096", "unknown option widnow=4096" + all},
        {290, "Eeprom-absent", "unknown option Eeprom-absent" + all},
        {290, "eeprom-absent=1", "option eeprom-absent=1: write it as eeprom-absent"},
        {290, "eeprom=/etc/board.bin", "option eeprom=/etc/board.bin" + inside},
        {290, "eeprom=../board.bin", "option eeprom=../board.bin" + inside},
        {290, "eeprom=sub/../../board.bin", "option eeprom=sub/../../board.bin" + inside},
        {290, "eeprom=sub/", "option eeprom=sub/" + inside},
        {290, "eeprom=.", "option eeprom=." + inside},
        {290, "eeprom=", "option eeprom=" + inside},
        {290, "module=8", "option module=8: an option of the module board 341"},
        {290, "line-chips-absent", "option line-chips-absent: an option of the module board 341"},
        {341, "module=256", "option module=256: the module kind is a number from 0 to 255"},
        {341, "module=eight", "option module=eight: the module kind is a number from 0 to 255"},
        {341, "module", "option module: write it as module=<kind>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        try
        {
            parse_description(OneSlot(c.code, c.options), "/base", "m.ini", boards::check_board_options);
            ADD_FAILURE() << "accepted";
        }
        catch (const DescriptionError& e)
        {
            EXPECT_EQ(e.line(), 6);
            EXPECT_EQ(e.message(), c.message);
        }
        // A slot built in code meets the same check.
        SlotDescription slot;
        slot.board = uint16_t(c.code);
        slot.options = parse_description(OneSlot(c.code, c.options), "/base").slots[0].options;
        Machine machine;
        EXPECT_THROW(boards::plug_board(machine, slot), std::invalid_argument);
        EXPECT_TRUE(machine.bus().functions().empty()) << "nothing of the board stays";
    }
}

TEST(BoardOptions, TheFirstSlotOfTheFileIsReported)
{
    const char* text = "[Machine]\nRoot=r\n[Slot7]\nBoard=290\nSerial=1\nOptions=window=1\n"
                       "[Slot2]\nBoard=290\nSerial=1\nOptions=window=2\n";
    try
    {
        parse_description(text, "/base", "m.ini", boards::check_board_options);
        FAIL() << "accepted";
    }
    catch (const DescriptionError& e)
    {
        EXPECT_EQ(e.line(), 6) << e.what();
    }
}

struct AcceptedCase
{
    unsigned code;
    const char* options;
    PlxChip chip;
    uint32_t window;
    const char* eeprom_file; // below the root; "" none
};

TEST(BoardOptions, AcceptedOptionsShapeTheBoard)
{
    const AcceptedCase cases[] = {
        {290, "", PlxChip::Plx9054, 0x10000, ""},
        {16, "", PlxChip::Plx9030, 0x1000, ""},
        {290, "window=256", PlxChip::Plx9054, 256, ""},
        {290, "window=0x10000", PlxChip::Plx9054, 0x10000, ""},
        {16, "window=0x1000", PlxChip::Plx9030, 0x1000, ""},
        {278, "bridge=9054, window=0x8000", PlxChip::Plx9054, 0x8000, ""},
        {290, "window=512, bridge=9052", PlxChip::Plx9052, 512, ""},
        {290, "eeprom=boards/slot0.bin", PlxChip::Plx9054, 0x10000, "boards/slot0.bin"},
        {290, "eeprom=./slot0.bin", PlxChip::Plx9054, 0x10000, "./slot0.bin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        auto d = parse_description(OneSlot(c.code, c.options), "/base", "m.ini", boards::check_board_options);
        boards::BoardOptions o = boards::board_options(d.slots[0], d.root);
        EXPECT_EQ(o.chip, c.chip);
        EXPECT_EQ(o.window, c.window);
        EXPECT_EQ(o.eeprom_file, *c.eeprom_file ? d.root / c.eeprom_file : fs::path());
    }
    auto d = parse_description(OneSlot(290, "eeprom-absent, eeprom-protected, eeprom-never-ready"), "/base",
                               "m.ini", boards::check_board_options);
    boards::BoardOptions o = boards::board_options(d.slots[0], d.root);
    EXPECT_TRUE(o.eeprom_absent && o.eeprom_protected && o.eeprom_never_ready);

    Machine machine(d);
    SlotDescription slot = d.slots[0];
    slot.options = {"window=256"};
    auto board = boards::plug_board(machine, slot);
    EXPECT_EQ(board->function->bar_size(2), 256u);
    EXPECT_EQ(board->window->size(), 256u);
}

struct FamilyCase
{
    uint16_t code;
    PlxChip chip;
    uint32_t window;
    const char* at34; // the chip at 0x34: the watchdog output, a framer's data register or none
};

TEST(BoardAssembly, EachFamilyGetsItsBridgeWindowAndChips)
{
    const FamilyCase cases[] = {
        {15, PlxChip::Plx9030, 0x1000, ""},
        {275, PlxChip::Plx9030, 0x1000, ""},
        {284, PlxChip::Plx9030, 0x1000, ""},
        {279, PlxChip::Plx9030, 0x1000, ""},
        {368, PlxChip::Plx9030, 0x1000, ""},
        {297, PlxChip::Plx9050, 0x1000, ""},
        {402, PlxChip::Plx9050, 0x1000, ""},
        {325, PlxChip::Plx9054, 0x10000, "XRT86VL30 write data 1"},
        {32, PlxChip::Plx9054, 0x10000, "watchdog output"},
        {341, PlxChip::Plx9054, 0x10000, "watchdog output"},
        {384, PlxChip::Plx9054, 0x10000, "watchdog output"},
        {999, PlxChip::Plx9054, 0x10000, "watchdog output"},
    };
    Machine machine;
    unsigned slot = 0;
    for (const auto& c : cases)
    {
        SlotDescription s;
        s.slot = slot++;
        s.board = c.code;
        auto b = boards::plug_board(machine, s);
        EXPECT_EQ(b->chip, c.chip) << c.code;
        EXPECT_EQ(b->window->size(), c.window) << c.code;
        EXPECT_EQ(b->function->bar_size(2), c.window) << c.code;
        EXPECT_EQ(b->window->mapped_at(0x34), c.at34) << c.code;
        EXPECT_EQ(b->dma != nullptr, c.chip == PlxChip::Plx9054 || c.code == 402) << c.code;
    }
}

// A board moved behind another bridge by its option keeps every chip of its
// family in the window that bridge gives it, wherever the chips' registers
// and the bridge's tick bytes meet.
TEST(BoardAssembly, EveryFamilyAssemblesBehindEveryBridge)
{
    const unsigned codes[] = {15,  16,  273, 275, 276, 282, 283, 284, 278, 279, 293,
                              320, 321, 325, 341, 384, 400, 402, 290, 32,  999};
    for (const char* bridge : {"bridge=9030", "bridge=9050", "bridge=9052", "bridge=9054"})
        for (unsigned code : codes)
        {
            SCOPED_TRACE(std::to_string(code) + " " + bridge);
            auto d = parse_description(OneSlot(code, bridge), "/base", "m.ini", boards::check_board_options);
            Machine machine(d);
            EXPECT_NO_THROW(boards::plug_described_boards(machine));
        }
}

TEST(BoardFamilies, NameEachCodeOnceAndEndWithTheRowForAnyOtherCode)
{
    std::vector<uint16_t> seen;
    const auto families = boards::board_families();
    for (const auto& f : families)
        for (uint16_t code : f.codes)
        {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), code), 0) << code << " in two rows";
            seen.push_back(code);
        }
    ASSERT_FALSE(families.empty());
    EXPECT_TRUE(families.back().codes.empty());
}

// A tick whose registers do not fit the window maps nothing.
TEST(BoardAssembly, ATickThatCannotBeBuiltLeavesTheWindowEmpty)
{
    Machine machine;
    PlxBridge bridge(PlxBridgeConfig::preset(PlxChip::Plx9054, false));
    boards::BoardWindow window(16);
    boards::TickRegisters regs;
    regs.acknowledge = 0x02;
    regs.enable = 0x28;
    EXPECT_THROW(boards::BoardTick(machine.bus(), bridge, window, regs), std::invalid_argument);
    EXPECT_TRUE(window.mappings().empty());
    window.read(0x02, 1);
    EXPECT_EQ(window.unmodelled_count(), 1u);
    machine.advance(3 * boards::BoardTick::kPeriodUs);
    EXPECT_FALSE(bridge.local_interrupt(1));
}

class DescribedBoards : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) /
              ("kvboards-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "root");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(DescribedBoards, AreAllPluggedOrNone)
{
    // The second board's EEPROM file holds three bytes, not a part's contents.
    std::ofstream(dir / "root" / "short.bin") << "abc";
    auto d = parse_description("[Machine]\nRoot=root\n[Slot0]\nBoard=290\nSerial=1\n"
                               "[Slot1]\nBoard=16\nSerial=2\nOptions=eeprom=short.bin\n",
                               dir, "m.ini", boards::check_board_options);
    Machine machine(d);
    EXPECT_THROW(boards::plug_described_boards(machine), std::invalid_argument);
    EXPECT_TRUE(machine.bus().functions().empty());
    machine.advance(3 * boards::BoardTick::kPeriodUs);

    fs::remove(dir / "root" / "short.bin");
    auto plugged = boards::plug_described_boards(machine);
    ASSERT_EQ(plugged.size(), 2u);
    EXPECT_EQ(machine.bus().functions().size(), 2u);
}

} // namespace
