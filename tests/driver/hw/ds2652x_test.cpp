// The DS2652X framers of board 280: access, reset and identification, clock
// source, the clear and the E1 and T1 span set-ups, against the simulated
// chips.
#include "framer_fixture.h"

#include "hw/Ds2652x.h"

namespace framer_test
{
namespace
{

using Log = std::vector<std::pair<uint16_t, uint8_t>>;

class Ds2652x : public FramerFixture
{
  protected:
    void Board(unsigned spans)
    {
        Boot(280);
        Spans(spans);
    }
    sim::framer::Ds2652x& Chips() { return *board->ds2652x; }
    // The chip's writes after its global register 0xF1 := 0x80: the spans'
    // set-up.
    Log SpanSetUp(unsigned chip)
    {
        const Log& log = Chips().write_log(chip);
        auto at = std::find(log.begin(), log.end(), std::pair<uint16_t, uint8_t>{0xF1, 0x80});
        return at == log.end() ? Log{} : Log(at + 1, log.end());
    }
    static void Fill(Log& log, uint16_t first, uint16_t last, uint8_t v)
    {
        for (uint16_t a = first; a <= last; ++a)
            log.push_back({a, v});
    }
};

TEST_F(Ds2652x, AWriteIsReadBackOnceByTheChipAddress)
{
    Board(16);
    pB->dwDs2652xDataOfs = 12;
    io_WriteDS2652X(pB, 0x1234, 0x5A);
    EXPECT_EQ(io_ReadDS2652X(pB, 0x1234), 0x5A);
    EXPECT_EQ(Trace(),
              (std::vector<Access>{W(0, 4, 4, 1), W(2, 0, 2, 0x1234), W(2, 12, 1, 0x5A), W(2, 0, 2, 0x1234),
                                   R(2, 12, 1, 0x5A), W(0, 4, 4, 1), W(2, 0, 2, 0x1234), R(2, 12, 1, 0x5A)}));
    EXPECT_EQ(Chips().reg(1, 0x1234), 0x5A);
    EXPECT_EQ(Chips().reg(0, 0x1234), 0);
}

struct ClockCase
{
    ULONG chip;
    ULONG cardType;
    UCHAR clockSpan;
    unsigned spans;
    uint8_t id;
    uint8_t clock;
};

class Ds2652xClock : public Ds2652x, public ::testing::WithParamInterface<ClockCase>
{
};

TEST_P(Ds2652xClock, TheClockRegisterNamesTheClockSpanOfTheChip)
{
    const ClockCase& c = GetParam();
    Board(c.spans);
    pB->nCardType = c.cardType;
    pB->ucClkRefSpan = c.clockSpan;
    Chips().set_id(unsigned(c.chip), c.id);
    ASSERT_EQ(InitDS2652X(pB, c.chip), 1);
    EXPECT_EQ(Chips().reg(unsigned(c.chip), 0xF3), c.clock);
    EXPECT_EQ(pB->dwDs2652xDataOfs, c.chip == 0 ? 6u : 12u);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Ds2652xClock,
    ::testing::Values(ClockCase{1, 0, 10, 16, 0x58, 0x20}, ClockCase{1, 0, 3, 16, 0x58, 0x90},
                      ClockCase{0, 1, 2, 4, 0x60, 0x28}, ClockCase{0, 1, 5, 8, 0x60, 0x88},
                      ClockCase{0, 0, 7, 8, 0x58, 0x70}, ClockCase{1, 1, 12, 12, 0x58, 0x88}));

TEST_F(Ds2652x, AChipThatDoesNotIdentifyIsRefusedWithNothingWritten)
{
    Board(8);
    for (uint8_t id : {0x00, 0x80, 0xC0})
    {
        Chips().set_id(0, id);
        EXPECT_EQ(InitDS2652X(pB, 0), -1) << int(id);
    }
    EXPECT_TRUE(Chips().write_log(0).empty());
    EXPECT_EQ(InitDS2652X(pB, 2), -1);
}

TEST_F(Ds2652x, AResetThatDoesNotReadBackIsReported)
{
    Board(8);
    Chips().set_stuck(0, 0xF5, 0);
    EXPECT_EQ(InitDS2652X(pB, 0), -1);
    EXPECT_EQ(Logged("DS2652X Addr=f5, W=ff,R=00"), 1u);
    EXPECT_EQ(Chips().write_log(0), (Log{{0xF6, 0xFF}, {0xF5, 0xFF}}));
}

TEST_F(Ds2652x, TheClearWritesEveryRegisterButTheClockAndTheIdentification)
{
    Board(8);
    Chips().set_id(0, 0x40); // no ports: no span set-up follows
    const uint64_t before = machine.clock().now_us();
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    EXPECT_GE(machine.clock().now_us() - before, 20000u) << "the reset is held 20 ms";
    std::vector<unsigned> writes(0x2000);
    for (const auto& [a, v] : Chips().write_log(0))
        ++writes.at(a);
    EXPECT_EQ(writes[0xF8], 0u);
    EXPECT_EQ(writes[0xF3], 1u);
    EXPECT_EQ(writes[0xF5], 3u) << "0xFF, 0, then the clear";
    EXPECT_EQ(writes[0xF1], 2u) << "the clear, then 0x80";
    EXPECT_EQ(Chips().write_log(0).size(), 4u + 1 + 8190 + 1);
    EXPECT_TRUE(SpanSetUp(0).empty());
}

struct CountCase
{
    uint8_t id;
    unsigned spans;
    unsigned configured;
};

class Ds2652xCount : public Ds2652x, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(Ds2652xCount, SetsUpThePortsThatTheBoardHas)
{
    const CountCase& c = GetParam();
    Board(c.spans);
    Chips().set_id(0, c.id);
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    unsigned configured = 0;
    for (const auto& [a, v] : SpanSetUp(0))
        configured += (a & 0x1FF) == 0x80 && v == 0xC1;
    EXPECT_EQ(configured, c.configured);
}

INSTANTIATE_TEST_SUITE_P(Ports, Ds2652xCount,
                         ::testing::Values(CountCase{0x58, 16, 8}, CountCase{0x58, 8, 8},
                                           CountCase{0x58, 4, 4}, CountCase{0x58, 6, 6},
                                           CountCase{0x5F, 2, 2}, CountCase{0x60, 8, 4},
                                           CountCase{0x48, 8, 0}));

TEST_F(Ds2652x, TheSecondChipSetsUpPcmsFromEightOn)
{
    Board(12);
    for (unsigned p = 0; p < 12; ++p)
        Span(p)->ucSsx = p == 9 ? 1 : 2;
    ASSERT_EQ(InitDS2652X(pB, 1), 1);
    unsigned configured = 0;
    for (const auto& [a, v] : SpanSetUp(1))
        configured += (a & 0x1FF) == 0x80 && v == 0xC1;
    EXPECT_EQ(configured, 4u) << "PCMs 12-15 do not exist";
    EXPECT_EQ(Chips().reg(1, 0x213), 1) << "span 1 of chip 1 is the SS1 span";
    EXPECT_TRUE(Chips().write_log(0).empty());
}

TEST_F(Ds2652x, AnE1SpanGetsItsRegistersInOrder)
{
    Board(1);
    Span(0)->ucSsx = 2;
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    Log want = {{0x80, 0x81}, {0x81, 0x60}, {0x180, 0x81}, {0x83, 0},     {0x84, 0x74},
                {0x85, 5},    {0x85, 1},    {0x88, 0x28},  {0x164, 0x1B}, {0x165, 0x40},
                {0x181, 5},   {0x183, 0},   {0x184, 0x74}, {0x140, 0x0B}};
    Fill(want, 0x141, 0x14F, 0xDD);
    want.insert(want.end(), {{0x185, 5},
                             {0x185, 1},
                             {0x188, 0x28},
                             {0x1001, 0x31},
                             {0x1007, 0x32},
                             {0x1002, 1},
                             {0x80, 0xC1},
                             {0x180, 0xC1}});
    EXPECT_EQ(SpanSetUp(0), want);
}

TEST_F(Ds2652x, AnSs1E1SpanWithCrc4)
{
    Board(2);
    Span(1)->ucSsx = 1;
    Span(1)->dwCrcMode = 1;
    Span(1)->dwLineFlags = 0x80;
    Span(0)->ucSsx = 3;
    Span(0)->dwLineFlags = 0x04;
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    sim::framer::Ds2652x& c = Chips();
    EXPECT_EQ(c.reg(0, 0x381), 0x44);
    EXPECT_EQ(c.reg(0, 0x383), 1);
    EXPECT_EQ(c.reg(0, 0x213), 1);
    EXPECT_EQ(c.reg(0, 0x1021), 0x31);
    EXPECT_EQ(c.reg(0, 0x1027), 0x32);
    EXPECT_EQ(c.reg(0, 0x318), 0xFE);
    EXPECT_EQ(c.reg(0, 0x319), 0xFF);
    EXPECT_EQ(c.reg(0, 0x1001), 0) << "span 0: line flag bit 2";
    EXPECT_EQ(c.reg(0, 0x1007), 2);
    unsigned span0_81 = 0;
    for (const auto& [a, v] : SpanSetUp(0))
        span0_81 += a == 0x81 || a == 0x84 || a == 0x181 || a == 0x184;
    EXPECT_EQ(span0_81, 0u) << "a span of another signalling type leaves them";
}

TEST_F(Ds2652x, AT1SpanGetsItsRegistersInOrder)
{
    Board(1);
    pB->nCardType = 1;
    pB->bT1Alt = 1;
    Span(0)->ucSsx = 1;
    Span(0)->dwFraming = 8;
    Span(0)->ucLoopback = 0x37;
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    Log want = {{0x80, 0x80}, {0x180, 0x80}, {0x14, 0x10}, {0x81, 0x6C}, {0x84, 0x74}};
    Fill(want, 0xC0, 0xC3, 0x11);
    want.insert(
        want.end(),
        {{0x85, 1}, {0x85, 5}, {0x88, 0x28}, {0x181, 0x94}, {0x183, 4}, {0x182, 0x40}, {0x184, 0x74}});
    Fill(want, 0x1C0, 0x1C3, 0x11);
    want.insert(
        want.end(),
        {{0x185, 1}, {0x185, 5}, {0x188, 0x28}, {0x162, 0x1C}, {0x164, 0}, {0x165, 0x10}, {0x166, 0x80}});
    Fill(want, 0x140, 0x14B, 0xDD);
    Fill(want, 0x118, 0x11A, 0xFF);
    want.insert(want.end(), {{0x83, 3},
                             {0x1000, 2},
                             {0x1001, 0x20},
                             {0x1007, 0x22},
                             {0x1002, 0x39},
                             {0x189, 0},
                             {0x10, 0},
                             {0x87, 2},
                             {0x10, 0x40},
                             {0x10, 0},
                             {0x80, 0xC0},
                             {0x180, 0xC0}});
    EXPECT_EQ(SpanSetUp(0), want);
    EXPECT_EQ(Logged("0x0081, ucData=6c"), 1u);
    EXPECT_EQ(Logged("0x0181, ucData=94"), 1u);
    EXPECT_EQ(Logged("0x1001, 0x20, 0x1007, 0x22"), 1u);
}

struct FramingCase
{
    ULONG framing;
    uint8_t r81, r183;
};

class Ds2652xFraming : public Ds2652x, public ::testing::WithParamInterface<FramingCase>
{
};

TEST_P(Ds2652xFraming, TheT1FramingChoosesTheFramerMode)
{
    const FramingCase& c = GetParam();
    Board(1);
    pB->nCardType = 1;
    Span(0)->dwFraming = c.framing;
    ASSERT_EQ(InitDS2652X(pB, 0), 1);
    EXPECT_EQ(Chips().reg(0, 0x81), c.r81);
    EXPECT_EQ(Chips().reg(0, 0x183), c.r183);
    EXPECT_EQ(Chips().reg(0, 0x1001), 0x10);
    EXPECT_EQ(Chips().reg(0, 0x1002), 1);
}

INSTANTIATE_TEST_SUITE_P(Framings, Ds2652xFraming,
                         ::testing::Values(FramingCase{2, 0xC8, 0}, FramingCase{3, 0xE8, 4},
                                           FramingCase{8, 0x68, 4}, FramingCase{5, 0xC8, 0}));

} // namespace
} // namespace framer_test
