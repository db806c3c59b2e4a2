// The MT9075 framer of the host-port digital boards: set-up, CAS send and the
// span-status poll, against the simulated framers.
#include "framer_fixture.h"

#include "hw/Mt9075.h"

namespace framer_test
{
namespace
{

class Mt9075 : public FramerFixture
{
  protected:
    void SetUp() override { Mt9075Board(); }
    sim::framer::Mt9075& Chip(unsigned j) { return *board->mt9075.at(j); }
};

TEST_F(Mt9075, ARegisterIsReachedThroughThePageAndTheRegisterAddress)
{
    Chip(1).set_reg(7, 4, 0x5A);
    EXPECT_EQ(io_Read9075(Span(1), 7, 4), 0x5A);
    io_Write9075(Span(1), 2, 9, 0xC0);
    EXPECT_EQ(Trace(),
              (std::vector<Access>{W(2, 16, 1, 0x20), W(2, 8, 1, 7), W(2, 16, 1, 0x34), R(2, 8, 1, 0x5A),
                                   W(2, 16, 1, 0x20), W(2, 8, 1, 2), W(2, 16, 1, 0x39), W(2, 8, 1, 0xC0)}));
    EXPECT_EQ(Chip(1).reg(2, 9), 0xC0);
    EXPECT_EQ(Chip(0).writes(2, 9), 0u) << "the other spans' framers keep their registers";
}

TEST_F(Mt9075, AFramerThatDoesNotAnswerIsLeftUnwritten)
{
    Chip(2).set_id(0x55);
    Span(2)->dwLineFlags = 0xFF;
    EXPECT_EQ(Init9075(Span(2)), 0u);
    EXPECT_EQ(Trace(),
              (std::vector<Access>{W(2, 16, 1, 0x20), W(2, 18, 1, 3), W(2, 16, 1, 0x3F), R(2, 18, 1, 0x55)}));
    EXPECT_EQ(Logged("-------------Init9075------------"), 0u);
}

struct Reg10Case
{
    UCHAR ssx;
    ULONG daughter;
    std::vector<uint8_t> writes; // to page 1 register 10, in order
};

class Mt9075Signalling : public Mt9075, public ::testing::WithParamInterface<Reg10Case>
{
};

TEST_P(Mt9075Signalling, SetsTheSignallingRegisterBySpanType)
{
    const Reg10Case& c = GetParam();
    pB->bSs7Daughter = c.daughter;
    Span(0)->ucSsx = c.ssx;
    EXPECT_EQ(Init9075(Span(0)), 1u);
    EXPECT_EQ(Chip(0).writes(1, 10), c.writes.size());
    EXPECT_EQ(Chip(0).reg(1, 10), c.writes.empty() ? 0 : c.writes.back());
    EXPECT_EQ(Logged("-------------Init9075------------"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Types, Mt9075Signalling,
                         ::testing::Values(Reg10Case{1, 0, {0x88}}, Reg10Case{7, 0, {0x98}},
                                           Reg10Case{7, 1, {0x98, 0x88}}, Reg10Case{0, 1, {0x98}},
                                           Reg10Case{2, 0, {0x98}}, Reg10Case{254, 0, {0x88}},
                                           Reg10Case{255, 0, {0x98}}, Reg10Case{3, 0, {}}));

TEST_F(Mt9075, LineFlagsChooseTheLineRegisters)
{
    Span(3)->ucSsx = 3;
    Span(3)->dwLineFlags = 0x1234;
    EXPECT_EQ(Init9075(Span(3)), 1u);
    sim::framer::Mt9075& f = Chip(3);
    for (unsigned r : {1u, 2u, 6u, 10u})
        EXPECT_EQ(f.writes(1, r), 0u) << "page 1 register " << r;
    EXPECT_EQ(f.reg(1, 15), 4);
    EXPECT_EQ(f.writes(2, 0) + f.writes(2, 8), 0u);
    EXPECT_EQ(f.reg(2, 9), 0x80);
    for (unsigned r = 1; r <= 15; ++r)
    {
        EXPECT_EQ(f.reg(7, r), 0x40) << r;
        EXPECT_EQ(f.reg(8, r), 0x40) << r;
        EXPECT_EQ(f.writes(5, r), 0u) << r;
    }

    Span(3)->ucSsx = 1;
    Span(3)->dwLineFlags = 0x0AC8; // bits 3, 6, 7
    EXPECT_EQ(Init9075(Span(3)), 1u);
    EXPECT_EQ(f.reg(1, 1), 0x93);
    EXPECT_EQ(f.reg(1, 2), 0x9F);
    EXPECT_EQ(f.writes(1, 6), 1u);
    EXPECT_EQ(f.reg(1, 15), 0);
    EXPECT_EQ(f.reg(2, 0), 1);
    EXPECT_EQ(f.reg(2, 8), 0x0A);
    EXPECT_EQ(f.reg(2, 9), 0xA0);
    for (unsigned r = 1; r <= 15; ++r)
    {
        EXPECT_EQ(f.reg(7, r), 0) << r;
        EXPECT_EQ(f.reg(5, r), 0xBB) << "SS1 spans send idle CAS on every timeslot, register " << r;
    }
    EXPECT_EQ(f.span().tx_cas(1), 0xB);
    EXPECT_EQ(f.span().tx_cas(17), 0xB);
}

TEST_F(Mt9075, AUsageModeOneSpanWaitsHalfASecondAfterItsIdleCas)
{
    Span(0)->ucSsx = 254;
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(Init9075(Span(0)), 1u);
    EXPECT_GE(machine.clock().now_us() - before, 500000u);
    for (unsigned r = 1; r <= 15; ++r)
        EXPECT_EQ(Chip(0).reg(5, r), 0x33) << r;
}

TEST_F(Mt9075, APairOfChannelsSharesOneSignallingRegister)
{
    std::vector<CHANNEL> ch(2);
    ch[0].ucTs = 3;
    ch[1].ucTs = 19;
    io_Write9075CasPair(Span(1), &ch[1], &ch[0], 0xD);
    io_Write9075CasPair(Span(1), &ch[0], &ch[1], 0x1);
    EXPECT_EQ(ch[0].ucEmTxCas, 0x1);
    EXPECT_EQ(ch[1].ucEmTxCas, 0xD);
    EXPECT_EQ(Chip(1).reg(5, 3), 0x1D);
    EXPECT_EQ(Chip(1).span().tx_cas(3), 0x1);
    EXPECT_EQ(Chip(1).span().tx_cas(19), 0xD);
    EXPECT_EQ(Chip(1).writes(5, 3), 2u) << "register 19 is register 3";

    io_Ss1TxCASto9075(Span(1), &ch[1], &ch[0], 0x5);
    EXPECT_EQ(ch[1].Ss1.ucSs1TxCas, 0x5);
    EXPECT_EQ(ch[1].ucEmTxCas, 0xD) << "the SS1 send keeps its CAS apart";
    EXPECT_EQ(Chip(1).reg(5, 3), 0x05);
}

struct StatusCase
{
    const char* name;
    sim::framer::LineCondition line;
    USHORT status;
};

class Mt9075Status : public Mt9075, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(Mt9075Status, ReportsTheLineOnceAndAgainWhenItChanges)
{
    const StatusCase& c = GetParam();
    Chip(2).span().set_line(c.line);
    ISR_PcmStatus9075(pB, Span(2));
    ISR_PcmStatus9075(pB, Span(2));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{2, c.status}}));
    EXPECT_EQ(Span(2)->wLineStatus, c.status);
    Chip(2).span().set_line({});
    ISR_PcmStatus9075(pB, Span(2));
    const std::vector<Status> back =
        c.status == 0x0002 ? std::vector<Status>{} : std::vector<Status>{{2, 0x0002}};
    EXPECT_EQ(Statuses(), back);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Mt9075Status,
    ::testing::Values(StatusCase{"Good", {}, 0x0002}, StatusCase{"LossOfSignal", {.signal = false}, 0x0205},
                      StatusCase{"NoFrameAlignment", {.frame_aligned = false}, 0x0201},
                      StatusCase{"NoMultiframe", {.crc4_multiframe_aligned = false}, 0x0202},
                      StatusCase{"Ais", {.ais = true}, 0x000A},
                      StatusCase{"RemoteAlarm", {.remote_alarm = true}, 0x0012}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mt9075, TheStatusBitsComeFromTheirRegisterBits)
{
    Chip(0).set_reader(3, 0, [] { return uint8_t(0xC0); });
    Chip(0).set_reader(4, 11, [] { return uint8_t(0x04); });
    ISR_PcmStatus9075(pB, Span(0));
    Chip(0).set_reader(3, 0, [] { return uint8_t(0xA2); });
    Chip(0).set_reader(4, 11, [] { return uint8_t(0xF8); });
    ISR_PcmStatus9075(pB, Span(0));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{0, 0x0205}, {0, 0x01FB}}));
}

} // namespace
} // namespace framer_test
