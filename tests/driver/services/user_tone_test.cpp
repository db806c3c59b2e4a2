// User tones and the tone-analysis settings through the command ring: the
// cadence on the DSP, the stops, the mixer's end message, the tone-analysis
// words of both DSP kinds and the boards that take none of it.
#include "tone_fixture.h"

#include "services/UserTone.h"

namespace tone_test
{
namespace
{

const UCHAR kStartUserTone = 7, kStopUserTone = 8, kSetTAParamA = 9, kSetTAParamB = 10, kEnableTAReport = 11,
            kDisableTAReport = 12;
const UCHAR kUserToneEnd = 38;

class UserTone : public ToneFixture
{
  protected:
    void Tick(unsigned ch = 0)
    {
        pB->dwIntCount += 1;
        if (Ch(ch)->UserTone.ucUserToneState != 0)
            (hdc ? ISR_HDCUserToneHandler : ISR_UserToneHandler)(Ch(ch), 0, 0);
    }
    // Tone 5 at level 0x100, tone 9 at level 0x200 (high words that the
    // command does not use), on and off ticks.
    void Start(uint32_t on, uint32_t off)
    {
        Send(kStartUserTone, 0, Dwords({0xAAAA0005, 0x100, 0x55550009, 0x200, on, off}));
    }
};

struct Kind
{
    const char* name;
    bool hdc;
    Writes on, off;
};

void PrintTo(const Kind& k, std::ostream* os)
{
    *os << k.name;
}

// Command word 0 of the DSP5502 channel holds mode 2 before the tone.
const Kind kKinds[] = {
    {"HostPort", false, {{161, 0x0905}, {162, 0x100}, {163, 0x200}}, {{161, 0}}},
    {"Dsp5502",
     true,
     {{0x96DC, 0x100}, {0x96DE, 0x200}, {0x96E0, 0x0905}, {0x96C8, 0x0102}},
     {{0x96C8, 0x0002}}},
};

class Cadence : public UserTone, public ::testing::WithParamInterface<Kind>
{
  protected:
    void SetUp() override
    {
        Boot(GetParam().hdc);
        Ch(0)->wHdcCmdWord = 0x0002;
    }
    // The ticks of the next n on which the tone went off and on.
    void Run(unsigned n, std::vector<unsigned>* offAt, std::vector<unsigned>* onAt)
    {
        for (unsigned t = 1; t <= n; ++t)
        {
            Tick();
            const Writes w = Written();
            if (w == GetParam().off)
                offAt->push_back(t);
            else if (w == GetParam().on)
                onAt->push_back(t);
            else
                EXPECT_TRUE(w.empty()) << "tick " << t;
        }
    }
};

TEST_P(Cadence, RepeatsOnThreeOffTwo)
{
    Start(3, 2);
    EXPECT_EQ(Written(), GetParam().on);
    std::vector<unsigned> offAt, onAt;
    Run(10, &offAt, &onAt);
    EXPECT_EQ(offAt, (std::vector<unsigned>{3, 8}));
    EXPECT_EQ(onAt, (std::vector<unsigned>{5, 10}));
    EXPECT_TRUE(Posted().empty());
}

TEST_P(Cadence, ZeroTimesActAsOneTick)
{
    Start(0, 0);
    (void)Written();
    std::vector<unsigned> offAt, onAt;
    Run(4, &offAt, &onAt);
    EXPECT_EQ(offAt, (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(onAt, (std::vector<unsigned>{2, 4}));
}

TEST_P(Cadence, AStopInTheOffPeriodWritesNothing)
{
    Start(1, 5);
    Tick();
    (void)Written();
    Send(kStopUserTone, 0);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Ch(0)->UserTone.ucUserToneState, 0);
    EXPECT_EQ(Ch(0)->UserTone.dwTicks, 0u);
    EXPECT_TRUE(Posted().empty());
}

TEST_P(Cadence, AStopDuringTheToneSwitchesItOffWithoutAMessage)
{
    Start(5, 5);
    (void)Written();
    Tick();
    Send(kStopUserTone, 0);
    EXPECT_EQ(Written(), GetParam().off);
    EXPECT_EQ(Ch(0)->UserTone.ucUserToneState, 0);
    EXPECT_TRUE(Posted().empty());
    Send(kStopUserTone, 0);
    EXPECT_TRUE(Written().empty()) << "idle: nothing";
}

TEST_P(Cadence, AStartDuringTheCadenceIsDropped)
{
    Start(1, 1);
    Tick();
    (void)Written();
    Send(kStartUserTone, 0, Dwords({1, 2, 3, 4, 50, 50}));
    EXPECT_TRUE(Written().empty());
    Tick();
    EXPECT_EQ(Written(), GetParam().on) << "the cadence keeps its tone";
    EXPECT_EQ(Ch(0)->UserTone.dwOnTicks, 1u);
}

TEST_P(Cadence, TheToneEndsABargeIn)
{
    Ch(0)->BiCtrl.bIsBargeIn = 1;
    Start(1, 1);
    EXPECT_EQ(Posted(), (MsgList{{10, 0, {0}}}));
    Tick();
    Ch(0)->BiCtrl.bIsBargeIn = 1;
    Tick();
    EXPECT_EQ(Posted(), (MsgList{{10, 0, {0}}})) << "and so does every new on period";
}

TEST_P(Cadence, DetectModePausesWhileTheToneIsOn)
{
    Ch(0)->ucOpBIEnable = 1;
    Start(2, 2);
    EXPECT_EQ(Ch(0)->ucDetectMode, 0);
    Tick();
    Tick();
    EXPECT_EQ(Ch(0)->ucDetectMode, 2) << "off period";
    Tick();
    Tick();
    EXPECT_EQ(Ch(0)->ucDetectMode, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Cadence, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

TEST_F(UserTone, HostPortDeferredActionsFollowTheTone)
{
    Boot(false);
    Start(1, 1);
    EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 1);
    Ch(0)->dwDeferCount = 0;
    Tick();
    EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 2);
    Ch(0)->dwDeferCount = 0;
    Tick();
    EXPECT_EQ(Ch(0)->ucDeferCtrlPending, 1);
}

TEST_F(UserTone, TheMixerEndsTheToneWithAMessageInEveryState)
{
    struct Case
    {
        unsigned ticks; // -1: no tone started
        bool started;
        Writes written;
    };
    const Case cases[] = {{0, true, {{161, 0}}}, {1, true, {}}, {0, false, {}}};
    Boot(false);
    for (const Case& c : cases)
    {
        if (c.started)
            Start(1, 3);
        for (unsigned t = 0; t < c.ticks; ++t)
            Tick();
        (void)Written();
        ISR_UserToneHandler(Ch(0), USER_TONE_EVENT_END_BY_MIX, 0);
        EXPECT_EQ(Written(), c.written);
        EXPECT_EQ(Posted(), (MsgList{{kUserToneEnd, 0, {}}}));
        EXPECT_EQ(Ch(0)->UserTone.ucUserToneState, 0);
    }
}

TEST_F(UserTone, Dsp5502IgnoresTheMixer)
{
    Boot(true);
    Start(4, 4);
    (void)Written();
    ISR_HDCUserToneHandler(Ch(0), USER_TONE_EVENT_END_BY_MIX, 0);
    EXPECT_EQ(Ch(0)->UserTone.ucUserToneState, 1);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Posted().empty());
}

// The tone-analysis commands.

struct TaCase
{
    const char* name;
    bool hdc;
    ULONG dtmfMinLevel;
    USHORT cmdWordBefore;
    UCHAR code;
    std::vector<uint8_t> data;
    Writes written;
    UCHAR paramA, paramB, report;
    UCHAR pollBefore, pollAfter; // status-poll flags
};

void PrintTo(const TaCase& c, std::ostream* os)
{
    *os << c.name;
}

class TaCommands : public UserTone, public ::testing::WithParamInterface<TaCase>
{
};

TEST_P(TaCommands, WriteTheDspAndSetTheFlags)
{
    const TaCase& c = GetParam();
    Boot(c.hdc);
    pB->dwDtmfMinLevel = c.dtmfMinLevel;
    Ch(0)->wHdcCmdWord = c.cmdWordBefore;
    Ch(0)->bTaParaA = 1 - c.paramA;
    Ch(0)->bTaParaB = 1 - c.paramB;
    Ch(0)->bTaReport = 1 - c.report;
    Ch(0)->ucStatusPollFlags = c.pollBefore;
    Send(c.code, 0, c.data);
    EXPECT_EQ(Written(), c.written);
    if (c.code == kSetTAParamA || c.code == kSetTAParamB)
    {
        EXPECT_EQ(Ch(0)->bTaParaA, c.code == kSetTAParamA ? c.paramA : 1 - c.paramA);
        EXPECT_EQ(Ch(0)->bTaParaB, c.code == kSetTAParamB ? c.paramB : 1 - c.paramB);
    }
    else
    {
        EXPECT_EQ(Ch(0)->bTaReport, c.report);
        EXPECT_EQ(Ch(0)->ucStatusPollFlags, c.pollAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TaCommands,
    ::testing::Values(
        TaCase{"HostPortParamA", false, 0, 0, kSetTAParamA, Words({0x1234}), {{170, 0x1234}}, 1, 0, 0, 0, 0},
        TaCase{"HostPortParamAZero", false, 0, 0, kSetTAParamA, Words({0}), {{170, 0}}, 0, 0, 0, 0, 0},
        TaCase{"HostPortParamB",
               false,
               0,
               0,
               kSetTAParamB,
               Words({1, 2, 3, 4, 5, 6}),
               {{164, 1}, {165, 2}, {166, 3}, {167, 4}, {168, 5}, {169, 6}},
               0,
               1,
               0,
               0,
               0},
        TaCase{"HostPortParamBWithoutThirdAndFourth",
               false,
               0,
               0,
               kSetTAParamB,
               Words({1, 2, 0, 0, 5, 6}),
               {{164, 1}, {165, 2}, {166, 0}, {167, 0}, {168, 5}, {169, 6}},
               0,
               0,
               0,
               0,
               0},
        TaCase{"HostPortReportOn", false, 0, 0, kEnableTAReport, {}, {}, 0, 0, 1, 0x02, 0x03},
        TaCase{"HostPortReportOff", false, 0, 0, kDisableTAReport, {}, {}, 0, 0, 0, 0x03, 0x02},
        TaCase{"Dsp5502ParamA",
               true,
               0,
               0x0102,
               kSetTAParamA,
               Words({0x00A5}),
               {{0x96C8, 0xA102}, {0x96C8, 0xA182}},
               1,
               0,
               0,
               0,
               0},
        TaCase{"Dsp5502ParamAZero",
               true,
               0,
               0xA182,
               kSetTAParamA,
               Words({0}),
               {{0x96C8, 0x0182}, {0x96C8, 0x0102}},
               0,
               0,
               0,
               0,
               0},
        TaCase{"Dsp5502ParamB",
               true,
               0,
               0x0001,
               kSetTAParamB,
               Words({0x1234, 0x0567, 0x089A, 0x0BCD, 0xF0E0, 0x1020}),
               {{0x96D2, 0xE234}, {0x96D4, 0xF567}, {0x96D6, 0x289A}, {0x96D8, 0x1BCD}, {0x96C8, 0x0041}},
               0,
               1,
               0,
               0,
               0},
        TaCase{"Dsp5502ParamBWithoutThirdAndFourth",
               true,
               0,
               0x0041,
               kSetTAParamB,
               Words({0x1234, 0x0567, 0, 0, 0xF0E0, 0x1020}),
               {{0x96D2, 0xE234}, {0x96D4, 0xF567}, {0x96D6, 0x2000}, {0x96D8, 0x1000}, {0x96C8, 0x0001}},
               0,
               0,
               0,
               0,
               0},
        TaCase{
            "Dsp5502ReportOn", true, 0, 0x0001, kEnableTAReport, {}, {{0x96C8, 0x0031}}, 0, 0, 1, 0x02, 0x02},
        TaCase{"Dsp5502ReportOff",
               true,
               0,
               0x0031,
               kDisableTAReport,
               {},
               {{0x96C8, 0x0001}},
               0,
               0,
               0,
               0x03,
               0x03},
        TaCase{"Dsp5502ReportOffKeepsTheMeasureForTheDtmfLevel",
               true,
               30,
               0x0031,
               kDisableTAReport,
               {},
               {{0x96C8, 0x0011}},
               0,
               0,
               0,
               0x03,
               0x03}),
    [](const ::testing::TestParamInfo<TaCase>& i) { return std::string(i.param.name); });

TEST_F(UserTone, HostPortParamAKeepsItsLowByte)
{
    Boot(false);
    Send(kSetTAParamA, 0, Words({0x1234}));
    EXPECT_EQ(Ch(0)->ucTaParaWord, 0x34);
}

class NoToneBoard : public UserTone, public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(NoToneBoard, TakesNoUserToneCommand)
{
    BootBoard(GetParam(), 1);
    Tables(1);
    Ch(0)->ucVoxDspSel = 3;
    Ch(0)->wHdcCmdAddr = 0x96C8;
    Send(kStartUserTone, 0, Dwords({1, 2, 3, 4, 5, 6}));
    Send(kSetTAParamA, 0, Words({0x1234}));
    Send(kSetTAParamB, 0, Words({1, 2, 3, 4, 5, 6}));
    Send(kEnableTAReport, 0);
    EXPECT_EQ(Ch(0)->UserTone.ucUserToneState, 0);
    EXPECT_EQ(Ch(0)->UserTone.wTone1, 0);
    EXPECT_EQ(Ch(0)->bTaParaA, 0);
    EXPECT_EQ(Ch(0)->bTaParaB, 0);
    EXPECT_EQ(Ch(0)->bTaReport, 0);
    EXPECT_TRUE(WrittenBySlot().empty());
    for (auto& d : board->dsp5502s)
        EXPECT_TRUE(!d || d->writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, NoToneBoard, ::testing::Values(295, 306, 307, 323, 326, 339, 352));

} // namespace
} // namespace tone_test
