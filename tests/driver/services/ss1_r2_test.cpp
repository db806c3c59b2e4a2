// R2 send and receive: the two senders with their tone words and durations,
// the receive state machine with its minimum times, and the receive-mode
// command, against the simulated DSPs.
#include "ss1_fixture.h"

#include "services/Ss1Cas.h"
#include "services/Ss1R2.h"

#include "kvdllcmd.h"
#include "kvsysmsg.h"

namespace ss1_test
{
namespace
{

using ch_test::Writes;

std::vector<uint8_t> SendR2Para(uint8_t forward, uint8_t signal, ULONG ticks)
{
    return {forward, signal, uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16), uint8_t(ticks >> 24)};
}

// Channel 0 of a host-port board (code 16): DSP slot 0, its tone command
// block at word 161, its mode word at 182.
class HpiR2 : public Ss1Fixture
{
  protected:
    void SetUp() override
    {
        Ss1Board(16, 30);
        MarkAll();
    }
    sim::dsp::Dsp& Dsp() { return *board->host_port_dsps.at(0); }
    // The R2 sender's tick, as the scans give it.
    std::vector<At> SenderTicks(ULONG first, ULONG last)
    {
        return Ticks(first, last, [&](ULONG) { Ss1SendR2Tick(Ch(0)); });
    }
};

struct ToneCase
{
    uint8_t forward;
    uint8_t signal;
    USHORT f1, f2;
};

class R2Tones : public HpiR2, public ::testing::WithParamInterface<ToneCase>
{
};

TEST_P(R2Tones, StartsTheTonePairOfTheSignal)
{
    const ToneCase& k = GetParam();
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(k.forward, k.signal, 10));
    EXPECT_EQ(Dsp().writes(), (Writes{{161, 0x3F3F}, {162, k.f1}, {163, k.f2}}));
    EXPECT_EQ(Ch(0)->Ss1.ucSendR2Step, 1);
    EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 1) << "the tone-on value is scheduled";
}

INSTANTIATE_TEST_SUITE_P(Signals, R2Tones,
                         ::testing::Values(ToneCase{1, 1, 1380, 1500}, ToneCase{1, 15, 1860, 1980},
                                           ToneCase{2, 10, 1740, 1860}, ToneCase{0, 1, 1140, 1020},
                                           ToneCase{0, 6, 900, 780}));

TEST_F(HpiR2, TheToneEndsAtTheTenthScanWithItsMessage)
{
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 3, 10));
    Dsp().mark();
    EXPECT_EQ(SenderTicks(101, 109), std::vector<At>{});
    EXPECT_EQ(SenderTicks(110, 112), (std::vector<At>{{110, Message{SYS_SS1_ENDOFSENDR2, 0, {}}}}));
    EXPECT_EQ(Dsp().writes(), (Writes{{161, 0}})) << "tone off";
    EXPECT_EQ(Ch(0)->Ss1.ucSendR2Step, 0);
    EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 2);
}

TEST_F(HpiR2, ASecondStartDuringTheToneChangesNothing)
{
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 3, 10));
    SenderTicks(101, 105);
    Dsp().mark();
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(0, 2, 100));
    EXPECT_EQ(Dsp().writes(), Writes{});
    EXPECT_EQ(SenderTicks(106, 110), (std::vector<At>{{110, Message{SYS_SS1_ENDOFSENDR2, 0, {}}}}));
}

TEST_F(HpiR2, AStopEndsTheToneWithoutAMessageAndDoesNothingWhenIdle)
{
    Send(E_DLLCMD_STOPSENDR2, 0);
    EXPECT_EQ(Dsp().writes(), Writes{});
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 3, 10));
    Dsp().mark();
    Send(E_DLLCMD_STOPSENDR2, 0);
    EXPECT_EQ(Dsp().writes(), (Writes{{161, 0}}));
    EXPECT_EQ(Ch(0)->Ss1.ucSendR2Step, 0);
    EXPECT_EQ(SenderTicks(101, 120), std::vector<At>{});
}

TEST_F(HpiR2, ASignalOutsideItsTableOrADurationOf0IsHandledSafely)
{
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 16, 10));
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(0, 7, 10));
    EXPECT_EQ(Dsp().writes(), Writes{});
    EXPECT_EQ(Ch(0)->Ss1.ucSendR2Step, 0);
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 1, 0));
    EXPECT_EQ(SenderTicks(101, 102), (std::vector<At>{{101, Message{SYS_SS1_ENDOFSENDR2, 0, {}}}}));
}

TEST_F(HpiR2, AnR2StartShorterThanItsParametersIsNotTaken)
{
    Send(E_DLLCMD_SENDR2, 0, {1, 3, 10, 0, 0});
    EXPECT_EQ(Ch(0)->Ss1.ucSendR2Step, 0);
}

TEST_F(Ss1Fixture, TheDsp5502SenderWritesTheToneBlockAndTheCommandWord)
{
    Ss1Board(32, 30);
    PCHANNEL c = Ch(0);
    c->ucVoxDspSel = 3;
    c->wHdcCmdAddr = 0x96C8;
    c->wHdcToneAddr = 0x96DC;
    board->dsp5502s[3]->mark();
    Send(E_DLLCMD_SENDR2, 0, SendR2Para(1, 2, 2));
    EXPECT_EQ(board->dsp5502s[3]->writes(),
              (Writes{{0x96DC, 1380}, {0x96DE, 1620}, {0x96E0, 0x3F3F}, {0x96C8, 0x0100}}));
    board->dsp5502s[3]->mark();
    Ticks(1, 2, [&](ULONG) { Ss1SendR2Tick(c); });
    EXPECT_EQ(board->dsp5502s[3]->writes(), (Writes{{0x96C8, 0x0000}}));
}

// --- The receive-mode command.

struct ModeCase
{
    const char* name;
    uint16_t code;
    uint8_t direction;
    uint8_t mode;
    Writes dsp; // what the mode write leaves in the channel's DSP
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RxMode : public Ss1Fixture, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(RxMode, SwitchesTheReceiverOnInItsModeAndOffAgain)
{
    const ModeCase& k = GetParam();
    Ss1Board(k.code, 30);
    PCHANNEL c = Ch(0);
    c->ucVoxDspSel = 3;
    c->wHdcCmdAddr = 0x96C8;
    c->ucDetectUsers = 0x02;
    c->Ss1.ucR2RcvState = 4;
    MarkAll();
    Send(DLLCMD_SETRXR2MODE, 0, {k.direction, 1});
    EXPECT_EQ(c->Ss1.ucRcvR2Mode, k.mode);
    EXPECT_EQ(c->Ss1.ucR2RcvState, 1);
    EXPECT_EQ(c->bR2RcvOn, 1);
    EXPECT_EQ(c->ucDetectUsers, 0x06);
    Writes got;
    for (auto& d : board->host_port_dsps)
        if (d)
            got.insert(got.end(), d->writes().begin(), d->writes().end());
    for (auto& d : board->dsp5502s)
        if (d)
            got.insert(got.end(), d->writes().begin(), d->writes().end());
    EXPECT_EQ(got, k.dsp);
    c->Ss1.ucR2RcvState = 3;
    Send(DLLCMD_SETRXR2MODE, 0, {k.direction, 0});
    EXPECT_EQ(c->bR2RcvOn, 0);
    EXPECT_EQ(c->ucDetectUsers, 0x02);
    EXPECT_EQ(c->Ss1.ucR2RcvState, 3) << "the receive state is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RxMode,
    ::testing::Values(ModeCase{"host port, forward: mode word 1", 16, 1, 2, {{182, 1}}},
                      ModeCase{"host port, backward: mode word 2", 16, 0, 3, {{182, 2}}},
                      ModeCase{"DSP5502, forward: command word mode 2", 32, 5, 2, {{0x96C8, 2}}},
                      ModeCase{"DSP5502, backward: command word mode 3", 32, 0, 3, {{0x96C8, 3}}}));

// --- The receiver.

struct RcvCase
{
    const char* name;
    uint16_t code;
    ULONG minTicks;
    std::vector<std::pair<ULONG, USHORT>> words; // tick, detector word from then on
    std::vector<std::pair<ULONG, Message>> want;
};

void PrintTo(const RcvCase& c, std::ostream* os)
{
    *os << c.name;
}

class Receiver : public Ss1Fixture, public ::testing::WithParamInterface<RcvCase>
{
};

Message Found(uint8_t signal)
{
    return Message{SYS_SS1_R2FOUND, 0, {signal}};
}
Message Off(ULONG ticks)
{
    return Message{SYS_SS1_R2OFF, 0, U32(ticks)};
}

TEST_P(Receiver, ReportsATonePairOnceItHasLastedTheMinimumTime)
{
    const RcvCase& k = GetParam();
    Ss1Board(k.code, 30);
    PCHANNEL c = Ch(0);
    c->Ss1.dwR2MinTicks = k.minTicks;
    c->Ss1.ucRcvR2Mode = 2;
    c->Ss1.ucR2RcvState = 1;
    EXPECT_EQ(Detect(95, 135, k.words, [&](USHORT w) { ISR_Ss1RcvR2Handler(c, w); }), k.want);
}

// Host-port board 16: a tone in bit 15; DSP5502 board 32: in bit 6.
INSTANTIATE_TEST_SUITE_P(
    Tones, Receiver,
    ::testing::Values(RcvCase{"minimum 5, tone 100 to 119",
                              16,
                              5,
                              {{100, 0x8003}, {120, 0}},
                              {{105, Found(3)}, {125, Off(25)}}},
                      RcvCase{"minimum 0: on the first tick, off on the first tick without it",
                              32,
                              0,
                              {{100, 0x0047}, {110, 0x0007}},
                              {{100, Found(7)}, {110, Off(10)}}},
                      RcvCase{"an index change while timing restarts the time",
                              16,
                              5,
                              {{100, 0x8003}, {103, 0x8005}, {120, 0}},
                              {{108, Found(5)}, {125, Off(22)}}},
                      RcvCase{"4 ticks with a minimum of 5", 16, 5, {{100, 0x8003}, {104, 0}}, {}},
                      RcvCase{"detector indexes 11 and 16 are signals 10 and 14",
                              32,
                              2,
                              {{100, 0x004B}, {110, 0}, {120, 0x0050}, {130, 0}},
                              {{102, Found(10)}, {112, Off(12)}, {122, Found(14)}, {132, Off(12)}}},
                      RcvCase{"a tone that returns while the end is timed is timed anew",
                              16,
                              5,
                              {{100, 0x8001}, {110, 0}, {112, 0x8002}, {125, 0}},
                              {{105, Found(1)}, {117, Found(2)}, {130, Off(18)}}},
                      RcvCase{"the other board's tone bit is no tone", 16, 0, {{100, 0x0043}}, {}},
                      RcvCase{"an index outside the signal map is no tone", 32, 0, {{100, 0x0054}}, {}}));

} // namespace
} // namespace ss1_test

namespace ss1_test
{
namespace
{

// Every receive scan gives the R2 sender its tick, whether or not the
// channel's line changed.
struct ScanCase
{
    const char* name;
    uint16_t code;
    bool t1;
    void (*scan)(PBOARD, PPCM);
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanTicksTheSender : public Ss1Fixture, public ::testing::WithParamInterface<ScanCase>
{
};

TEST_P(ScanTicksTheSender, EndsAToneOfTwoTicksAtTheSecondScan)
{
    const ScanCase& k = GetParam();
    Ss1Board(k.code, 30);
    pB->nCardType = k.t1 ? 1 : 0;
    if (k.t1)
        board->idt.at(0)->set_t1(true);
    PCHANNEL c = Ch(2);
    c->ucVoxDspSel = 3;
    c->wHdcCmdAddr = 0x96C8;
    c->wHdcToneAddr = 0x96DC;
    k.scan(pB, Span()); // the first scans report the lines
    k.scan(pB, Span());
    Posted();
    Send(E_DLLCMD_SENDR2, 2, SendR2Para(1, 1, 2));
    const std::vector<At> got = Ticks(1, 3, [&](ULONG) { k.scan(pB, Span()); });
    EXPECT_EQ(got, (std::vector<At>{{2, Message{SYS_SS1_ENDOFSENDR2, 2, {}}}}));
}

INSTANTIATE_TEST_SUITE_P(Scans, ScanTicksTheSender,
                         ::testing::Values(ScanCase{"MT9075", 16, false, ISR_Ss1ScanCasTs16},
                                           ScanCase{"IDT82P2288 E1", 32, false, ISR_Ss1ScanCasAbcd},
                                           ScanCase{"IDT82P2288 T1", 32, true, ISR_Ss1ScanCasCosi},
                                           ScanCase{"XRT86VL30", 325, false, ISR_Ss1ScanCasVL30}));

} // namespace
} // namespace ss1_test
