// The analog module board: its CPLD port in the board window, the module
// kind and line chips its options give, and the analog lines of a
// description between its ports.
#include "sim/boards.h"

#include <gtest/gtest.h>

namespace
{

using namespace sim;

std::unique_ptr<boards::Board> Plug(Machine& machine, unsigned slot, uint16_t code,
                                    std::vector<std::string> options = {})
{
    SlotDescription s;
    s.slot = slot;
    s.board = code;
    s.serial = 1;
    s.options = std::move(options);
    return boards::plug_board(machine, s);
}

TEST(ModuleBoard, CarriesItsCpldPortWithTheChipsOfItsKind)
{
    struct Case
    {
        std::vector<std::string> options;
        uint8_t kind;
        bool subscriber0, trunk1;
    };
    const Case cases[] = {
        {{}, 8, true, false},
        {{"module=9"}, 9, true, true},
        {{"module=7"}, 7, false, true},
        {{"module=6"}, 6, false, false},
        {{"module=7", "line-chips-absent"}, 7, false, false},
    };
    for (const Case& c : cases)
    {
        Machine machine;
        auto board = Plug(machine, 0, 341, c.options);
        ASSERT_NE(board->module_cpld, nullptr);
        EXPECT_EQ(board->module_cpld->kind(), c.kind);
        EXPECT_EQ(board->module_cpld->subscriber(0) != nullptr, c.subscriber0) << int(c.kind);
        EXPECT_EQ(board->module_cpld->trunk(1) != nullptr, c.trunk1) << int(c.kind);
        // Behind port 0: select, address high and low at 66, 68, 70, data at 72.
        for (uint8_t select : {0, 16, 32, 48, 64, 96, 112, 128})
            EXPECT_EQ(board->cpld->target(cpld::Port::Port0, select), board->module_cpld.get())
                << int(select);
        EXPECT_EQ(board->cpld->target(cpld::Port::Port0, 80), nullptr);
        board->window->write(66, 1, 64);
        board->window->write(68, 1, 0);
        board->window->write(70, 1, 0);
        EXPECT_EQ(board->window->read(72, 2) & 0xFF, c.kind);
    }
    Machine machine;
    EXPECT_EQ(Plug(machine, 0, 290)->module_cpld, nullptr);
}

TEST(ModuleBoard, DescribedLinesJoinAPhonePortToATrunkPort)
{
    const std::string boards = "[Machine]\nRoot=r\n[Slot0]\nBoard=341\nSerial=1\n"
                               "[Slot1]\nBoard=341\nSerial=2\nOptions=module=7\n"
                               "[Slot2]\nBoard=341\nSerial=3\nOptions=module=9\n";
    auto d = parse_description(boards + "[Line0]\nA=1:3\nB=0:2\n[Line1]\nA=2:0\nB=2:1\n", "/base", "m.ini",
                               boards::check_board_options);
    Machine machine(d);
    auto plugged = boards::plug_described_boards(machine);
    ASSERT_EQ(plugged.size(), 3u);
    ASSERT_EQ(plugged[0]->lines.size(), 1u);
    EXPECT_EQ(&plugged[0]->lines[0]->phone(), plugged[0]->module_cpld->subscriber(2));
    EXPECT_EQ(&plugged[0]->lines[0]->trunk(), plugged[1]->module_cpld->trunk(3));
    EXPECT_EQ(plugged[1]->lines, plugged[0]->lines);
    ASSERT_EQ(plugged[2]->lines.size(), 2u); // both ends on one board
    EXPECT_EQ(&plugged[2]->lines[0]->trunk(), plugged[2]->module_cpld->trunk(1));
}

TEST(ModuleBoard, ALineThatJoinsNoPhoneToATrunkIsRefusedWithItsLine)
{
    const std::string boards = "[Machine]\nRoot=r\n[Slot0]\nBoard=341\nSerial=1\n"
                               "[Slot1]\nBoard=341\nSerial=2\nOptions=module=7\n"
                               "[Slot2]\nBoard=290\nSerial=3\n";
    struct Case
    {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"A=0:1\nB=0:2\n",
         "[Line4]: an analog line joins a phone port to a trunk port (port 0:1 and port 0:2)"},
        {"A=1:1\nB=1:2\n",
         "[Line4]: an analog line joins a phone port to a trunk port (port 1:1 and port 1:2)"},
        {"A=0:8\nB=1:2\n",
         "[Line4]: an analog line joins a phone port to a trunk port (port 0:8 and port 1:2)"},
        {"A=0:1\nB=2:0\n", "[Line4]: slot 2 holds no module board"},
        {"A=0:1\nB=1:2\n[Line5]\nA=0:1\nB=1:3\n", "[Line5]: the port already carries an analog line"},
    };
    for (const Case& c : cases)
    {
        auto d =
            parse_description(boards + "[Line4]\n" + c.line, "/base", "m.ini", boards::check_board_options);
        Machine machine(d);
        try
        {
            boards::plug_described_boards(machine);
            ADD_FAILURE() << "accepted " << c.line;
        }
        catch (const DescriptionError& e)
        {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.line(), std::string(c.message).starts_with("[Line5]") ? 16 : 13);
        }
        EXPECT_TRUE(machine.bus().functions().empty());
    }
}

} // namespace
