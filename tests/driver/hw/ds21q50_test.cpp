// The DS21Q50 framers of the 16E1 boards: register access, set-up with
// read-back and the span-status poll, against the simulated chips.
#include "framer_fixture.h"

#include "hw/Ds21q50.h"

namespace framer_test
{
namespace
{

class Ds21q50 : public FramerFixture
{
  protected:
    void SetUp() override
    {
        Boot(279);
        Spans(16);
        InitDs21q50Regs(pB);
    }
    sim::framer::Ds21q50& Chips() { return *board->ds21q50; }
};

TEST_F(Ds21q50, AnAccessSetsTheBridgeBusThenAddressesTheFramerInItsChip)
{
    Chips().set_reg(1, 1, 9 + 16, 0x77); // register 25 of span 5
    EXPECT_EQ(io_ReadDS21Q50(Span(5), 25), 0x77);
    io_WriteDS21Q50(Span(5), 9 + 64, 0x12); // register numbers are taken modulo 64
    EXPECT_EQ(Trace(), (std::vector<Access>{W(0, 0x28, 4, 0x4003E5E0), W(2, 0, 1, 0x59), R(2, 4, 1, 0x77),
                                            W(0, 0x28, 4, 0x4003E5E0), W(2, 0, 1, 0x49), W(2, 4, 1, 0x12)}));
    EXPECT_EQ(Chips().writes(1, 1, 9), 1u);
    EXPECT_EQ(Chips().misaddressed(), 0u);
}

TEST_F(Ds21q50, SetUpWritesAndChecksEveryRegister)
{
    PPCM p = Span(4);
    p->ucSsx = 7;
    p->ucChipClkRef = 3;
    p->dwDs21q50Opt1 = 1;
    ASSERT_EQ(InitDS21Q50(p), 1u);
    const std::vector<std::pair<unsigned, uint8_t>> want = {
        {29, 35}, {47, 0}, {30, 0}, {31, 0},    {16, 0x34}, {17, 0x28}, {18, 0x5C}, {19, 0x18}, {20, 0},
        {22, 0},  {24, 0}, {25, 0}, {35, 0},    {36, 0},    {37, 0},    {38, 0},    {39, 0},    {43, 0},
        {44, 0},  {45, 0}, {46, 0}, {32, 0x9B}, {33, 0xDF}, {26, 1},    {27, 2},    {23, 0x23}, {28, 0x68}};
    for (const auto& [r, v] : want)
    {
        EXPECT_EQ(Chips().reg(1, 0, r), v) << "register " << r;
        EXPECT_GE(Chips().writes(1, 0, r), 1u) << "register " << r;
    }
    EXPECT_EQ(Chips().writes(1, 0, 19), 2u) << "option 1 sets bit 4 of register 19 before its set-up";
    EXPECT_EQ(Chips().writes(1, 0, 21), 2u) << "the command register: 0, then 0xE0";
    EXPECT_EQ(LoggedWith("InitDS21Q50"), 0u);
}

struct FlagCase
{
    UCHAR id;
    UCHAR ssx;
    ULONG daughter;
    ULONG flags;
    uint8_t r18, r22, r23, r28;
};

class Ds21q50Flags : public Ds21q50, public ::testing::WithParamInterface<FlagCase>
{
};

TEST_P(Ds21q50Flags, LineFlagsAndTheSpanTypeChooseTheLineRegisters)
{
    const FlagCase& c = GetParam();
    pB->bSs7Daughter = c.daughter;
    PPCM p = Span(c.id);
    p->ucSsx = c.ssx;
    p->dwLineFlags = c.flags;
    ASSERT_EQ(InitDS21Q50(p), 1u);
    EXPECT_EQ(Chips().reg(c.id / 4, c.id % 4, 18), c.r18);
    EXPECT_EQ(Chips().reg(c.id / 4, c.id % 4, 22), c.r22);
    EXPECT_EQ(Chips().reg(c.id / 4, c.id % 4, 23), c.r23);
    EXPECT_EQ(Chips().reg(c.id / 4, c.id % 4, 28), c.r28);
    EXPECT_EQ(Chips().writes(c.id / 4, 0, 29), c.id % 4 == 0 ? 1u : 0u) << "only a chip's first framer";
}

INSTANTIATE_TEST_SUITE_P(Spans, Ds21q50Flags,
                         ::testing::Values(FlagCase{0, 7, 0, 0, 0x5C, 0, 0x23, 0x68},
                                           FlagCase{1, 7, 1, 0, 0x54, 0, 0x23, 0x69},
                                           FlagCase{2, 1, 0, 0x10, 0x10, 0, 0x23, 0x6A},
                                           FlagCase{3, 2, 0, 0x0C, 0x5C, 0x10, 0x01, 0x6B},
                                           FlagCase{9, 0, 0, 0x04, 0x5C, 0x10, 0x03, 0x69},
                                           FlagCase{14, 3, 0, 0x08, 0x54, 0, 0x21, 0x6A}));

TEST_F(Ds21q50, AChipThatIsNotFittedFailsItsFirstSpanSilently)
{
    Chips().set_id(2, 0x7F);
    EXPECT_EQ(InitDS21Q50(Span(8)), 0u);
    for (unsigned r = 0; r < 64; ++r)
        EXPECT_EQ(Chips().writes(2, 0, r), 0u) << r;
    EXPECT_EQ(LoggedWith("InitDS21Q50"), 0u);
}

struct StuckCase
{
    unsigned reg;
    uint8_t value;
    unsigned step;
};

class Ds21q50Stuck : public Ds21q50, public ::testing::WithParamInterface<StuckCase>
{
};

TEST_P(Ds21q50Stuck, ARegisterThatDoesNotReadBackEndsTheSetUpWithItsStep)
{
    const StuckCase& c = GetParam();
    Chips().set_stuck(0, 0, c.reg, c.value);
    EXPECT_EQ(InitDS21Q50(Span(0)), 0u);
    EXPECT_EQ(Logged("$16E1 @InitDS21Q50 fatal error: lines " + std::to_string(c.step)), 1u);
    EXPECT_EQ(Chips().writes(0, 0, 28), 0u) << "nothing after the failed step";
}

INSTANTIATE_TEST_SUITE_P(Steps, Ds21q50Stuck,
                         ::testing::Values(StuckCase{29, 0, 0}, StuckCase{47, 1, 1}, StuckCase{17, 0, 5},
                                           StuckCase{39, 0xFF, 10}, StuckCase{23, 0, 15}));

struct PollCase
{
    const char* name;
    sim::framer::LineCondition line;
    USHORT status;
};

class Ds21q50Poll : public Ds21q50, public ::testing::WithParamInterface<PollCase>
{
};

TEST_P(Ds21q50Poll, ReportsTheLineOnceAndAgainWhenItClears)
{
    const PollCase& c = GetParam();
    Chips().span(6).set_line(c.line);
    ISR_PcmStatusDS21Q50(Span(6));
    ISR_PcmStatusDS21Q50(Span(6));
    Chips().span(6).set_line({});
    ISR_PcmStatusDS21Q50(Span(6));
    std::vector<Status> want = {{6, c.status}};
    if (c.status != 0)
        want.push_back({6, 0});
    EXPECT_EQ(Statuses(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Ds21q50Poll,
    ::testing::Values(PollCase{"Good", {}, 0}, PollCase{"LossOfSignal", {.signal = false}, 0x050C},
                      PollCase{"NoFrameAlignment", {.frame_aligned = false}, 0x0104},
                      PollCase{"NoMultiframe", {.crc4_multiframe_aligned = false}, 0x0100},
                      PollCase{"Ais", {.ais = true}, 0x0002},
                      PollCase{"RemoteAlarm", {.remote_alarm = true}, 0x0200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ds21q50, ThePollClearsTheLatchedBitsBeforeItReadsThem)
{
    Chips().span(1).set_line({.remote_alarm = true});
    Chips().span(1).set_line({});
    ISR_PcmStatusDS21Q50(Span(1));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{1, 0}}))
        << "an alarm that is over by the poll is not reported";
    EXPECT_EQ(Trace(), (std::vector<Access>{W(0, 0x28, 4, 0x4003E5E0), W(2, 0, 1, 0x49), R(2, 2, 1, 0),
                                            W(0, 0x28, 4, 0x4003E5E0), W(2, 0, 1, 0x4A), W(2, 2, 1, 0xFF),
                                            W(0, 0x28, 4, 0x4003E5E0), W(2, 0, 1, 0x4A), R(2, 2, 1, 0)}));
}

} // namespace
} // namespace framer_test
