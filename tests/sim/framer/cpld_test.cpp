// The board CPLD's indirect ports: the sequence a data access needs, the
// filler above a byte, the write-only port, and what a board's selects serve.
#include "sim/boards.h"
#include "sim/cpld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace sim;
using sim::cpld::Port;

// Records what reaches it; reads give 0x40 + the address low byte.
class Probe : public cpld::CpldTarget
{
  public:
    struct Access
    {
        uint8_t select;
        uint16_t address;
        uint16_t data;
        bool write;
        bool operator==(const Access&) const = default;
    };
    void write(uint8_t s, uint16_t a, uint16_t d) override { log.push_back({s, a, d, true}); }
    uint8_t read(uint8_t s, uint16_t a) override
    {
        log.push_back({s, a, 0, false});
        return uint8_t(0x40 + (a & 0xFF));
    }
    std::vector<Access> log;
};

class Cpld : public ::testing::Test
{
  protected:
    Cpld() : window(0x1000), chip({Port::Port0, Port::WritePort, Port::Port2})
    {
        chip.map_into(window);
        chip.attach(Port::Port0, 16, 16, probe);
        chip.attach(Port::WritePort, 32, 48, probe);
        chip.attach(Port::Port2, 0, 0, probe);
    }
    void Sequence(uint32_t base, uint8_t sel, uint8_t hi, uint8_t lo)
    {
        window.write(base, 1, sel);
        window.write(base + 2, 1, hi);
        window.write(base + 4, 1, lo);
    }
    boards::BoardWindow window;
    cpld::Cpld chip;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
};

TEST_F(Cpld, ADataAccessActsOnTheSelectAndAddressOfItsSequence)
{
    Sequence(66, 16, 0x12, 0x34);
    window.write(72, 2, 0xBEEF);
    Sequence(66, 16, 0x05, 0x07);
    EXPECT_EQ(window.read(72, 2), 0xA547u) << "the byte under the CPLD's filler";
    Sequence(66, 16, 0x05, 0x08);
    EXPECT_EQ(window.read(72, 1), 0x48u);
    Sequence(130, 0, 0, 0x01);
    EXPECT_EQ(window.read(136, 1), 0x41u);
    EXPECT_EQ(probe->log, (std::vector<Probe::Access>{{16, 0x1234, 0xBEEF, true},
                                                      {16, 0x0507, 0, false},
                                                      {16, 0x0508, 0, false},
                                                      {0, 0x0001, 0, false}}));
    EXPECT_EQ(chip.incomplete_sequences(), 0u);
    EXPECT_EQ(window.unmodelled_count(), 0u);
}

TEST_F(Cpld, ADataAccessWithoutAFreshSequenceDoesNothing)
{
    Sequence(66, 16, 1, 2);
    window.write(72, 2, 1);
    window.write(72, 2, 2); // the same address again, without its sequence
    window.write(66, 1, 16);
    window.write(70, 1, 2); // the low byte before the high one
    EXPECT_EQ(window.read(72, 2), 0xFFFFu);
    Sequence(82, 32, 0, 0);
    Sequence(66, 16, 0, 0); // another port's sequence does not disturb this one's
    window.write(88, 2, 0xFF);
    EXPECT_EQ(chip.incomplete_sequences(), 2u);
    EXPECT_EQ(probe->log.size(), 2u);
    EXPECT_EQ(probe->log[1], (Probe::Access{32, 0, 0xFF, true}));
}

TEST_F(Cpld, TheSecondWritePortIsNotRead)
{
    Sequence(82, 32, 0, 0);
    EXPECT_EQ(window.read(88, 2), 0xFFFFu);
    EXPECT_EQ(window.unmodelled_count(), 1u);
    window.take_unmodelled();
    window.write(66, 2, 16); // a 16-bit write is no select
    EXPECT_EQ(window.unmodelled_count(), 1u);
    window.take_unmodelled();
}

TEST_F(Cpld, ASelectThatNothingServesIsCounted)
{
    Sequence(66, 17, 0, 0);
    window.write(72, 2, 1);
    EXPECT_EQ(chip.unserved(), 1u);
    EXPECT_TRUE(probe->log.empty());
}

struct SelectCase
{
    uint16_t code;
    Port port;
    uint8_t select;
    bool served;
};

class CpldSelects : public ::testing::TestWithParam<SelectCase>
{
};

TEST_P(CpldSelects, EachBoardServesItsOwnSelects)
{
    const SelectCase& c = GetParam();
    Machine machine;
    SlotDescription s;
    s.slot = 1;
    s.board = c.code;
    auto board = boards::plug_board(machine, s);
    ASSERT_NE(board->cpld, nullptr);
    EXPECT_EQ(board->cpld->target(c.port, c.select) != nullptr, c.served);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, CpldSelects,
    ::testing::Values(SelectCase{352, Port::Port0, 0, true}, SelectCase{352, Port::Port0, 112, true},
                      SelectCase{352, Port::Port0, 128, true}, SelectCase{321, Port::Port0, 16, false},
                      SelectCase{323, Port::Port0, 16, true}, SelectCase{322, Port::Port0, 0x25, true},
                      SelectCase{322, Port::Port0, 64, true}, SelectCase{321, Port::Port0, 64, false},
                      SelectCase{384, Port::Port2, 16, true}, SelectCase{384, Port::Port3, 0, true},
                      SelectCase{337, Port::WritePort, 144, true},
                      SelectCase{341, Port::Port0, 32, true}, // a line-chip byte, not a LED register
                      SelectCase{341, Port::WritePort, 160, true}));

TEST(CpldBoards, TheLedRegistersKeepWhatTheTickWrites)
{
    Machine machine;
    SlotDescription s;
    s.slot = 1;
    s.board = 352;
    auto board = boards::plug_board(machine, s);
    boards::BoardWindow& w = *board->window;
    for (uint32_t base : {66u, 82u})
    {
        w.write(base, 1, 48);
        w.write(base + 2, 1, 0);
        w.write(base + 4, 1, 0);
        w.write(base + 6, 2, base == 66 ? 0xF0 : 0x0F);
    }
    EXPECT_EQ(board->leds->value(48), 0x0F);
    EXPECT_EQ(board->leds->writes(48), 2u);
    EXPECT_EQ(board->leds->value(32), -1);
}

} // namespace
