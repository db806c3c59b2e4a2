// The board FPGA's control registers of the DSP5502 boards behind a 9054:
// identification and presence as set, the DSP reset that holds the DSPs,
// the LED and start-up registers, the card-type register only where no CPLD
// answers there, and the write log with its times.
#include "sim/boards.h"

#include <gtest/gtest.h>

namespace
{

using namespace sim;

class BoardFpga : public ::testing::Test
{
  protected:
    boards::Board* Plug(uint16_t code)
    {
        SlotDescription s;
        s.slot = 0;
        s.board = code;
        s.serial = 1;
        board = boards::plug_board(machine, s);
        return board.get();
    }
    Machine machine;
    std::unique_ptr<boards::Board> board;
};

TEST_F(BoardFpga, ReadsItsIdentificationAndPresenceAsSet)
{
    boards::Board* b = Plug(290);
    ASSERT_NE(b->fpga, nullptr);
    EXPECT_EQ(b->window->read(0x20, 1), 4u) << "four DSPs in front at power-up";
    EXPECT_EQ(b->window->read(0x16, 1), 0u) << "every group fitted at power-up";
    b->fpga->set_value(0x12, 0x5A);
    b->fpga->set_value(0x18, 0xF0);
    EXPECT_EQ(b->window->read(0x12, 1), 0x5Au);
    EXPECT_EQ(b->window->read(0x18, 1), 0xF0u);
    b->window->write(0x16, 1, 0xFF);
    EXPECT_EQ(b->window->take_unmodelled().size(), 1u) << "the presence register takes no write";
    EXPECT_EQ(b->window->read(0x16, 1), 0u);
}

TEST_F(BoardFpga, ZeroInTheDspResetHoldsEveryDsp)
{
    boards::Board* b = Plug(290);
    for (auto& d : b->dsp5502s)
        if (d)
            d->set_running(true);
    EXPECT_EQ(b->window->read(0x24, 1), 0xFFu);
    b->window->write(0x24, 1, 0xBF);
    EXPECT_TRUE(b->dsp5502s[0]->running()) << "only 0 resets";
    b->window->write(0x24, 1, 0);
    EXPECT_TRUE(b->fpga->dsps_held());
    for (unsigned n = 0; n < b->dsp5502s.size(); ++n)
    {
        if (!b->dsp5502s[n])
            continue;
        EXPECT_FALSE(b->dsp5502s[n]->running()) << "DSP " << n;
    }
    b->window->write(0x24, 1, 0xFF);
    EXPECT_FALSE(b->fpga->dsps_held());
}

TEST_F(BoardFpga, LogsEachWriteWithItsTime)
{
    boards::Board* b = Plug(290);
    b->window->write(0x26, 1, 0xFF);
    machine.advance(250);
    b->window->write(0x42, 1, 6);
    const uint64_t t0 = b->fpga->writes().at(0).time_us;
    const std::vector<boards::BoardFpga::Write> want = {{t0, 0x26, 0xFF}, {t0 + 250, 0x42, 6}};
    EXPECT_EQ(b->fpga->take_writes(), want);
    EXPECT_EQ(b->window->read(0x26, 1), 0xFFu);
    EXPECT_EQ(b->window->read(0x42, 1), 6u);
    EXPECT_TRUE(b->fpga->writes().empty());
}

TEST_F(BoardFpga, TheCpldKeepsItsSelectWhereTheCardTypeWouldBe)
{
    boards::Board* b = Plug(321);
    b->window->write(0x42, 1, 32);
    EXPECT_TRUE(b->fpga->writes().empty()) << "0x42 is the CPLD's port 0 select on 321";
}

TEST_F(BoardFpga, Code280HasItsSixteenBitRegister)
{
    boards::Board* b = Plug(280);
    b->window->write(0x54, 2, 1);
    EXPECT_EQ(b->fpga->value(0x54), 1u);
    EXPECT_TRUE(b->window->take_unmodelled().empty());
}

} // namespace
