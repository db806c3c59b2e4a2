// The schedule of the board tick: which routine runs at which tick, per
// family, and the messages of the tail.
#include "isr_fixture.h"

#include "kvsysmsg.h"

namespace isr_test
{
namespace
{

using Calls = std::vector<std::string>;
using IsrSchedule = IsrBoard;
using IsrStatus = IsrBoard;
using IsrTail = IsrBoard;

struct TickCase
{
    ULONG n;
    Calls calls;
};

// A digital HPI board with one SS7 span: channel 0 receives FSK with the
// event poll on and one detect user, channel 1 is a fax channel.
TEST_F(IsrSchedule, DigitalBoardRunsEachPeriodicStepOnItsTicks)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 0, {7});
    b.Init();
    b.Idle();
    PCHANNEL c0 = b.Ch(0);
    c0->ucFskState = 1;
    c0->ucDetectUsers = 1;
    c0->wLastStatus = 0;
    b.pB->bFskEventPoll = 1;
    b.Ch(1)->ucChType = 11;
    b.pB->pPcm[0].nTs16AsCircuit = 0;
    const Calls fax = {"FaxTransmit ch1", "FaxReceive ch1"};
    const TickCase cases[] = {
        {1, {"ReadChStatusWord ch0", "FaxTransmit ch1", "FaxReceive ch1", "SS7Link span0"}},
        {2,
         {"ReadChStatusWord ch0", "ReadChEvent ch0 0", "FaxTransmit ch1", "FaxReceive ch1", "SS7Link span0"}},
        {3, {"ReadChStatusWord ch0", "FaxTransmit ch1", "FaxReceive ch1", "SS7Link span0"}},
        {4,
         {"FskRcvTick ch0", "ReadChStatusWord ch0", "ReadChEvent ch0 0", "FaxTransmit ch1", "FaxReceive ch1",
          "SS7Link span0"}},
        {8,
         {"FskRcvTick ch0", "ReadChStatusWord ch0", "ReadChEvent ch0 0", "FaxTransmit ch1", "FaxReceive ch1",
          "PollChDspWord ch1", "PcmStatus9075 span0", "SS7Link span0"}},
        {128,
         {"FskRcvTick ch0", "ReadChStatusWord ch0", "ReadChEvent ch0 0", "FaxTransmit ch1", "FaxReceive ch1",
          "PollChDspWord ch1", "PcmStatus9075 span0", "SS7Link span0"}},
    };
    for (const TickCase& c : cases)
        EXPECT_EQ(b.Tick(c.n), c.calls) << "tick " << c.n;
}

// The E&M receive poll: every span, every tick, on a board of class 4 whose
// ring mode is 1.
TEST_F(IsrSchedule, EmPollRunsOnClass4BoardsInRingMode1)
{
    IsrBoard& b = *this;
    b.TakeSpans(16, 2, 0, {1, 1}, 60);
    b.Init();
    b.Idle();
    const auto em = [&b](ULONG n)
    {
        Calls out;
        for (const std::string& c : b.Tick(n))
            if (c.rfind("EmPollCas", 0) == 0)
                out.push_back(c);
        return out;
    };
    b.pB->ucBoardCaps = UCHAR((b.pB->ucBoardCaps & 0xF0) | 4);
    EXPECT_EQ(em(3), Calls{}) << "ring mode 0";
    b.pB->ucRingMode = 1;
    EXPECT_EQ(em(3), (Calls{"EmPollCas span0", "EmPollCas span1"}));
    EXPECT_EQ(em(4), (Calls{"EmPollCas span0", "EmPollCas span1"}));
    b.pB->ucBoardCaps = UCHAR((b.pB->ucBoardCaps & 0xF0) | 1);
    EXPECT_EQ(em(5), Calls{}) << "class 1";
}

TEST_F(IsrSchedule, IdleDigitalBoardReadsNoChannelWord)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 0, {2});
    b.Init();
    b.Idle();
    EXPECT_EQ(b.Tick(5), (Calls{"ISDNLink span0"}));
    EXPECT_EQ(b.Tick(16), (Calls{"PcmStatus9075 span0", "ISDNPollLinkUp span0", "ISDNLink span0"}));
}

TEST_F(IsrSchedule, MonitoringSpansTakeTheSpyRoutines)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 1, {1});
    b.Init();
    b.Idle();
    EXPECT_EQ(b.Tick(3), (Calls{"Ss1SpyScanCas span0"}));
}

// A play requested in tick k: state 5 in k, the control word in k + 1 and the
// play handler from k + 2; the start's deferred control word is written in
// the tail of k + 1.
VOID OpsPlay(PCHANNEL p, USHORT e, UCHAR)
{
    g_calls.push_back(Ch("OpsPlay", p, Args(e, 0)));
}

TEST_F(IsrSchedule, PlayStartTakesTwoTicks)
{
    struct Case
    {
        ULONG keep;
        UCHAR format;
        UCHAR state;
    };
    const Case cases[] = {{0, 1, 1}, {1, 6, 2}, {1, 7, 2}, {1, 1, 3}};
    for (const Case& c : cases)
    {
        IsrBoard& b = *this;
        b.TakeSpans(274, 1, 0, {7});
        b.Init();
        b.Idle();
        b.pB->ops.PlayHandler = OpsPlay;
        PCHANNEL p = b.Ch(0);
        p->ucPlayState = 6;
        p->bKeepPlaying = c.keep;
        p->Play.ucFormat = c.format;
        EXPECT_EQ(b.ChTick(9), Calls{});
        EXPECT_EQ(p->ucPlayState, 5);
        EXPECT_EQ(b.ChTick(10), (Calls{"WriteChCtrlWord ch0", "WriteChDeferredCtrl ch0 0,0"}));
        EXPECT_EQ(p->ucPlayState, c.state);
        EXPECT_EQ(p->bKeepPlaying, 0u);
        EXPECT_EQ(b.ChTick(11), (Calls{"OpsPlay ch0 0,0"}));
    }
}

TEST_F(IsrSchedule, RecordCountdownWritesTheControlWordThenReads)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 0, {7});
    b.Init();
    b.Idle();
    b.Ch(2)->ucRecState = 3;
    EXPECT_EQ(b.ChTick(1), Calls{});
    EXPECT_EQ(b.ChTick(2), (Calls{"WriteChCtrlWord ch2"}));
    EXPECT_EQ(b.ChTick(3), (Calls{"ReadRecData ch2"}));
    EXPECT_EQ(b.ChTick(4), (Calls{"ReadRecData ch2"}));
}

TEST_F(IsrSchedule, DeferredControlWordByItsCount)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 0, {7});
    b.Init();
    b.Idle();
    b.Ch(0)->dwDeferCount = 1;
    b.Ch(0)->ucDeferCtrlPending = 7;
    b.Ch(1)->dwDeferCount = 2;
    b.Ch(1)->ucDeferCtrlPending = 9;
    EXPECT_EQ(b.ChTick(1), (Calls{"WriteChDeferredCtrl ch0 7,0"}));
    EXPECT_EQ(b.ChTick(2), (Calls{"WriteChDeferredCtrl ch1 9,0"}));
    EXPECT_EQ(b.ChTick(3), Calls{});
}

// The status consumers of a changed status word on a digital channel.
TEST_F(IsrStatus, ConsumersOfAChangedStatusWord)
{
    struct Case
    {
        const char* what;
        UCHAR ta, gate, dtmf, mode, biCfg;
        ULONG minLevel, level;
        USHORT detector;
        Calls calls;
    };
    const Case cases[] = {
        {"tone analysis with the energy",
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         0x55,
         {"ReadChStatusWord ch0", "ReadChStatus ch0", "GetTAPara ch0 85,0"}},
        {"tone analysis without the gate",
         1,
         1,
         0,
         0,
         0,
         0,
         0,
         0x55,
         {"ReadChStatusWord ch0", "GetTAPara ch0 0,0"}},
        {"level read for the DTMF gate", 0, 0, 0, 0, 0, 5, 0, 0, {"ReadChStatusWord ch0", "ReadChLevel ch0"}},
        {"digit",
         0,
         0,
         1,
         0,
         0,
         0,
         0,
         0x8003,
         {"ReadChStatusWord ch0", "ReadChStatus ch0", "DtmfRcv ch0 13,32771"}},
        {"digit below the level",
         0,
         0,
         1,
         0,
         0,
         100,
         100,
         0x8003,
         {"ReadChStatusWord ch0", "ReadChLevel ch0", "ReadChStatus ch0"}},
        {"digit above the level",
         0,
         0,
         1,
         0,
         0,
         100,
         101,
         0x8003,
         {"ReadChStatusWord ch0", "ReadChLevel ch0", "ReadChStatus ch0", "DtmfRcv ch0 13,32771"}},
        {"no digit",
         0,
         0,
         1,
         0,
         0,
         0,
         0,
         0x0003,
         {"ReadChStatusWord ch0", "ReadChStatus ch0", "DtmfRcv ch0 14,3"}},
        {"barge-in with energy and noise",
         0,
         0,
         0,
         2,
         0,
         0,
         0,
         0x7F,
         {"ReadChStatusWord ch0", "ReadChEvent ch0 1", "ReadChStatus ch0", "BIClass1 ch0 22,11"}},
        {"barge-in gated out",
         0,
         0,
         0,
         2,
         0,
         0,
         0,
         0x80,
         {"ReadChStatusWord ch0", "ReadChEvent ch0 1", "ReadChStatus ch0"}},
        {"barge-in on energy reports",
         0,
         0,
         0,
         2,
         1,
         0,
         0,
         0x10,
         {"ReadChStatusWord ch0", "ReadChEvent ch0 1", "ReadChStatus ch0", "BIClass1 ch0 11,0"}},
        {"record gain mode", 0, 0, 0, 1, 0, 0, 0, 0, {"ReadChStatusWord ch0", "ReadChEvent ch0 0"}},
    };
    for (const Case& c : cases)
    {
        IsrBoard& b = *this;
        b.TakeSpans(274, 1, 0, {7});
        b.Init();
        b.Idle();
        PCHANNEL p = b.Ch(0);
        p->ucDetectUsers = 1;
        p->wLastStatus = 0;
        p->bTaEnable = c.ta;
        p->bNoEnergyGate = c.gate;
        p->ucDtmfState = c.dtmf;
        p->ucDetectMode = c.mode;
        p->ucBIEnableCfg = c.biCfg;
        p->dwLevel = c.level;
        b.pB->dwDtmfMinLevel = c.minLevel;
        g_statusWord = 1;
        g_detectorWord = c.detector;
        g_eventFirst = 11;
        g_eventSecond = 22;
        EXPECT_EQ(b.ChTick(1), c.calls) << c.what;
        // An unchanged word is not processed again.
        if (c.biCfg == 0)
        {
            EXPECT_EQ(b.ChTick(3), (Calls{"ReadChStatusWord ch0"})) << c.what;
        }
    }
}

TEST_F(IsrTail, TickMessageCarriesTheCountLittleEndian)
{
    IsrBoard& b = *this;
    b.TakeSpans(274, 1, 0, {7});
    b.Init();
    b.Idle();
    (void)b.Messages();
    b.Tick(0x01020304);
    EXPECT_EQ(b.Messages(), (std::vector<std::vector<uint32_t>>{{SYS_TICK, 0, 4, 3, 2, 1}}));
}

TEST_F(IsrSchedule, ShvBoardPostsOnlyTheTick)
{
    IsrBoard& b = *this;
    b.TakeSpans(282, 0, 0, {}, 4);
    b.Init();
    (void)b.Messages();
    EXPECT_EQ(b.Tick(8), Calls{});
    EXPECT_EQ(b.Messages(), (std::vector<std::vector<uint32_t>>{{SYS_TICK, 0, 8, 0, 0, 0}}));
}

TEST_F(IsrSchedule, RecordingBoardsHaveTheirOwnTick)
{
    IsrBoard& b = *this;
    b.TakeTb(400, 4);
    b.Init();
    EXPECT_EQ(b.Tick(8), (Calls{"HwIsrCard400"}));
}

// The channel pass of the recorders: a tone being sent and a user tone are
// timed every tick, an FSK receive is served every fourth tick, and a
// deferred control word reaches the DSP when its count runs out.
TEST_F(IsrSchedule, RecordersServeTonesFskReceiveAndDeferredWords)
{
    IsrBoard& b = *this;
    b.TakeTb(401, 4);
    b.Init();
    b.Idle();
    b.Ch(0)->ucToneSendState = 2;
    b.Ch(1)->ucFskState = 1;
    b.Ch(2)->UserTone.ucUserToneState = 1;
    b.Ch(3)->dwDeferCount = 2;
    b.Ch(3)->ucDeferCtrlPending = 5;
    const TickCase cases[] = {
        {1, {"ToneSend ch0 0,0", "UserTone ch2 0,0"}},
        {2, {"ToneSend ch0 0,0", "UserTone ch2 0,0", "WriteChDeferredCtrl ch3 5,0"}},
        {3, {"ToneSend ch0 0,0", "UserTone ch2 0,0"}},
        {4, {"ToneSend ch0 0,0", "FskRcvTick ch1", "UserTone ch2 0,0"}},
    };
    for (const TickCase& c : cases)
    {
        g_calls.clear();
        b.pB->dwIntCount = c.n;
        ISR_RecorderChannelPass(b.pB);
        Calls served;
        for (const std::string& call : g_calls)
            if (call.rfind("ReadChStatusWord", 0) != 0)
                served.push_back(call);
        EXPECT_EQ(served, c.calls) << "tick " << c.n;
    }
}

TEST_F(IsrSchedule, Code284PassKicksTheIpStreams)
{
    IsrBoard& b = *this;
    b.Take284(4);
    b.Init();
    b.Idle();
    PCHANNEL p = b.Ch(1);
    p->IpStream[0].ucState = 4;
    p->IpStream[1].ucState = 5;
    const Calls reads = {"ReadChStatusWord ch0", "ReadChStatusWord ch1", "ReadChStatusWord ch2",
                         "ReadChStatusWord ch3"};
    EXPECT_EQ(b.Tick(1), reads);
    Calls second = {"ReadChStatusWord ch0", "IPHandler ch1 0,1",    "IPWriteDwnCtrl ch1",
                    "ReadChStatusWord ch1", "ReadChStatusWord ch2", "ReadChStatusWord ch3"};
    EXPECT_EQ(b.Tick(2), second);
    Calls third = {"ReadChStatusWord ch0", "IPHandler ch1 0,1",    "IPHandler ch1 0,0",
                   "ReadChStatusWord ch1", "ReadChStatusWord ch2", "ReadChStatusWord ch3"};
    EXPECT_EQ(b.Tick(3), third);
}

TEST_F(IsrSchedule, Code284ProcessesAndClearsAFlaggedStatusWord)
{
    IsrBoard& b = *this;
    b.Take284(1);
    b.Init();
    b.Idle();
    PCHANNEL p = b.Ch(0);
    p->ucDtmfState = 1;
    p->ucIpDtmfMode = 1;
    p->ucDetectMode = 2;
    g_statusWord = 0x8001;
    g_detectorWord = 0x10;
    g_eventSecond = 5;
    EXPECT_EQ(b.Tick(3), (Calls{"ReadChStatusWord ch0", "ReadChEvent ch0 1", "ReadChStatus ch0",
                                "BIPcm ch0 5,0", "ClearChStatusWord ch0"}));
}

// Class 8: the flash ends at the first tick more than its length after its
// start, once.
TEST_F(IsrTail, FlashEndsOnceAfterItsTicks)
{
    IsrBoard& b = *this;
    b.TakeTb(320, 4);
    b.Init();
    b.Idle();
    PCHANNEL p = b.Ch(2);
    p->ucFlashState = 2;
    p->dwFlashStart = 100;
    p->wFlashTicks = 10;
    b.pB->wLineRelayMask = 0;
    (void)b.Messages();
    for (ULONG n = 101; n <= 110; ++n)
        b.Tick(n);
    EXPECT_EQ(p->ucFlashState, 2);
    (void)b.Messages();
    b.bus.writes.clear();
    b.Tick(111);
    EXPECT_EQ(p->ucFlashState, 1);
    EXPECT_EQ(b.Messages(),
              (std::vector<std::vector<uint32_t>>{{SYS_FLASH_END, 2}, {SYS_TICK, 0, 111, 0, 0, 0}}));
    bool relay = false;
    for (const auto& w : b.bus.writes)
        relay = relay || (w.phys == bringup_test::kBar2Phys + 2 && w.width == 2 && w.value == 0x0004);
    EXPECT_TRUE(relay);
    b.Tick(112);
    EXPECT_EQ(b.Messages(), (std::vector<std::vector<uint32_t>>{{SYS_TICK, 0, 112, 0, 0, 0}}));
}

// The 16E1 span pass skips the signalling timeslot even when it has a
// channel, and a timeslot whose channel the board does not have.
TEST_F(IsrSchedule, SpanPassSkipsTheSignallingTimeslot)
{
    IsrBoard& b = *this;
    PPCM s = b.HdcSpan(7);
    s->wTsToCh[1] = 0;
    s->wTsToCh[16] = 1;
    s->wTsToCh[17] = 60000;
    s->nSs7SignalingTS = 16;
    b.Ch(0)->ucToneSendState = 1;
    b.Ch(1)->ucToneSendState = 1;
    EXPECT_EQ(b.Tick(1), (Calls{"HDCToneSend ch0 0,0", "HDCSS7Link"}));
    EXPECT_EQ(b.Tick(8), (Calls{"HDCToneSend ch0 0,0", "HDCSS7Link", "PcmStatusDS21Q50 span0"}));
}

TEST_F(IsrSchedule, SpanPassDetectorStepOnEvenTicks)
{
    IsrBoard& b = *this;
    PPCM s = b.HdcSpan(2);
    s->wTsToCh[3] = 0;
    PCHANNEL p = b.Ch(0);
    p->ucDtmfState = 1;
    p->ucDetectMode = 2;
    p->ucHdcDtmf = 0x45;
    p->wHdcEvent[0] = 2;
    p->wHdcEvent[1] = 1;
    EXPECT_EQ(b.Tick(1), (Calls{"ISDNLink span0", "HDCSS7Link"}));
    EXPECT_EQ(b.Tick(2),
              (Calls{"DtmfRcv ch0 13,69", "HDCPostChEvent ch0 2,1", "ISDNLink span0", "HDCSS7Link"}));
    p->ucHdcDtmf = 0x05;
    EXPECT_EQ(b.Tick(4), (Calls{"DtmfRcv ch0 14,5", "HDCPostChEvent ch0 2,1", "BIClass1 ch0 131072,65536",
                                "ISDNLink span0", "HDCSS7Link"}));
    EXPECT_EQ(p->dwEnergy, 0x20000u);
}

} // namespace
} // namespace isr_test
