// Tone send through the command ring on a host-port and a DSP5502 channel:
// the tone words the DSP is given, the tick on which the tone goes off and
// the end message, and the stop by the mixer.
#include "tone_fixture.h"

#include "services/BusLinkCmds.h"
#include "services/ToneSend.h"

namespace tone_test
{
namespace
{

const UCHAR kSetSendTonePara = 17, kSendTone = 18, kSetSendToneTime = 19;
const UCHAR kSendToneEnd = 3, kSendToneStop = 39, kBargeIn = 10;

class ToneSend : public ToneFixture
{
  protected:
    // One tick of the channel's tone-send service, as the tick core runs it.
    void Tick(unsigned ch = 0)
    {
        pB->dwIntCount += 1;
        if (Ch(ch)->ucToneSendState != 0)
            (hdc ? ISR_HDCToneSendHandler : ISR_ToneSendHandler)(Ch(ch), 0, 0);
    }
};

struct StartCase
{
    const char* name;
    bool hdc;
    UCHAR index;
    Writes on;
    Writes off;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToneWords : public ToneSend, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(ToneWords, TheTableEntryGoesToTheDspAndOffAfterTheOnTime)
{
    const StartCase& c = GetParam();
    Boot(c.hdc);
    Send(kSetSendToneTime, 0, Words({100, 50}));
    EXPECT_EQ(Ch(0)->ToneSend.wToneOnTicks, 12);
    EXPECT_EQ(Ch(0)->ToneSend.wToneOffTicks, 6);
    pB->dwIntCount = 1000;
    Send(kSendTone, 0, {c.index});
    EXPECT_EQ(Written(), c.on);
    EXPECT_EQ(Ch(0)->ucToneSendState, 1);
    for (unsigned t = 1; t < 12; ++t)
        Tick();
    EXPECT_TRUE(Written().empty()) << "still on after 11 ticks";
    Tick();
    EXPECT_EQ(Written(), c.off) << "off at the 12th tick";
    EXPECT_EQ(Ch(0)->ucToneSendState, 2);
    for (unsigned t = 1; t < 6; ++t)
        Tick();
    EXPECT_TRUE(Posted().empty());
    Tick();
    EXPECT_EQ(Posted(), (MsgList{{kSendToneEnd, 0, {}}})) << "end 6 ticks after the tone";
    EXPECT_EQ(Ch(0)->ucToneSendState, 0);
    EXPECT_TRUE(Written().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToneWords,
    ::testing::Values(StartCase{"HostPortC", false, 12, {{161, 35190}, {162, 852}, {163, 1633}}, {{161, 0}}},
                      StartCase{
                          "HostPortStar", false, 14, {{161, 35190}, {162, 941}, {163, 1209}}, {{161, 0}}},
                      StartCase{"Dsp5502C",
                                true,
                                12,
                                {{0x96DC, 852}, {0x96DE, 1633}, {0x96E0, 0x3F3F}, {0x96C8, 0x0100}},
                                {{0x96C8, 0x0000}}},
                      StartCase{"Dsp5502Zero",
                                true,
                                0,
                                {{0x96DC, 941}, {0x96DE, 1336}, {0x96E0, 0x3F3F}, {0x96C8, 0x0100}},
                                {{0x96C8, 0x0000}}}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST_F(ToneSend, TheToneParameterCommandSetsTheFirstHostPortWord)
{
    Boot(false);
    Send(kSetSendTonePara, 0, Words({0x1234}));
    Send(kSendTone, 0, {1});
    EXPECT_EQ(Written(), (Writes{{161, 0x1234}, {162, 697}, {163, 1209}}));
}

TEST_F(ToneSend, PeriodsInTicksWhateverTheCountDoes)
{
    struct Case
    {
        uint16_t onMs, offMs;
        ULONG start;
        unsigned offTick, endTick;
    };
    const Case cases[] = {
        {100, 50, 0, 12, 18},
        {7, 7, 5, 1, 2},                // below 8 ms: the first tick after the period began
        {100, 50, 0xFFFFFFF8u, 12, 18}, // the count wraps during the on period
        {16, 800, 0xFFFFFF00u, 2, 102},
    };
    Boot(false);
    for (const Case& c : cases)
    {
        Send(kSetSendToneTime, 0, Words({c.onMs, c.offMs}));
        pB->dwIntCount = c.start;
        Send(kSendTone, 0, {5});
        (void)Written();
        unsigned off = 0, end = 0;
        for (unsigned t = 1; t <= 200 && end == 0; ++t)
        {
            Tick();
            if (off == 0 && !Written().empty())
                off = t;
            if (!Posted().empty())
                end = t;
        }
        EXPECT_EQ(off, c.offTick) << c.onMs << "/" << c.offMs << " from " << c.start;
        EXPECT_EQ(end, c.endTick) << c.onMs << "/" << c.offMs << " from " << c.start;
        ASSERT_EQ(Ch(0)->ucToneSendState, 0);
    }
}

class BothKinds : public ToneSend, public ::testing::WithParamInterface<bool>
{
};

TEST_P(BothKinds, AStartDuringATonePassesUnseen)
{
    Boot(GetParam());
    Send(kSendTone, 0, {3});
    (void)Written();
    Send(kSendTone, 0, {4});
    EXPECT_TRUE(Written().empty());
    Tick(); // on time 0
    (void)Written();
    Send(kSendTone, 0, {4}); // in the off period
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Ch(0)->ucToneSendState, 2);
    EXPECT_TRUE(Posted().empty());
}

TEST_P(BothKinds, AnIndexPastTheTableStartsNothing)
{
    Boot(GetParam());
    Send(kSendTone, 0, {16});
    (GetParam() ? ISR_HDCToneSendHandler : ISR_ToneSendHandler)(Ch(0), 10, 200);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Ch(0)->ucToneSendState, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BothKinds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i)
                         { return std::string(i.param ? "Dsp5502" : "HostPort"); });

TEST_F(ToneSend, HostPortDeferredActionsFollowThePlay)
{
    Boot(false);
    for (UCHAR play : {0, 1})
    {
        Ch(0)->ucPlayState = play;
        Send(kSendTone, 0, {7});
        EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 1) << "tone on";
        EXPECT_EQ(Ch(0)->dwDeferCount, 1u);
        Ch(0)->dwDeferCount = 0;
        Tick();
        Tick();
        EXPECT_EQ(Ch(0)->ucToneSendState, 0);
        EXPECT_EQ(Ch(0)->ucDeferCtrlPending, play ? 0 : 2) << "play state " << int(play);
        Ch(0)->dwDeferCount = 0;
    }
}

TEST_F(ToneSend, Dsp5502ChannelsHaveNoDeferredActions)
{
    Boot(true);
    Ch(0)->wDeferCtrlAddr = 183;
    Send(kSendTone, 0, {7});
    Tick();
    Tick();
    EXPECT_EQ(Ch(0)->dwDeferCount, 0u);
}

TEST_F(ToneSend, BargeInDetectionPausesOnlyFromTheOffPeriod)
{
    Boot(false);
    Ch(0)->ucOpBIEnable = 1;
    UpdateDetectMode(Ch(0));
    ASSERT_EQ(Ch(0)->ucDetectMode, 2);
    Ch(0)->ToneSend.wToneOnTicks = 2;
    Ch(0)->ToneSend.wToneOffTicks = 2;
    Send(kSendTone, 0, {9});
    EXPECT_EQ(Ch(0)->ucDetectMode, 2) << "the start does not recompute the mode";
    Tick();
    Tick();
    EXPECT_EQ(Ch(0)->ucDetectMode, 0) << "off period";
    Tick();
    Tick();
    EXPECT_EQ(Ch(0)->ucDetectMode, 2) << "idle again";
}

TEST_F(ToneSend, AStartEndsABargeIn)
{
    Boot(true);
    Ch(0)->BiCtrl.bIsBargeIn = 1;
    Ch(0)->BiCtrl.wHits = 40;
    Send(kSendTone, 0, {2});
    EXPECT_EQ(Posted(), (MsgList{{kBargeIn, 0, {0}}}));
    EXPECT_EQ(Ch(0)->BiCtrl.bIsBargeIn, 0);
    EXPECT_EQ(Ch(0)->BiCtrl.wHits, 0);
    EXPECT_EQ(Logged("BIHandler 2: p->bIsBargeIn = 1\n"), 1u);
}

TEST_F(ToneSend, TheMixerStopsAHostPortTone)
{
    struct Case
    {
        unsigned ticks; // into the tone: on 2 ticks, off 4
        Writes written;
    };
    const Case cases[] = {{0, {{161, 0}}}, {2, {}}};
    Boot(false);
    for (const Case& c : cases)
    {
        Ch(0)->ToneSend.wToneOnTicks = 2;
        Ch(0)->ToneSend.wToneOffTicks = 4;
        Send(kSendTone, 0, {9});
        for (unsigned t = 0; t < c.ticks; ++t)
            Tick();
        (void)Written();
        Ch(0)->ucMixPlayCfg = 1;
        Ch(0)->ucDeferCtrl = 1;
        MixPlayInterlock(Ch(0), &g_MixStopServices);
        EXPECT_EQ(Written(), c.written) << c.ticks;
        EXPECT_EQ(Posted(), (MsgList{{kSendToneStop, 0, {}}}));
        EXPECT_EQ(Ch(0)->ucToneSendState, 0);
    }
}

TEST_F(ToneSend, Dsp5502IgnoresTheStop)
{
    Boot(true);
    Send(kSendTone, 0, {9});
    (void)Written();
    ISR_HDCToneSendHandler(Ch(0), TONE_SEND_EVENT_STOP, 255);
    EXPECT_EQ(Ch(0)->ucToneSendState, 1);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Posted().empty());
}

} // namespace
} // namespace tone_test
