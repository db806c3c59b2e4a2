// The board's tick as the board logic raises it: its 8 ms grid, the
// acknowledge read and the tick-enable byte per family, the way the request
// reaches the bridge's local input and the PCI line, and the decision that a
// tick falling while the tick is off is lost.
#include "kvtest/board_window_check.h"
#include "kvtest/plx_registers.h"
#include "sim/boards.h"

#include <gtest/gtest.h>

namespace
{

using namespace sim;

using namespace plx_regs;
using boards::TickRegisters;

// A machine and the boards a test plugs; at teardown every access to their
// windows was decoded by a chip.
class BoardTick : public ::testing::Test
{
  protected:
    void TearDown() override { kvtest::ExpectEveryWindowAccessDecoded(plugged); }

    boards::Board* Plug(unsigned slot, uint16_t code, std::vector<std::string> options = {})
    {
        SlotDescription s;
        s.slot = slot;
        s.board = code;
        s.options = std::move(options);
        plugged.push_back(boards::plug_board(machine, s));
        return plugged.back().get();
    }

    Machine machine;
    std::vector<std::unique_ptr<boards::Board>> plugged;
};
using BoardTickRegisters = BoardTick;
using BoardWindow = BoardTick;

struct RegisterCase
{
    uint16_t code;
    std::vector<std::string> options;
    int32_t acknowledge;
    int32_t enable;
};

TEST_F(BoardTickRegisters, FollowTheFamilyOfTheBoard)
{
    const RegisterCase cases[] = {
        {15, {}, 0x20, TickRegisters::kNone},
        {304, {}, 0x20, TickRegisters::kNone},
        {320, {}, 0x11, TickRegisters::kNone},
        {368, {}, 0x11, TickRegisters::kNone},
        {278, {}, 0x02, TickRegisters::kNone},
        {293, {}, 0x20, TickRegisters::kNone},
        {294, {"bridge=9052"}, 0x20, TickRegisters::kNone},
        {401, {}, 0x20, 0x40},
        {290, {}, TickRegisters::kNone, 0x28},
        {278, {"bridge=9054"}, TickRegisters::kNone, 0x28},
        {325, {}, TickRegisters::kNone, 0x08},
    };
    unsigned slot = 0;
    for (const auto& c : cases)
    {
        boards::Board* b = Plug(slot++, c.code, c.options);
        EXPECT_EQ(b->tick->registers().acknowledge, c.acknowledge) << c.code;
        EXPECT_EQ(b->tick->registers().enable, c.enable) << c.code;
    }
}

TEST_F(BoardTick, HostPortBoardHoldsItsRequestUntilTheAcknowledgeRead)
{
    boards::Board* b = Plug(0, 15);
    machine.advance(7999);
    EXPECT_FALSE(b->tick->request());
    machine.advance(1);
    EXPECT_TRUE(b->tick->request());
    EXPECT_TRUE(b->bridge->local_interrupt(1));
    // Other bytes and writes leave it standing (neither is decoded); two more
    // grid points pass.
    EXPECT_EQ(b->window->read(0x21, 1), 0xFFu);
    b->window->write(0x20, 1, 0);
    machine.advance(16000);
    EXPECT_TRUE(b->tick->request());
    EXPECT_EQ(b->tick->requests(), 1u);
    const auto taken = b->window->take_unmodelled();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(boards::to_string(taken[0]), "R1 +0x21 = 0xFF");
    EXPECT_EQ(boards::to_string(taken[1]), "W1 +0x20 = 0x0");
    b->window->read(0x20, 1);
    EXPECT_FALSE(b->tick->request());
    EXPECT_FALSE(b->bridge->local_interrupt(1));
    EXPECT_EQ(b->tick->missed(), 2u) << "the ticks that fell on the standing request";
    // The next request comes on the grid, not at once.
    machine.advance(7999);
    EXPECT_FALSE(b->tick->request());
    machine.advance(1);
    EXPECT_TRUE(b->tick->request());
}

TEST_F(BoardTick, RequestReachesThePciLineThroughIntcsrGating)
{
    boards::Board* b = Plug(0, 290);
    auto& line = machine.bus().line(machine.bus().line_of(*b->function));
    b->bridge->write(kIntcsr9054, 4, kPciIntEnable9054 | kLocalIntEnable);
    b->window->write(0x28, 1, 0x0F);
    // No interrupt routine is connected: move the clock alone, so that no
    // delivery is attempted.
    machine.clock().advance(8000);
    EXPECT_TRUE(b->tick->request());
    EXPECT_TRUE(line.asserted());
    EXPECT_NE(b->bridge->peek(kIntcsr9054) & kLocalIntActive, 0u);
    b->bridge->write(kIntcsr9054, 4, kPciIntEnable9054);
    EXPECT_FALSE(line.asserted()) << "gated by the local input enable";
    EXPECT_NE(b->bridge->peek(kIntcsr9054) & kLocalIntActive, 0u);
    b->window->write(0x28, 1, 0);
    EXPECT_FALSE(b->tick->request());
    EXPECT_EQ(b->bridge->peek(kIntcsr9054) & kLocalIntActive, 0u);
}

TEST_F(BoardTick, NineFiftyFourTicksOnlyWhileEnabledAndDisablingDropsTheRequest)
{
    boards::Board* b = Plug(0, 290);
    machine.advance(5 * 8000);
    EXPECT_EQ(b->tick->requests(), 0u) << "the tick-enable byte is 0 at power-up";
    b->window->write(0x28, 1, 0x0F);
    EXPECT_FALSE(b->tick->request());
    machine.advance(8000);
    EXPECT_TRUE(b->tick->request());
    EXPECT_EQ(b->window->read(0x28, 1), 0x0Fu) << "reads back";
    EXPECT_EQ(b->window->read(0x20, 1), 4u) << "the FPGA's board variant";
    EXPECT_TRUE(b->tick->request()) << "no acknowledge read on the 9054 boards";
    b->window->write(0x28, 1, 0);
    EXPECT_FALSE(b->tick->request());
    EXPECT_FALSE(b->bridge->local_interrupt(1));
}

// The documented choice: a tick that falls while the tick is disabled is lost.
TEST_F(BoardTick, TickFallingWhileDisabledIsLostNotLatched)
{
    boards::Board* b = Plug(0, 290);
    b->window->write(0x28, 1, 0x0F);
    machine.advance(8000);
    ASSERT_EQ(b->tick->requests(), 1u);
    b->window->write(0x28, 1, 0); // the interrupt routine's acknowledge
    machine.advance(3 * 8000 + 100);
    b->window->write(0x28, 1, 0x0F); // re-armed 3 grid points later
    EXPECT_FALSE(b->tick->request()) << "nothing stored while it was off";
    EXPECT_EQ(b->tick->missed(), 3u);
    machine.advance(8000 - 101);
    EXPECT_FALSE(b->tick->request());
    machine.advance(1);
    EXPECT_TRUE(b->tick->request()) << "the next grid point";
    EXPECT_EQ(b->tick->requests(), 2u);
}

TEST_F(BoardTick, RecorderNeedsBothTheEnableAndTheAcknowledge)
{
    boards::Board* b = Plug(0, 401);
    machine.advance(8000);
    EXPECT_FALSE(b->tick->request());
    b->window->write(0x40, 1, 1);
    machine.advance(8000);
    EXPECT_TRUE(b->tick->request());
    b->window->read(0x20, 1);
    EXPECT_FALSE(b->tick->request());
    machine.advance(8000);
    EXPECT_TRUE(b->tick->request());
    b->window->write(0x40, 1, 0);
    EXPECT_FALSE(b->tick->request());
    b->window->write(0x40, 1, 0xFF);
    machine.advance(8000);
    EXPECT_TRUE(b->tick->request());
}

TEST_F(BoardTick, StoppedTimerRaisesNothing)
{
    boards::Board* b = Plug(0, 15);
    b->tick->set_running(false);
    machine.advance(3 * 8000);
    EXPECT_EQ(b->tick->requests(), 0u);
    b->tick->set_running(true);
    machine.advance(8000);
    EXPECT_EQ(b->tick->requests(), 1u);
}

TEST_F(BoardWindow, WatchdogByteIsTheBoardsWatchdogOutput)
{
    boards::Board* b = Plug(0, 290);
    EXPECT_FALSE(b->watchdog_output());
    b->window->write(0x34, 1, 1);
    EXPECT_TRUE(b->watchdog_output());
    b->window->write(0x34, 1, 0);
    EXPECT_FALSE(b->watchdog_output());
    EXPECT_EQ(b->window->read(0x34, 1), 0u);
    boards::Board* host_port = Plug(1, 15);
    EXPECT_EQ(host_port->window->mapped_at(0x34), "") << "a 9054 board's register only";
}

} // namespace
