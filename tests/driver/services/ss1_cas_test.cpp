// SS1 CAS receive and send: the debounce of the received ABCD, the receive
// scans of the MT9075, IDT82P2288 and XRT86VL30 framers, and the CAS send
// command, against the simulated framers.
#include "ss1_fixture.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

namespace ss1_test
{
namespace
{

Message Cas(USHORT ch, uint8_t abcd)
{
    return Message{SYS_SS1_CAS, ch, {abcd}};
}

// --- The debounce, through the MT9075 scan of a host-port board.

class Mt9075Cas : public Ss1Fixture
{
  protected:
    void SetUp() override { Ss1Board(16, 30); }
    sim::framer::SpanPort& Line() { return board->mt9075.at(0)->span(); }
    // One scan at every tick, the line of timeslot 3 (channel 2) set first
    // by the table of changes.
    std::vector<At> Scan(ULONG first, ULONG last, std::vector<std::pair<ULONG, uint8_t>> line = {})
    {
        return Ticks(first, last,
                     [&](ULONG t)
                     {
                         for (const auto& [tick, v] : line)
                             if (tick == t)
                                 Line().set_rx_cas(3, v);
                         ISR_Ss1ScanCasTs16(pB, Span());
                     });
    }
};

struct DebounceCase
{
    const char* name;
    ULONG debounce;
    std::vector<std::pair<ULONG, uint8_t>> line; // tick, ABCD from then on
    std::vector<std::pair<ULONG, uint8_t>> reported;
};

void PrintTo(const DebounceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Debounce : public Mt9075Cas, public ::testing::WithParamInterface<DebounceCase>
{
};

TEST_P(Debounce, ReportsAValueOnceWhenItHasStayedForTheDebounceTime)
{
    const DebounceCase& k = GetParam();
    for (unsigned n = 0; n < 30; ++n)
        Ch(n)->Ss1.dwCasDebounce = k.debounce;
    Line().set_rx_cas(3, 0xD);
    Scan(90, 99); // every channel settles on its line
    std::vector<std::pair<ULONG, uint8_t>> got;
    for (const At& a : Scan(100, 110, k.line))
    {
        EXPECT_EQ(a.msg.code, SYS_SS1_CAS);
        EXPECT_EQ(a.msg.para, 2);
        got.emplace_back(a.tick, a.msg.data.at(0));
    }
    EXPECT_EQ(got, k.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Debounce,
    ::testing::Values(
        DebounceCase{"a change reported after 3 ticks, once", 3, {{100, 0x5}}, {{103, 0x5}}},
        DebounceCase{"a debounce of 0 reports on the tick of the change", 0, {{100, 0x5}}, {{100, 0x5}}},
        DebounceCase{"1101 to 0101 and back within the debounce time", 3, {{100, 0x5}, {102, 0xD}}, {}},
        DebounceCase{"a bounce restarts the time", 3, {{100, 0x5}, {101, 0xD}, {102, 0x5}}, {{105, 0x5}}}));

TEST_F(Mt9075Cas, AFirstScanReportsTheLineOfEveryChannel)
{
    Line().set_rx_cas(1, 0x9);
    Line().set_rx_cas(17, 0x6);
    const std::vector<At> got = Scan(50, 50);
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[0].msg, Cas(0, 0x9)) << "timeslot 1: the register's high nibble";
    EXPECT_EQ(got[1].msg, Cas(15, 0x6)) << "timeslot 17: the low nibble of the same register";
    EXPECT_EQ(Scan(51, 60), std::vector<At>{});
}

TEST_F(Mt9075Cas, ATimeslotWithoutAChannelIsGivenToNone)
{
    Span()->wTsToCh[4] = 0xFFFF; // channel 3 and its pair 18 are not reached
    Span()->wTsToCh[5] = 200;    // no such channel
    const std::vector<At> got = Scan(50, 50);
    EXPECT_EQ(got.size(), 26u);
    for (const At& a : got)
        EXPECT_TRUE(a.msg.para != 3 && a.msg.para != 18 && a.msg.para != 4 && a.msg.para != 19) << a.msg.para;
}

// --- The IDT82P2288 scans of the DSP5502 boards.

class IdtCas : public Ss1Fixture
{
  protected:
    void Board(bool t1)
    {
        Ss1Board(32, 30);
        pB->nCardType = t1 ? 1 : 0;
        Chip().set_t1(t1);
    }
    sim::framer::Idt82p2288& Chip() { return *board->idt.at(0); }
    sim::framer::SpanPort& Line() { return Chip().span(0); }
};

TEST_F(IdtCas, TheFirstE1ScanReportsAll30ChannelsThenOnlyTheChangedOnesAtOnce)
{
    Board(false);
    for (unsigned t = 1; t < 32; ++t)
        if (t != 16)
            Line().set_rx_cas(t, uint8_t(t & 0x0F));
    pB->dwIntCount = 10;
    ISR_Ss1ScanCasAbcd(pB, Span());
    const std::vector<Message> first = Posted();
    ASSERT_EQ(first.size(), 30u);
    EXPECT_EQ(first[0], Cas(0, 0x1));
    EXPECT_EQ(first[14], Cas(14, 0xF));
    EXPECT_EQ(first[15], Cas(15, 0x1)) << "timeslot 17";
    EXPECT_EQ(first[29], Cas(29, 0xF)) << "timeslot 31";
    Line().set_rx_cas(20, 0x3);
    ISR_Ss1ScanCasAbcd(pB, Span());
    EXPECT_EQ(Posted(), std::vector<Message>{Cas(18, 0x3)}) << "reported without debounce";
    ISR_Ss1ScanCasAbcd(pB, Span());
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

TEST_F(IdtCas, TheT1ScanReportsTheChangedTimeslots)
{
    Board(true);
    for (unsigned n = 0; n < 24; ++n)
        Span()->wTsToCh[n + 1] = USHORT(n);
    Line().set_rx_cas(2, 0xA);
    Line().set_rx_cas(24, 0x1);
    ISR_Ss1ScanCasCosi(pB, Span());
    EXPECT_EQ(Posted(), (std::vector<Message>{Cas(1, 0xA), Cas(23, 0x1)}));
    ISR_Ss1ScanCasCosi(pB, Span());
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

TEST_F(IdtCas, ABusyReceiveAccessLeavesTheChannelForTheNextScan)
{
    Board(false);
    Span()->dwCasScan = 1;
    Line().set_rx_cas(5, 0x7);
    Chip().set_rx_busy(3);
    ISR_Ss1ScanCasAbcd(pB, Span());
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Chip().set_rx_busy(0);
    ISR_Ss1ScanCasAbcd(pB, Span());
    EXPECT_EQ(Posted(), std::vector<Message>{Cas(4, 0x7)});
}

// --- The XRT86VL30 scan of the 120e board.

class Vl30Cas : public Ss1Fixture
{
  protected:
    void SetUp() override
    {
        Ss1Board(325, 60, 4);
        Span(1)->ucSsx = 7; // span 1 is not SS1
        for (unsigned n = 0; n < 30; ++n)
            Span(2)->wTsToCh[TsOfCh(n)] = USHORT(30 + n);
    }
    sim::framer::Xrt86vl30& Chips() { return *board->vl30; }
    // The scan as the 120e tick calls it: once for every SS1 span.
    void Tick()
    {
        for (unsigned j = 0; j < 4; ++j)
            if (Span(j)->ucSsx == 1)
                ISR_Ss1ScanCasVL30(pB, Span(j));
    }
};

TEST_F(Vl30Cas, ReportsAChangedTimeslotOfEverySs1SpanOncePerTick)
{
    Chips().span(0).set_rx_cas(9, 0x5); // timeslot 9: bit 14 of the change word
    Chips().span(2).set_rx_cas(17, 0xB);
    Chips().span(1).set_rx_cas(3, 0x1);
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{Cas(8, 0x5), Cas(45, 0xB)}));
    Tick();
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

TEST_F(Vl30Cas, TheR2SenderTicksOncePerTickWhateverTheNumberOfSs1Spans)
{
    PCHANNEL c = Ch(2);
    c->ucVoxDspSel = 3;
    c->wHdcCmdAddr = 0x96C8;
    c->wHdcToneAddr = 0x96DC;
    Send(E_DLLCMD_SENDR2, 2, {1, 1, 2, 0, 0, 0});
    EXPECT_EQ(Ticks(1, 3, [&](ULONG) { Tick(); }),
              (std::vector<At>{{2, Message{SYS_SS1_ENDOFSENDR2, 2, {}}}}));
}

// --- The CAS send command.

struct SendCase
{
    const char* name;
    uint16_t code;
    USHORT ch;
    uint8_t abcd;
    std::function<unsigned(sim::boards::Board&)> sent; // what the framer sends
    unsigned want;
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class CasSend : public Ss1Fixture, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(CasSend, WritesTheAbcdToTheChannelsFramer)
{
    const SendCase& k = GetParam();
    Ss1Board(k.code, 30);
    Ch(2)->Ss1.ucSs1TxCas = 0x6;
    Ch(17)->Ss1.ucSs1TxCas = 0x6;
    Send(E_DLLCMD_SETTXCAS, k.ch, {k.abcd});
    EXPECT_EQ(Ch(k.ch)->Ss1.ucSs1TxCas, k.abcd);
    EXPECT_EQ(k.sent(*board), k.want);
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

INSTANTIATE_TEST_SUITE_P(
    Framers, CasSend,
    ::testing::Values(
        SendCase{"MT9075, lower timeslot in the high nibble", 16, 2, 0x9,
                 [](sim::boards::Board& b) { return unsigned(b.mt9075.at(0)->reg(5, 3)); }, 0x96},
        SendCase{"MT9075, the partner's timeslot in the low nibble", 16, 17, 0x9,
                 [](sim::boards::Board& b) { return unsigned(b.mt9075.at(0)->reg(5, 3)); }, 0x69},
        SendCase{"IDT82P2288", 32, 2, 0x9,
                 [](sim::boards::Board& b) { return unsigned(b.idt.at(0)->tx_cas(0, 3)); }, 0x9},
        SendCase{"XRT86VL30", 325, 17, 0xA,
                 [](sim::boards::Board& b) { return unsigned(b.vl30->reg(0, 0x340 + 19)); }, 0xA1}));

TEST_F(Ss1Fixture, TheCasSendIsWrittenTwice)
{
    Ss1Board(32, 30);
    Send(E_DLLCMD_SETTXCAS, 0, {0x5});
    EXPECT_EQ(board->idt.at(0)->writes_to(0xCA), (std::vector<uint8_t>{0x5, 0x5}));
}

TEST_F(Ss1Fixture, SsOneCommandsChangeNothingOnTheBoardsWithoutThem)
{
    Ss1Board(352, 30);
    Send(E_DLLCMD_SETTXCAS, 0, {0x5});
    Send(DLLCMD_SETRXR2MODE, 0, {1, 1});
    EXPECT_EQ(Ch(0)->Ss1.ucSs1TxCas, 0);
    EXPECT_EQ(Ch(0)->bR2RcvOn, 0);
    EXPECT_TRUE(board->idt.at(0)->writes_to(0xCA).empty());
}

TEST_F(Ss1Fixture, ACommandForAChannelTheBoardDoesNotHaveIsConsumedWithoutEffect)
{
    Ss1Board(32, 30);
    Send(E_DLLCMD_SETTXCAS, 30, {0x5});
    Send(E_DLLCMD_SETTXCAS, 0xFFFF, {0x5});
    EXPECT_TRUE(board->idt.at(0)->writes_to(0xCA).empty());
    Send(E_DLLCMD_SETTXCAS, 29, {0x5});
    EXPECT_EQ(board->idt.at(0)->tx_cas(0, 31), 0x5);
}

} // namespace
} // namespace ss1_test
