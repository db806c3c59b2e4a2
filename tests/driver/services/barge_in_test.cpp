// Barge-in detection: the integer square root, the hit decision of each
// detector class from the two measures, the run that makes a barge-in and
// its end, the commands that set the level, time and energy detection, and
// the DSP5502 detector step that feeds the class-1 detector.
#include "tone_fixture.h"

#include "services/BargeIn.h"
#include "services/IsrCore.h"

namespace tone_test
{
namespace
{

const UCHAR kSetBargeInLevel = 15, kSetBargeInTime = 16, kEnergyDetectUser = 76, kSetEnergyReport = 79;
const UCHAR kBargeIn = 10;

TEST(IntSqrt, CanBeOneAboveTheExactRoot)
{
    const std::pair<ULONG, ULONG> cases[] = {{0, 0},
                                             {1, 1},
                                             {2, 1},
                                             {5, 3},
                                             {8, 3},
                                             {10, 3},
                                             {16, 4},
                                             {17, 5},
                                             {100000, 317},
                                             {2147483648u, 46341},
                                             {4294967295u, 65535}};
    for (const auto& [x, r] : cases)
        EXPECT_EQ(IntSqrt(x), r) << x;
}

class BargeIn : public ToneFixture
{
  protected:
    void SetUp() override { Hpi(); }
    BI_CTRL& Bi(unsigned ch = 0) { return Ch(ch)->BiCtrl; }
    // Only the barge-in messages.
    MsgList BargeIns()
    {
        MsgList out;
        for (const Message& m : Posted())
            if (m.code == kBargeIn)
                out.push_back(m);
        return out;
    }
};

// One tick's measures and whether the detector calls it a hit.
struct HitCase
{
    const char* name;
    USHORT level;
    ULONG minLevel;
    ULONG e, n;
    bool hit;
};

void PrintTo(const HitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Class1 : public BargeIn, public ::testing::WithParamInterface<HitCase>
{
};

TEST_P(Class1, DecidesTheTick)
{
    const HitCase& c = GetParam();
    Bi().wLevel = c.level;
    Bi().dwMinLevel = c.minLevel;
    Bi().wHitsNeeded = 100;
    BIHandlerClass1(Ch(0), c.e, c.n);
    EXPECT_EQ(Bi().bHit, c.hit ? 1 : 0);
    EXPECT_EQ(Bi().wHits, c.hit ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Measures, Class1,
                         ::testing::Values(
                             // Energy reports on (n = 0): only the loud-energy condition can hit.
                             HitCase{"ReportLevel16Above", 16, 0, 75001, 0, true},
                             HitCase{"ReportLevel16AtTheTable", 16, 0, 75000, 0, false},
                             // e at or just above 10000 is taken as 1.
                             HitCase{"EnergyAtTheFloor", 31, 0, 10000, 0, false},
                             HitCase{"EnergyOneAboveTheFloor", 31, 0, 10001, 0, false},
                             HitCase{"EnergyThreeAboveTheFloor", 31, 0, 10003, 0, true},
                             // n' = 100000 exactly never hits.
                             HitCase{"NoiseAtTheBoundLoud", 31, 0, 1000000000, 100000, false},
                             HitCase{"NoiseAtTheBoundRatio", 31, 0, 150000, 100000, false},
                             // Both measures below the minimum: quiet.
                             HitCase{"Quiet", 31, 1000, 10500, 500, false},
                             HitCase{"NoiseAtTheMinimum", 31, 1000, 10500, 1000, true},
                             // e' / 2 > n' with noise above the bound: the energy decides.
                             HitCase{"LoudOverNoise", 10, 0, 5010000, 200000, true},
                             HitCase{"LoudOverNoiseBelowTheTable", 10, 0, 4010000, 200000, false},
                             // e' / 2 <= n': the root of the noise against the energy, by level.
                             HitCase{"RatioLevel20Hit", 20, 0, 4010000, 4000000, true},
                             HitCase{"RatioLevel20Miss", 20, 0, 3010000, 4000000, false},
                             HitCase{"RatioLevel10", 10, 0, 8010000, 4000000, false},
                             // A level past the tables acts as level 31.
                             HitCase{"LevelPastTheTablesHit", 40, 0, 10003, 0, true},
                             HitCase{"LevelPastTheTablesMiss", 40, 0, 10002, 0, false}),
                         [](const ::testing::TestParamInfo<HitCase>& i)
                         { return std::string(i.param.name); });

TEST_F(BargeIn, ARunOfHitsMakesABargeInAndAMissEndsIt)
{
    struct Case
    {
        const char* ticks; // H hit, M miss
        USHORT needed;
        MsgList posted;
        std::vector<std::string> stops;
    };
    const Message began{kBargeIn, 0, {1}}, ended{kBargeIn, 0, {0}};
    const Case cases[] = {
        {"HHH", 3, {began}, {"play ch0 15 0"}},
        {"HHHHHM", 3, {began, ended}, {"play ch0 15 0"}},
        {"HMHHM", 3, {}, {}},
        {"HMHHHM", 3, {began, ended}, {"play ch0 15 0"}},
        {"HHHHHHHHHH", 0, {}, {}},
        {"MMM", 3, {}, {}},
    };
    Bi().wLevel = 31;
    for (const Case& c : cases)
    {
        Bi().wHitsNeeded = c.needed;
        for (const char* t = c.ticks; *t; ++t)
            BIHandlerClass1(Ch(0), *t == 'H' ? 10003 : 10000, 0);
        EXPECT_EQ(BargeIns(), c.posted) << c.ticks;
        EXPECT_EQ(Stops(), c.stops) << c.ticks;
        BIHandlerClass1(Ch(0), 10000, 0);
        (void)BargeIns();
    }
}

TEST_F(BargeIn, Class2TimesTheQuietAndTheLoudBackground)
{
    pB->dwBiQuietLimit = 32;
    pB->dwBiLoudLimit = 32;
    Bi().wLevel = 20;
    Bi().wHitsNeeded = 1;
    // Background: noise 1000000 (root term 10000000) with energy 20000, at least 400 times below it.
    std::vector<ULONG> loud;
    std::vector<UCHAR> floor;
    for (int t = 0; t < 4; ++t)
    {
        BIHandlerClass2(Ch(0), 30000, 1000000);
        loud.push_back(Bi().dwLoudTicks);
        floor.push_back(Bi().bFloorSet);
        EXPECT_EQ(Bi().bHit, 0);
    }
    EXPECT_EQ(loud, (std::vector<ULONG>{16, 32, 48, 48}));
    EXPECT_EQ(floor, (std::vector<UCHAR>{0, 0, 1, 1}));
    // With the floor reached, speech within the ratio hits.
    BIHandlerClass2(Ch(0), 2010000, 1000000);
    EXPECT_EQ(Bi().bHit, 1);
    EXPECT_EQ(BargeIns(), (MsgList{{kBargeIn, 0, {1}}}));
    // Quiet ticks past the limit leave the floor.
    Bi().dwMinLevel = 1000;
    std::vector<ULONG> quiet;
    for (int t = 0; t < 3; ++t)
    {
        BIHandlerClass2(Ch(0), 10500, 500);
        quiet.push_back(Bi().dwQuietTicks);
    }
    EXPECT_EQ(quiet, (std::vector<ULONG>{16, 32, 0}));
    EXPECT_EQ(Bi().bFloorSet, 0);
    EXPECT_EQ(Bi().dwLoudTicks, 0u);
    EXPECT_EQ(BargeIns(), (MsgList{{kBargeIn, 0, {0}}}));
}

TEST_F(BargeIn, Class2WithoutTheFloorTakesSpeechAsNoHit)
{
    Bi().wLevel = 20;
    Bi().wHitsNeeded = 100;
    Bi().dwLoudTicks = 16;
    pB->dwBiLoudLimit = 1000;
    BIHandlerClass2(Ch(0), 2010000, 1000000);
    EXPECT_EQ(Bi().bHit, 0);
    EXPECT_EQ(Bi().dwLoudTicks, 0u) << "energy above the background ends it";
    Bi().dwLoudTicks = 16;
    // 400 x 10737419 passes 2^32: the product is taken whole.
    BIHandlerClass2(Ch(0), 10747419, 6000000);
    EXPECT_EQ(Bi().dwLoudTicks, 0u);
}

TEST_F(BargeIn, Class2Cases)
{
    struct Case
    {
        const char* name;
        UCHAR type;
        USHORT level;
        ULONG minLevel, e, n;
        bool hit;
    };
    const Case cases[] = {
        {"RecordChannelLoud", 8, 31, 1000000, 10003, 0, true}, // quiet does not count on a record channel
        {"RecordChannelAtTheTable", 8, 31, 0, 10002, 900000, false},
        {"EnergyOverThreeTimesTheNoise", 0, 10, 0, 5010000, 200000, true},
        {"LoudEnergyLowNoise", 0, 16, 0, 75001, 50000, true},
        {"Quiet", 0, 31, 1000, 10500, 500, false},
    };
    for (const Case& c : cases)
    {
        Ch(0)->ucChType = c.type;
        Bi().wLevel = c.level;
        Bi().dwMinLevel = c.minLevel;
        Bi().wHitsNeeded = 100;
        BIHandlerClass2(Ch(0), c.e, c.n);
        EXPECT_EQ(Bi().bHit, c.hit ? 1 : 0) << c.name;
        BIHandlerClass2(Ch(0), 10000, 50000);
    }
}

TEST_F(BargeIn, TheThirtyTwoChannelDetectorLooksAtTheEnergyOnly)
{
    Bi().wLevel = 16;
    Bi().wHitsNeeded = 2;
    BIHandlerPcm(Ch(0), 75001, 4000000000u);
    EXPECT_EQ(Bi().bHit, 1);
    BIHandlerPcm(Ch(0), 75001, 0);
    EXPECT_EQ(BargeIns(), (MsgList{{kBargeIn, 0, {1}}}));
    EXPECT_TRUE(Stops().empty()) << "its play service is called by name, not through the table";
    BIHandlerPcm(Ch(0), 75000, 0);
    EXPECT_EQ(BargeIns(), (MsgList{{kBargeIn, 0, {0}}}));
}

TEST_F(BargeIn, LevelAndTimeCommands)
{
    Send(kSetBargeInLevel, 0, {40, 0});
    EXPECT_EQ(Bi().wLevel, 40) << "stored unchanged";
    Send(kSetBargeInTime, 0, {0x20, 0x03});
    EXPECT_EQ(Bi().wHitsNeeded, 50) << "800 ms in steps of 16";
    Send(kSetBargeInTime, 0, {5});
    EXPECT_EQ(Bi().wHitsNeeded, 50) << "a time without its second byte is refused";
}

TEST_F(BargeIn, EnergyDetectionUsers)
{
    struct Step
    {
        UCHAR arg;
        ULONG users;
        UCHAR detect, poll, mode;
        MsgList posted;
    };
    const Step steps[] = {
        {1, 1, 1, 0x0A, 2, {}},
        {1, 2, 1, 0x0A, 2, {}},
        {0, 1, 1, 0x0A, 2, {}},
        {0, 0, 0, 0x02, 0, {{kBargeIn, 0, {0}}}}, // also when no barge-in was reported
        {0, 0, 0, 0x02, 0, {}},
    };
    Ch(0)->ucStatusPollFlags = 0x02;
    for (const Step& s : steps)
    {
        Send(kEnergyDetectUser, 0, {s.arg});
        EXPECT_EQ(Ch(0)->dwEnergyUsers, s.users);
        EXPECT_EQ(Ch(0)->bEnergyDetect, s.detect);
        EXPECT_EQ(Ch(0)->ucStatusPollFlags, s.poll);
        EXPECT_EQ(Ch(0)->ucDetectMode, s.mode);
        EXPECT_EQ(Posted(), s.posted);
    }
    Ch(0)->dwEnergyUsers = 255;
    Send(kEnergyDetectUser, 0, {7});
    EXPECT_EQ(Ch(0)->dwEnergyUsers, 255u);
}

TEST_F(BargeIn, TheLastUserEndsARunningBargeIn)
{
    Send(kEnergyDetectUser, 0, {1});
    Bi().bIsBargeIn = 1;
    Send(kEnergyDetectUser, 0, {0});
    EXPECT_EQ(Bi().bIsBargeIn, 0);
    EXPECT_EQ(Posted(), (MsgList{{kBargeIn, 0, {0}}}));
}

TEST_F(BargeIn, EnergyReportSwitchesDetection)
{
    Send(kSetEnergyReport, 0, {3});
    EXPECT_EQ(Ch(0)->bEnergyReport, 3);
    EXPECT_EQ(Ch(0)->bEnergyDetect, 1);
    EXPECT_EQ(Ch(0)->ucDetectMode, 2);
    Send(kSetEnergyReport, 0, {0});
    EXPECT_EQ(Ch(0)->bEnergyReport, 0);
    EXPECT_EQ(Ch(0)->bEnergyDetect, 0);
    EXPECT_EQ(Ch(0)->ucDetectMode, 0);
    EXPECT_TRUE(Posted().empty());
}

using NoEnergyBoard = ToneFixture;

TEST_F(NoEnergyBoard, Board352TakesNoEnergyCommand)
{
    BootBoard(352, 1);
    Tables(1);
    Send(kSetBargeInLevel, 0, {9, 0});
    Send(kSetBargeInTime, 0, {0x20, 0x03});
    Send(kEnergyDetectUser, 0, {1});
    Send(kSetEnergyReport, 0, {1});
    EXPECT_EQ(Ch(0)->BiCtrl.wLevel, 0);
    EXPECT_EQ(Ch(0)->BiCtrl.wHitsNeeded, 0);
    EXPECT_EQ(Ch(0)->dwEnergyUsers, 0u);
    EXPECT_EQ(Ch(0)->bEnergyReport, 0);
    EXPECT_EQ(Ch(0)->bEnergyDetect, 0);
}

// The host-port tick: with energy detection on, the status word at 14384
// changes every tick, the detector word after it stays below 0x80, and the
// event pair from 14396 carries the noise and the energy measure, each as
// two words, the high half first.
TEST_F(BargeIn, TheHostPortTickReadsTheMeasures)
{
    pB->ucMaxPcm = 0;
    Ch(0)->ucDtmfState = 0;
    Bi().wLevel = 31;
    Bi().wHitsNeeded = 2;
    Send(kEnergyDetectUser, 0, {1});
    ASSERT_EQ(Ch(0)->ucDetectMode, 2);
    sim::dsp::Dsp& dsp = DspAtSel(0);
    dsp.set_word(14385, 0x0040);
    const uint16_t energyLow[] = {10003, 10003, 10003, 10002};
    MsgList barge;
    uint16_t status = 2;
    for (uint16_t e : energyLow)
    {
        dsp.set_word(14384, status++);
        dsp.set_words(14396, {0, 0, 0, e});
        pdx->dwIntCount += 1;
        HwIsr(pdx);
        for (const Message& m : Posted())
            if (m.code == kBargeIn)
                barge.push_back(m);
    }
    EXPECT_EQ(barge, (MsgList{{kBargeIn, 0, {1}}, {kBargeIn, 0, {0}}}));
    EXPECT_EQ(Stops(), (std::vector<std::string>{"play ch0 15 0"}));
    EXPECT_EQ(Ch(0)->dwEnergy, 10002u);
}

// The DSP5502 detector step: the two 16-bit energy words, shifted up, go
// to the class-1 detector while the channel is in detect mode 2.
class HdcBargeIn : public ToneFixture
{
  protected:
    void SetUp() override { Hdc(); }
};

TEST_F(HdcBargeIn, TheStatusWordsMakeTheBargeIn)
{
    PCHANNEL c = Ch(0);
    c->ucOpBIEnable = 1;
    UpdateDetectMode(c);
    ASSERT_EQ(c->ucDetectMode, 2);
    c->BiCtrl.wLevel = 16;
    c->BiCtrl.wHitsNeeded = 2;
    c->ucDtmfState = 0;
    const std::pair<USHORT, bool> words[] = {{1, false}, {2, true}, {2, true}, {1, false}};
    MsgList barge;
    for (const auto& [e, hit] : words)
    {
        c->wHdcEvent[0] = e;
        c->wHdcEvent[1] = 0;
        ISR_HdcDetectorStep(pB, c, FALSE);
        EXPECT_EQ(c->BiCtrl.bHit, hit ? 1 : 0) << e;
        for (const Message& m : Posted())
            if (m.code == kBargeIn)
                barge.push_back(m);
    }
    EXPECT_EQ(barge, (MsgList{{kBargeIn, 0, {1}}, {kBargeIn, 0, {0}}}));
    EXPECT_EQ(Stops(), (std::vector<std::string>{"play ch0 15 0"}));
}

} // namespace
} // namespace tone_test
