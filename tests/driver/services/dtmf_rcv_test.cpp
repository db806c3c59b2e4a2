// DTMF receive from the detector's per-tick events and from the DSP5502
// status words, the digit injection command and the play and record stops
// a digit asks for.
#include "tone_fixture.h"

#include "services/DtmfRcv.h"
#include "services/IsrCore.h"

namespace tone_test
{
namespace
{

const UCHAR kEnableDtmf = 20, kDisableDtmf = 21, kSetDtmfDetectPara = 22, kInjectDtmf = 99;
const UCHAR kDigit = 4, kToneOn = 5, kToneOff = 6;

Message M(UCHAR code, char d, USHORT ch = 0)
{
    return Message{code, ch, {uint8_t(d)}};
}

class Dtmf : public ToneFixture
{
  protected:
    void SetUp() override { Hpi(); }
    // A detector tick: the index of the tone, or -1 for none.
    void Tick(int index, unsigned ch = 0)
    {
        if (index < 0)
            ISR_DtmfRcvHandler(Ch(ch), DTMF_EVENT_NO_TONE, 0);
        else
            ISR_DtmfRcvHandler(Ch(ch), DTMF_EVENT_TONE, USHORT(index));
    }
    void Ticks(std::initializer_list<int> indexes)
    {
        for (int i : indexes)
            Tick(i);
    }
    void Thresholds(UCHAR on, UCHAR off) { Send(kSetDtmfDetectPara, 0, {UCHAR(on | (off << 4))}); }
};

TEST_F(Dtmf, ADigitIsReportedOnAndOffThenStopsRecordAndPlay)
{
    Thresholds(2, 2);
    Tick(5);
    EXPECT_TRUE(Posted().empty());
    Tick(5);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '5')}));
    EXPECT_EQ(Ch(0)->ucDtmfState, 4);
    Tick(-1);
    EXPECT_TRUE(Posted().empty());
    Tick(-1);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOff, '5'), M(kDigit, '5')}));
    EXPECT_EQ(Stops(), (std::vector<std::string>{"rec ch0 5 64", "play ch0 16 53"}));
    EXPECT_EQ(Ch(0)->ucDtmfState, 1);
}

TEST_F(Dtmf, TheDigitIsTheIndexWithTheMostHits)
{
    struct Case
    {
        UCHAR on;
        std::vector<int> ticks;
        size_t reportedAt; // tick of SYS_DTMF_TONEON, 1-based
        char digit;
    };
    const Case cases[] = {
        {2, {1, 2, 1}, 3, '2'},
        {1, {1, 2}, 1, '2'},
        {3, {4, 8, 8, -1, 8}, 5, '7'}, // a tone-free tick in between only counts towards the off threshold
        {2, {12, 14, 14}, 3, '#'},
        {2, {13, 0x8000 | 13}, 2, '0'}, // bits above the index are not looked at
    };
    for (const Case& c : cases)
    {
        Thresholds(c.on, 2);
        size_t at = 0;
        for (size_t t = 0; t < c.ticks.size(); ++t)
        {
            Tick(c.ticks[t]);
            const MsgList m = Posted();
            if (!m.empty())
            {
                EXPECT_EQ(m, (MsgList{M(kToneOn, c.digit)})) << c.digit;
                at = t + 1;
            }
        }
        EXPECT_EQ(at, c.reportedAt) << c.digit;
        Ticks({-1, -1});
        EXPECT_EQ(Posted(), (MsgList{M(kToneOff, c.digit), M(kDigit, c.digit)}));
        (void)Stops();
    }
}

TEST_F(Dtmf, TheDurationCountsTheHitsAndTheOffTicks)
{
    Thresholds(3, 4);
    Ticks({9, 9, 9, 9, 9, 9, 9, -1, -1, -1, -1});
    EXPECT_EQ(Stops(), (std::vector<std::string>{"rec ch0 8 112", "play ch0 16 56"}))
        << "(3 + 4) x 16: hits stop counting once the digit is reported";
}

TEST_F(Dtmf, FourthColumnTonesAreNeverReported)
{
    Thresholds(2, 1);
    for (int index : {3, 7, 11, 15})
    {
        Ticks({index, index, index});
        EXPECT_EQ(Ch(0)->ucDtmfState, 2);
        Tick(-1);
        EXPECT_EQ(Ch(0)->ucDtmfState, 1);
    }
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(Stops().empty());
    Ticks({0, 0, -1});
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '1'), M(kToneOff, '1'), M(kDigit, '1')}));
}

TEST_F(Dtmf, AToneTickKeepsAReportedDigitOpen)
{
    Thresholds(1, 2);
    Ticks({6, -1, 6, -1});
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '6')}));
    Tick(-1);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOff, '6'), M(kDigit, '6')}));
}

TEST_F(Dtmf, AToneBelowTheOnThresholdIsForgotten)
{
    Thresholds(4, 2);
    Ticks({2, 2, -1, -1});
    EXPECT_EQ(Ch(0)->ucDtmfState, 1);
    Ticks({2, 2});
    EXPECT_TRUE(Posted().empty()) << "two hits again, not four";
}

TEST_F(Dtmf, DisableAndEnable)
{
    Thresholds(3, 2);
    Ticks({5, 5});
    Send(kDisableDtmf, 0);
    EXPECT_EQ(Ch(0)->ucDtmfState, 0);
    Ticks({5, 5, -1, -1});
    EXPECT_TRUE(Posted().empty()) << "off";
    EXPECT_EQ(Ch(0)->DtmfRcv.ucHits[5], 2) << "the counts stay until enabled";
    (void)HpiWritten();
    Send(kEnableDtmf, 0);
    EXPECT_EQ(HpiWritten(), (Writes{{182, 0}})) << "the DSP put in mode 1";
    EXPECT_EQ(Ch(0)->ucDtmfState, 1);
    Ticks({5, 5});
    EXPECT_TRUE(Posted().empty()) << "the partial counts are gone";
    Tick(5);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '5')}));
}

TEST_F(Dtmf, ThresholdsOfZeroBeforeTheFirstSetting)
{
    Tick(10);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '9')})) << "the first tone tick is a digit";
    for (int t = 0; t < 255; ++t)
        Tick(-1);
    EXPECT_TRUE(Posted().empty());
    Tick(-1);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOff, '9'), M(kDigit, '9')})) << "after 256 tone-free ticks";
}

TEST_F(Dtmf, EachChannelCountsItsOwnDigit)
{
    Thresholds(1, 1);
    Send(kSetDtmfDetectPara, 1, {0x11});
    Tick(1, 0);
    Tick(4, 1);
    Tick(-1, 1);
    Tick(-1, 0);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '2', 0), M(kToneOn, '4', 1), M(kToneOff, '4', 1),
                                 M(kDigit, '4', 1), M(kToneOff, '2', 0), M(kDigit, '2', 0)}));
}

// The host-port tick: the status word at 14384 changes every tick, and the
// detector word after it carries bit 15 and the tone's index in its low four
// bits (the bits between are not looked at).
TEST_F(Dtmf, TheHostPortTickReadsTheDetectorWord)
{
    pB->ucMaxPcm = 0;
    Send(kEnableDtmf, 0);
    Thresholds(1, 1);
    sim::dsp::Dsp& dsp = DspAtSel(0);
    const std::pair<uint16_t, uint16_t> ticks[] = {
        {2, 0x80F5}, {3, 0x8005}, {4, 0x0005}, {5, 0xFFFF}, {6, 0x7FFF}};
    MsgList digits;
    for (const auto& [status, detector] : ticks)
    {
        dsp.set_word(14384, status);
        dsp.set_word(14385, detector);
        pdx->dwIntCount += 1;
        HwIsr(pdx);
        for (const Message& m : Posted())
            if (m.code == kDigit || m.code == kToneOn || m.code == kToneOff)
                digits.push_back(m);
    }
    EXPECT_EQ(digits, (MsgList{M(kToneOn, '5'), M(kToneOff, '5'), M(kDigit, '5')}))
        << "index 15 is 'd': never";
    EXPECT_EQ(Ch(0)->ucDtmfState, 1);
}

// Injection.

TEST_F(Dtmf, InjectionPostsTheDigitAtOnce)
{
    struct Case
    {
        char digit;
        UCHAR source, recording;
        MsgList posted;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {'5', 0, 0, {M(kToneOn, '5'), M(kToneOff, '5'), M(kDigit, '5')}, {"play ch0 16 53"}},
        {'#', 0, 3, {M(kToneOn, '#'), M(kToneOff, '#'), M(kDigit, '#')}, {"rec ch0 # 0", "play ch0 16 35"}},
        {'b', 0, 3, {}, {}},
        {'d', 0, 0, {}, {}},
        {'5', 2, 3, {}, {}},
        {'7', 1, 0, {M(kToneOn, '7'), M(kToneOff, '7'), M(kDigit, '7')}, {"play ch0 16 55"}},
    };
    for (const Case& c : cases)
    {
        Ch(0)->ucDtmfSource = c.source;
        Ch(0)->ucRecState = c.recording;
        Send(kInjectDtmf, 0, {uint8_t(c.digit)});
        EXPECT_EQ(Posted(), c.posted) << c.digit << " source " << int(c.source);
        EXPECT_EQ(Stops(), c.stops) << c.digit << " source " << int(c.source);
    }
}

TEST_F(Dtmf, InjectionLeavesTheReceiverAlone)
{
    Thresholds(2, 1);
    Tick(8);
    Send(kInjectDtmf, 0, {'3'});
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '3'), M(kToneOff, '3'), M(kDigit, '3')}));
    Ticks({8, -1});
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '7'), M(kToneOff, '7'), M(kDigit, '7')}));
}

TEST_F(Dtmf, InjectionWithoutItsDigitIsRefused)
{
    Send(kInjectDtmf, 0);
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(Stops().empty());
}

// The DSP5502 detector words of the status queue.

class HdcDtmf : public ToneFixture
{
  protected:
    void SetUp() override { Hdc(); }
    // One detector step with the channel's DTMF status byte.
    void Step(UCHAR status)
    {
        Ch(0)->ucHdcDtmf = status;
        ISR_HdcDetectorStep(pB, Ch(0), FALSE);
    }
};

TEST_F(HdcDtmf, TheStatusByteGivesTheDigit)
{
    Send(kSetDtmfDetectPara, 0, {0x22});
    for (UCHAR s : {0x40 | 13, 0x40 | 0x20 | 13, 0x00, 0x0D})
        Step(s);
    EXPECT_EQ(Posted(), (MsgList{M(kToneOn, '0'), M(kToneOff, '0'), M(kDigit, '0')}));
    EXPECT_EQ(Stops(), (std::vector<std::string>{"rec ch0 0 64", "play ch0 16 48"}));
}

TEST_F(HdcDtmf, EnableSetsTheDspMode)
{
    Ch(0)->wHdcCmdWord = 0x0100;
    Send(kEnableDtmf, 0);
    EXPECT_EQ(HdcWritten(), (Writes{{0x96C8, 0x0101}}));
}

} // namespace
} // namespace tone_test
