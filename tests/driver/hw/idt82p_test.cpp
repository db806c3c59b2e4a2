// The IDT82P2288 framers: the three wirings, the E1 set-up with read-back,
// the status poll with its LED masks and resynchronisation, the loopback
// command and the CAS accesses, against the simulated chips.
#include "framer_fixture.h"

#include "hw/Idt82p.h"

namespace framer_test
{
namespace
{

using sim::framer::Idt82p2288;
using sim::framer::LineCondition;

class Idt : public FramerFixture
{
  protected:
    // The board with n spans and the PCM-to-span map given (empty: the
    // identity).
    void Board(uint16_t code, unsigned n, std::vector<USHORT> map = {})
    {
        Boot(code);
        Spans(n);
        for (size_t i = 0; i < BOARD_MAX_SPAN_MAP; ++i)
            pB->wPcm2Span[i] = map.empty() ? USHORT(i) : map.at(i);
        for (auto& led : pB->PcmLed)
            led = PCM_LED{0xFF, 0xFF, 0};
    }
    Idt82p2288& Chip(unsigned c) { return *board->idt.at(c); }
    // The writes of the chip to span S's registers (address high byte S).
    std::vector<std::pair<uint16_t, uint8_t>> SpanWrites(unsigned c, unsigned S)
    {
        std::vector<std::pair<uint16_t, uint8_t>> out;
        for (const auto& w : Chip(c).write_log())
            if (w.first >> 8 == S)
                out.push_back(w);
        return out;
    }
};

// --- Wiring.

struct WiringCase
{
    uint16_t code;
    ULONG chip;
    std::vector<Access> write; // of 0x5A to address 0x123, after the remap write
};

class IdtWiring : public Idt, public ::testing::WithParamInterface<WiringCase>
{
};

TEST_P(IdtWiring, AnAccessTakesTheBoardsPathToItsChip)
{
    const WiringCase& c = GetParam();
    Board(c.code, 8);
    io_WriteIDT82PEx(pB, 0x123, 0x5A, c.chip);
    std::vector<Access> want = {W(0, 4, 4, 1)};
    want.insert(want.end(), c.write.begin(), c.write.end());
    EXPECT_EQ(Trace(), want);
    EXPECT_EQ(Chip(c.chip).reg(0x123), 0x5A);
    EXPECT_EQ(io_ReadIDT82PEx(pB, 0x123, c.chip), 0x5A) << "the CPLD's filler above the byte is masked";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, IdtWiring,
    ::testing::Values(
        WiringCase{290, 0, {W(2, 4, 2, 0x123), W(2, 48, 1, 0x5A)}},
        WiringCase{295, 1, {W(2, 4, 2, 0x123), W(2, 54, 1, 0x5A)}},
        WiringCase{352, 1, {W(2, 66, 1, 16), W(2, 68, 1, 1), W(2, 70, 1, 0x23), W(2, 72, 2, 0x5A)}},
        WiringCase{352, 3, {W(2, 66, 1, 128), W(2, 68, 1, 1), W(2, 70, 1, 0x23), W(2, 72, 2, 0x5A)}},
        WiringCase{384, 5, {W(2, 130, 1, 16), W(2, 132, 1, 1), W(2, 134, 1, 0x23), W(2, 136, 2, 0x5A)}},
        WiringCase{384, 6, {W(2, 146, 1, 0), W(2, 148, 1, 1), W(2, 150, 1, 0x23), W(2, 152, 2, 0x5A)}}));

TEST_F(Idt, APortNumberedReadWaitsBetweenTheAddressAndTheData)
{
    Board(384, 8);
    Chip(4).set_reg(0x301, 0x66);
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(io_ReadIDT82PEx(pB, 0x301, 4), 0x66);
    EXPECT_GE(machine.clock().now_us() - before, 11u);
    EXPECT_EQ(Trace(), (std::vector<Access>{W(0, 4, 4, 1), W(2, 130, 1, 0), W(2, 132, 1, 3), W(2, 134, 1, 1),
                                            R(2, 136, 1, 0x66)}));
    EXPECT_EQ(board->cpld->incomplete_sequences(), 0u);
}

// --- Set-up.

TEST_F(Idt, AChipThatDoesNotIdentifyIsRefused)
{
    Board(32, 8);
    Chip(0).set_id(5);
    EXPECT_EQ(InitIDT82P(pB, 0), -1);
    EXPECT_EQ(Logged("io_ReadIDT82PEx read data =5\n "), 1u);
    EXPECT_TRUE(Chip(0).write_log().empty());
}

TEST_F(Idt, AT1BoardGetsNoFramerSetUp)
{
    Board(32, 8);
    pB->nCardType = 1;
    EXPECT_EQ(InitIDT82P(pB, 0), 0);
    EXPECT_TRUE(Chip(0).write_log().empty());
    EXPECT_EQ(Logged("--8et_debug-- init IDT82P ret = 0\n"), 1u);
}

TEST_F(Idt, E1SpansAreSetUpInTheirMappedSpans)
{
    Board(32, 8, {3, 2, 1, 0, 7, 6, 5, 4});
    pB->ucClkRefSpan = 10;
    pB->dwWorkMode = 1;
    Span(0)->dwLineFlags = 0x3A08;
    Span(0)->ucSsx = 7;
    Span(1)->ucSsx = 1;
    Span(1)->dwLineFlags = 0xE4; // bits 2, 5-7
    ASSERT_EQ(InitIDT82P(pB, 0), 1);
    EXPECT_EQ(Logged("--8et_debug-- init IDT82P ret = 1\n"), 1u);
    Idt82p2288& c = Chip(0);
    EXPECT_EQ(c.reg(0x07), 18) << "clock span 10: (10 & 7) x 9";
    EXPECT_EQ(c.reg(0x10), 0x1F);
    EXPECT_EQ(c.writes_to(0x04), std::vector<uint8_t>{0xFF});
    // PCM 0 on span 3.
    const std::vector<std::pair<unsigned, uint8_t>> span3 = {
        {0x42, 2},    {0x43, 1},    {0x44, 3},    {0x45, 0}, {0x2B, 0},    {0x22, 0x10}, {0x28, 0},
        {0x46, 0},    {0x47, 1},    {0x48, 0x10}, {0x49, 3}, {0x4A, 0},    {0x23, 1},    {0x32, 9},
        {0x21, 0x0A}, {0x24, 0x21}, {0x27, 0x03}, {0x29, 0}, {0x2A, 0x18}, {0x31, 0},    {0xD1, 0},
        {0xCC, 0},    {0xCB, 0},    {0x62, 2},    {0x4D, 6}, {0x4E, 0x20}};
    for (const auto& [r, v] : span3)
        EXPECT_EQ(c.reg(0x300 + r), v) << "span 3 register " << std::hex << r;
    EXPECT_TRUE(c.writes_to(0x364).empty()) << "SS1 registers only on SS1 spans";
    // PCM 1 (SS1) on span 2.
    const std::vector<std::pair<unsigned, uint8_t>> span2 = {
        {0x23, 0},    {0x32, 0},    {0x2A, 0x1B}, {0xD1, 1}, {0xCC, 1}, {0xCB, 0x40}, {0x64, 0x1F},
        {0x65, 0x0F}, {0x69, 0x0F}, {0x6F, 8},    {0xD2, 4}, {0x62, 4}, {0x4E, 0x40}};
    for (const auto& [r, v] : span2)
        EXPECT_EQ(c.reg(0x200 + r), v) << "span 2 register " << std::hex << r;
    for (unsigned t = 1; t < 32; ++t)
        EXPECT_EQ(c.tx_cas(2, t), t == 16 ? 0 : 0x0F) << "idle CAS on timeslot " << t;
    EXPECT_EQ(c.writes_to(0x2D6), std::vector<uint8_t>{0xFF}) << "the change indication is cleared";
}

TEST_F(Idt, TheFirstRegisterOfEverySpanIsClearedBeforeAnySpanIsSetUp)
{
    Board(32, 8);
    ASSERT_EQ(InitIDT82P(pB, 0), 1);
    const auto& log = Chip(0).write_log();
    ASSERT_GE(log.size(), 9u);
    for (unsigned s = 0; s < 8; ++s)
        EXPECT_EQ(log[s], (std::pair<uint16_t, uint8_t>{uint16_t(s * 256 + 0x20), 0})) << s;
    EXPECT_EQ(log[8], (std::pair<uint16_t, uint8_t>{0x04, 0xFF}));
}

struct CfgCase
{
    uint16_t code;
    unsigned spans;
    ULONG chip;
    std::vector<USHORT> map;
    std::vector<unsigned> cleared;    // spans whose register 0x20 is cleared, in order
    std::vector<unsigned> configured; // spans that get their registers, in order
};

class IdtSpans : public Idt, public ::testing::WithParamInterface<CfgCase>
{
};

TEST_P(IdtSpans, EachBoardNumbersItsSpansAsItsRowSays)
{
    const CfgCase& c = GetParam();
    Board(c.code, c.spans, c.map);
    ASSERT_EQ(idt82p2288_e1_configure(pB, 8, c.chip), 1);
    std::vector<unsigned> cleared, configured;
    for (const auto& [a, v] : Chip(c.chip).write_log())
    {
        if ((a & 0xFF) == 0x20)
            cleared.push_back(a >> 8);
        if ((a & 0xFF) == 0x42)
            configured.push_back(a >> 8);
    }
    EXPECT_EQ(cleared, c.cleared);
    EXPECT_EQ(configured, c.configured);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, IdtSpans,
    ::testing::Values(
        // The map, for both steps.
        CfgCase{337, 8, 0, {1, 0, 3, 2, 5, 4, 7, 6}, {1, 0, 3, 2, 5, 4, 7, 6}, {1, 0, 3, 2, 5, 4, 7, 6}},
        // The map while the first registers are cleared, then the loop index.
        CfgCase{322, 8, 0, {1, 0, 3, 2, 5, 4, 7, 6}, {1, 0, 3, 2, 5, 4, 7, 6}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Chip 1 of a sixteen-span board: PCMs 8-15 on its spans 0-7.
        CfgCase{295, 16, 1, {7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Chip 1 of a twelve-span board: its PCMs 12-15 do not exist.
        CfgCase{323, 12, 1, {}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        // The map on every chip.
        CfgCase{352, 32, 2, {2, 3, 0, 1, 6, 7, 4, 5}, {2, 3, 0, 1, 6, 7, 4, 5}, {2, 3, 0, 1, 6, 7, 4, 5}},
        // Six spans: all six are set up.
        CfgCase{289, 6, 0, {}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        // Two spans.
        CfgCase{310, 2, 0, {}, {0, 1}, {0, 1}}));

TEST_F(Idt, ABoardWithoutASetUpColumnIsRefusedBeforeAnyWrite)
{
    Board(384, 8);
    pB->wBoardMode = 369; // the eight-framer board that identification does not serve
    EXPECT_EQ(idt82p2288_e1_configure(pB, 8, 0), -1);
    EXPECT_TRUE(Chip(0).write_log().empty());
}

TEST_F(Idt, TheThirtyTwoEBoardTimesItsSpansOtherwise)
{
    Board(384, 8);
    ASSERT_EQ(InitIDT82P(pB, 0), 1);
    for (unsigned s = 0; s < 8; ++s)
        EXPECT_EQ(Chip(0).reg(s * 256 + 0x46), 8) << s;
}

TEST_F(Idt, ARegisterThatDoesNotReadBackEndsTheSetUp)
{
    Board(32, 8);
    Chip(0).set_stuck(0x124, 0);
    EXPECT_EQ(InitIDT82P(pB, 0), -1);
    EXPECT_EQ(Logged("IDT82p2288 Check error addr=0x124,wrdata=21,rddata=0\n"), 1u);
    EXPECT_EQ(Logged("--8et_debug-- init IDT82P ret = -1\n"), 1u);
    EXPECT_TRUE(SpanWrites(0, 2).size() == 1) << "span 2 keeps only its cleared first register";
}

// --- Status poll.

struct PollCase
{
    const char* name;
    LineCondition line;
    USHORT e1, t1;
};

class IdtPoll : public Idt, public ::testing::WithParamInterface<PollCase>
{
};

TEST_P(IdtPoll, ReportsTheLineOfItsSpan)
{
    const PollCase& c = GetParam();
    Board(32, 8, {5, 4, 3, 2, 1, 0, 7, 6});
    Chip(0).span(4).set_line(c.line);
    for (ULONG type : {0u, 1u})
    {
        SCOPED_TRACE(type ? "T1" : "E1");
        pB->nCardType = type;
        Span(1)->wLineStatus = 0xFFFF;
        ISR_PcmStatusIDT82P(Span(1));
        ISR_PcmStatusIDT82P(Span(1));
        EXPECT_EQ(Statuses(), (std::vector<Status>{{1, type ? c.t1 : c.e1}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IdtPoll,
    ::testing::Values(PollCase{"Good", {}, 0, 0}, PollCase{"LossOfSignal", {.signal = false}, 0x0023, 0x0003},
                      PollCase{"NoFrameAlignment", {.frame_aligned = false}, 0x0022, 0x0002},
                      PollCase{"NoMultiframe", {.crc4_multiframe_aligned = false}, 0x0020, 0},
                      PollCase{"Ais", {.ais = true}, 0x0004, 0x0004},
                      PollCase{"RemoteAlarm", {.remote_alarm = true}, 0x0008, 0x0008}),
    [](const auto& info) { return std::string(info.param.name); });

// A span of a board and the chip and chip span that carry it.
struct SpanChipCase
{
    uint16_t code;
    unsigned spans;
    ULONG pcm;
    unsigned chip, span;
};

class IdtPollMap : public Idt, public ::testing::WithParamInterface<SpanChipCase>
{
};

TEST_P(IdtPollMap, FindsTheSpansChipByItsRow)
{
    const SpanChipCase& c = GetParam();
    Board(c.code, c.spans, {6, 7, 4, 5, 2, 3, 0, 1});
    Chip(c.chip).span(c.span).set_line({.ais = true});
    for (unsigned p = 0; p < c.spans; ++p)
        Span(p)->wLineStatus = 0;
    ISR_PcmStatusIDT82P(Span(c.pcm));
    EXPECT_EQ(Statuses(), (std::vector<Status>{{USHORT(c.pcm), 0x0004}}));
}

INSTANTIATE_TEST_SUITE_P(Boards, IdtPollMap,
                         ::testing::Values(SpanChipCase{352, 32, 10, 1, 4}, // map[2], chip 1
                                           SpanChipCase{295, 16, 5, 0, 5},  // table 5
                                           SpanChipCase{323, 16, 1, 0, 4},  // table 4
                                           SpanChipCase{326, 16, 12, 0, 3}, // table 3
                                           SpanChipCase{300, 16, 9, 1, 1},  // direct
                                           SpanChipCase{322, 8, 3, 0, 3},   // direct
                                           SpanChipCase{339, 8, 3, 0, 5},   // map[3]
                                           SpanChipCase{384, 8, 7, 0, 1})); // map[7]

TEST_F(Idt, TheLedMasksFollowTheSpanOfItsChip)
{
    Board(352, 32, {6, 7, 4, 5, 2, 3, 0, 1});
    ISR_PcmStatusIDT82P(Span(10)); // map[2] = 4 on chip 1: a good line
    EXPECT_EQ(pB->PcmLed[1].uLightF, 0xEF);
    EXPECT_EQ(pB->PcmLed[1].uFLightF, 0x40) << "bit (10 + 4) & 7";
    Chip(1).span(4).set_line({.signal = false});
    ISR_PcmStatusIDT82P(Span(10));
    EXPECT_EQ(pB->PcmLed[1].uLightF, 0xFF);
    EXPECT_EQ(pB->PcmLed[1].uFLightF, 0x00);
    EXPECT_EQ(pB->PcmLed[0].uLightF, 0xFF) << "the other chips' masks stay";
    EXPECT_EQ(Logged("PcmStatus is Change pcm10(4)(chip=1): old 0,new 23 ->light ff\n"), 1u);
}

TEST_F(Idt, AnSs1SpanInAlarmIsResynchronisedOnItsSeventeenthBadPoll)
{
    Board(32, 8);
    Span(2)->ucSsx = 1;
    Chip(0).span(2).set_line({.signal = false});
    for (int i = 0; i < 16; ++i)
        ISR_PcmStatusIDT82P(Span(2));
    EXPECT_TRUE(Chip(0).writes_to(0x24D).empty());
    EXPECT_EQ(Span(2)->wResyncCount, 16);
    ISR_PcmStatusIDT82P(Span(2));
    EXPECT_EQ(Chip(0).writes_to(0x24D), (std::vector<uint8_t>{6, 8, 7}));
    EXPECT_EQ(Span(2)->wResyncCount, 0);
    Chip(0).span(2).set_line({});
    ISR_PcmStatusIDT82P(Span(2));
    EXPECT_EQ(Span(2)->wResyncCount, 0);
    EXPECT_EQ(Statuses(), (std::vector<Status>{{2, 0x0023}, {2, 0}}));
}

TEST_F(Idt, AGoodPollBetweenBadOnesStartsTheCountAgain)
{
    Board(32, 8);
    Span(0)->ucSsx = 1;
    for (int i = 0; i < 10; ++i)
    {
        Chip(0).span(0).set_line({.ais = true});
        ISR_PcmStatusIDT82P(Span(0));
    }
    Chip(0).span(0).set_line({});
    ISR_PcmStatusIDT82P(Span(0));
    EXPECT_EQ(Span(0)->wResyncCount, 0);
    Span(1)->ucSsx = 7;
    Chip(0).span(1).set_line({.ais = true});
    for (int i = 0; i < 20; ++i)
        ISR_PcmStatusIDT82P(Span(1));
    EXPECT_EQ(Span(1)->wResyncCount, 0) << "only SS1 spans count";
    EXPECT_TRUE(Chip(0).writes_to(0x14D).empty());
}

TEST_F(Idt, ABoardWithoutTheseFramersIsNotPolled)
{
    Boot(280);
    Spans(16);
    ISR_PcmStatusIDT82P(Span(0));
    EXPECT_TRUE(Trace().empty());
    EXPECT_TRUE(Statuses().empty());
}

// --- Loopback.

DLLCMD_ITEM Cmd(UCHAR code, USHORT para, const UCHAR* data, USHORT len)
{
    DLLCMD_ITEM it{};
    it.Head.ucCmd = code;
    it.Head.wPara = para;
    it.Head.wLen = len;
    it.pMsg = data;
    return it;
}

TEST_F(Idt, TheLoopbackCommandLoopsTheMappedSpan)
{
    Board(321, 8, {2, 3, 0, 1, 6, 7, 4, 5});
    const UCHAR on = 1, off = 0;
    DLLCMD_ITEM c = Cmd(DLLCMD_SETPCMLOOPBACK, 5, &on, 1);
    DllCmd_SetPcmLoopback(pB, &c);
    EXPECT_EQ(Chip(0).reg(0x72B), 4);
    EXPECT_EQ(Logged("DLLCMD_SETPCMLOOPBACK [5] 1"), 1u);

    sim::framer::SpanFrames in;
    in.samples.assign(64, 0x3C);
    in.cas[9] = 0x5;
    Chip(0).span(7).receive(in);
    const sim::framer::SpanFrames out = Chip(0).span(7).transmit(2);
    EXPECT_EQ(out.samples, in.samples) << "the received line goes back out";
    EXPECT_EQ(out.cas[9], 0x5);

    c = Cmd(DLLCMD_SETPCMLOOPBACK, 5, &off, 1);
    DllCmd_SetPcmLoopback(pB, &c);
    EXPECT_EQ(Chip(0).reg(0x72B), 0);
    c = Cmd(E_DLLCMD_Reserved105, 5, &on, 1);
    DllCmd_SetPcmLoopback(pB, &c);
    c = Cmd(DLLCMD_SETPCMLOOPBACK, 8, &on, 1);
    DllCmd_SetPcmLoopback(pB, &c);
    EXPECT_EQ(Chip(0).writes_to(0x72B).size(), 2u) << "code 105 and a span outside the board do nothing";
}

TEST_F(Idt, BoardsWithoutTheLoopbackLeaveTheirSpansAlone)
{
    Board(289, 8);
    const UCHAR on = 1;
    DLLCMD_ITEM c = Cmd(DLLCMD_SETPCMLOOPBACK, 0, &on, 1);
    DllCmd_SetPcmLoopback(pB, &c);
    EXPECT_TRUE(Trace().empty());
}

// --- CAS.

class IdtTxCas : public Idt, public ::testing::WithParamInterface<SpanChipCase>
{
};

TEST_P(IdtTxCas, SendsOnTheChannelsTimeslotOfItsSpan)
{
    const SpanChipCase& c = GetParam();
    Board(c.code, c.spans, {7, 6, 5, 4, 3, 2, 1, 0});
    CHANNEL ch{};
    ch.ucTs = 9;
    io_Ss1TxCAStoIDT(Span(c.pcm), &ch, nullptr, 0x6);
    EXPECT_EQ(ch.Ss1.ucSs1TxCas, 0x6);
    EXPECT_EQ(Chip(c.chip).tx_cas(c.span, 9), 0x6);
    EXPECT_EQ(Chip(c.chip).span(c.span).transmit(1).cas[9], 0x6);
}

INSTANTIATE_TEST_SUITE_P(Boards, IdtTxCas,
                         ::testing::Values(SpanChipCase{32, 8, 2, 0, 5},    // map
                                           SpanChipCase{352, 32, 17, 2, 6}, // map[1], chip 2
                                           SpanChipCase{295, 16, 2, 1, 0},  // table 8
                                           SpanChipCase{300, 16, 10, 1, 2}, // direct
                                           SpanChipCase{322, 8, 2, 0, 2})); // direct

TEST_F(Idt, ABusyTransmitAccessSendsNothing)
{
    Board(32, 8);
    CHANNEL ch{};
    ch.ucTs = 3;
    Chip(0).set_tx_busy(3);
    io_Ss1TxCAStoIDT(Span(0), &ch, nullptr, 0x9);
    EXPECT_EQ(ch.Ss1.ucSs1TxCas, 0x9);
    EXPECT_EQ(Chip(0).tx_cas(0, 3), 0);
    EXPECT_TRUE(Chip(0).writes_to(0xCA).empty());
}

TEST_F(Idt, TheT1ScanClearsOnlyTheChangeBitsOfTheTimeslotsItRead)
{
    Board(32, 8);
    pB->nCardType = 1;
    Chip(0).set_t1(true);
    auto& line = Chip(0).span(0);
    line.set_rx_cas(2, 0xA);
    line.set_rx_cas(12, 0x3);
    line.set_rx_cas(24, 0x1);
    EXPECT_EQ(Chip(0).cas_changes(0), 0x00800802u);
    UCHAR abcd[32] = {};
    Chip(0).set_rx_busy(3);
    EXPECT_EQ(Idt82pScanCasT1(Span(0), abcd), 0u) << "every access stays busy";
    EXPECT_EQ(Chip(0).cas_changes(0), 0x00800802u) << "a timeslot that was not read keeps its change bit";
    Chip(0).set_rx_busy(0);
    EXPECT_EQ(Idt82pScanCasT1(Span(0), abcd), (1u << 2) | (1u << 12) | (1u << 24));
    EXPECT_EQ(abcd[2], 0xA);
    EXPECT_EQ(abcd[12], 0x3);
    EXPECT_EQ(abcd[24], 0x1);
    EXPECT_EQ(Chip(0).cas_changes(0), 0u);
}

TEST_F(Idt, TheT1ScanKeepsTheChangeBitOfABusyTimeslotBesideARead)
{
    Board(32, 8);
    pB->nCardType = 1;
    Chip(0).set_t1(true);
    auto& line = Chip(0).span(0);
    line.set_rx_cas(1, 0x2);
    line.set_rx_cas(3, 0x4);
    Chip(0).set_rx_busy(1, 3);
    UCHAR abcd[32] = {};
    EXPECT_EQ(Idt82pScanCasT1(Span(0), abcd), 1u << 3);
    EXPECT_EQ(Chip(0).cas_changes(0), 0x01u) << "timeslot 1 is read again at the next scan";
    EXPECT_EQ(Chip(0).writes_to(0xD6), std::vector<uint8_t>{0x04});
    Chip(0).set_rx_busy(1, 0);
    EXPECT_EQ(Idt82pScanCasT1(Span(0), abcd), 1u << 1);
    EXPECT_EQ(abcd[1], 0x2);
}

TEST_F(Idt, TheFirstE1ScanReadsEveryTimeslotThenOnlyTheChangedOnes)
{
    Board(32, 8, {1, 0, 2, 3, 4, 5, 6, 7});
    auto& line = Chip(0).span(1);
    for (unsigned t = 1; t < 32; ++t)
        if (t != 16)
            line.set_rx_cas(t, uint8_t(t & 0x0F));
    UCHAR abcd[32] = {};
    EXPECT_EQ(Idt82pScanCasE1(Span(0), abcd), 0xFFFEFFFEu);
    EXPECT_EQ(abcd[17], 1);
    EXPECT_EQ(Span(0)->dwCasScan, 1u);
    EXPECT_EQ(Chip(0).cas_changes(1), 0u);
    line.set_rx_cas(20, 0xE);
    line.set_rx_cas(31, 0x9);
    EXPECT_EQ(Chip(0).cas_changes(1), (1u << 18) | (1u << 29));
    EXPECT_EQ(Idt82pScanCasE1(Span(0), abcd), (1u << 20) | (1u << 31));
    EXPECT_EQ(abcd[20], 0xE);
    EXPECT_EQ(abcd[31], 0x9);
    EXPECT_EQ(Chip(0).cas_changes(1), 0u);
    EXPECT_EQ(Idt82pScanCasE1(Span(0), abcd), 0u);
}

TEST_F(Idt, TheE1ScanLeavesABusyTimeslotForTheNextScan)
{
    Board(32, 8);
    Span(0)->dwCasScan = 1;
    Chip(0).span(0).set_rx_cas(5, 0x7);
    UCHAR abcd[32] = {};
    Chip(0).set_rx_busy(3);
    EXPECT_EQ(Idt82pScanCasE1(Span(0), abcd), 0u);
    EXPECT_EQ(Chip(0).cas_changes(0), 1u << 4);
    Chip(0).set_rx_busy(0);
    EXPECT_EQ(Idt82pScanCasE1(Span(0), abcd), 1u << 5);
    EXPECT_EQ(abcd[5], 0x7);
}

} // namespace
} // namespace framer_test
