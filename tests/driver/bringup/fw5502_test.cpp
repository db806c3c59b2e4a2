// The DSP5502 firmware plans of the 9054 boards: for each board group and
// work mode, which DSP runs which image and which set-up words it was given
// (written here from the plans), read from the DSPs after InitDsp5502; and
// the failures of the upload, the start and the plan itself.
#include "fw_fixture.h"

#include "core/PlxRegs.h"

namespace
{

using fw_test::FwFixture;
using fw_test::Loaded;
using fw_test::On;
using fw_test::operator+;

const ULONG SS7 = 7, ISDN_U = 0, ISDN_N = 2;

struct Entry
{
    unsigned dsp;
    ULONG kind;
    std::vector<UCHAR> spans;
};

struct Word
{
    unsigned dsp;
    uint32_t addr;
    uint16_t value;
};

struct PlanCase
{
    const char* what;
    uint16_t code;
    ULONG workMode;
    ULONG firstVox; // BOARD.dwFirstVoxDsp
    unsigned spans;
    std::vector<Entry> entries;
    Loaded loaded;
    std::vector<Word> words;
    UCHAR ipEnable = 0;
    std::vector<unsigned> absent = {};
    std::vector<std::pair<unsigned, UCHAR>> spanKinds = {}; // span, ucSsx
    std::vector<std::pair<unsigned, ULONG>> rates = {};     // span, kbit/s (others 64)
};

class Plans : public FwFixture, public ::testing::WithParamInterface<PlanCase>
{
};

TEST_P(Plans, LoadEachDspWithItsImageAndSetUpWords)
{
    const PlanCase& c = GetParam();
    Boot(c.code);
    pB->dwWorkMode = c.workMode;
    pB->dwFirstVoxDsp = c.firstVox;
    pB->ucIpEnable = c.ipEnable;
    pB->ucDspStartMode = 7;
    if (c.spans != 0)
        Spans(c.spans);
    for (const auto& [p, ssx] : c.spanKinds)
        Span(p).ucSsx = ssx;
    for (const auto& [p, rate] : c.rates)
        Span(p).dwBaudRate = rate;
    for (const Entry& e : c.entries)
        Sig(e.dsp, e.kind, e.spans);
    for (unsigned n : c.absent)
        pB->ucDspExist[n] = 255;
    ASSERT_EQ(InitDsp5502(pB), 1u) << LastError();
    EXPECT_EQ(Loaded5502(), c.loaded);
    for (const Word& w : c.words)
        EXPECT_EQ(D5502(w.dsp).word(w.addr), w.value) << "DSP " << w.dsp << " word 0x" << std::hex << w.addr;
    for (unsigned n : c.absent)
    {
        const bool loaded = std::find_if(c.loaded.begin(), c.loaded.end(),
                                         [n](const auto& l) { return l.first == n; }) != c.loaded.end();
        EXPECT_TRUE(loaded || D5502(n).writes().empty()) << "DSP " << n << " is not fitted";
    }
}

// Voice DSPs get the start-mode word 1 (start mode 7 in every case).
std::vector<Word> StartWords(std::initializer_list<unsigned> dsps)
{
    std::vector<Word> w;
    for (unsigned d : dsps)
        w.push_back({d, 0xDCF0, 1});
    return w;
}
std::vector<Word> operator+(std::vector<Word> a, const std::vector<Word>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Word kHdlcStart = {0, 0x0C00, 0x0101};

INSTANTIATE_TEST_SUITE_P(
    Groups, Plans,
    ::testing::Values(
        PlanCase{
            "trunk, work mode 0, four signalling DSPs, IP voice",
            32,
            0,
            4,
            3,
            {{0, SS7, {0}}, {1, ISDN_U, {1, 2}}},
            On({0}, "fw52.dat") + On({1}, "fw45.dat") + On({2}, "fw46.dat") + On({3}, "fw43.dat") +
                On({12, 13, 14, 15, 16, 17, 18, 19}, "fw47.dat"),
            std::vector<Word>{
                {0, 0x9100, 7}, {0, 0x9108, 0xFE}, {1, 0x2A28, 0xFF}, {1, 0x2A2A, 0xFF}, {1, 0x2A38, 2}} +
                StartWords({12, 19}),
            1,
            {},
            {},
            {{0, 56}}},
        PlanCase{"trunk, work mode 7, no IP voice",
                 290,
                 7,
                 4,
                 1,
                 {{0, SS7, {0}}},
                 On({0}, "fw52.dat") + On({12, 13, 14, 15, 16, 17, 18, 19}, "fw47.dat"),
                 {{0, 0x9100, 8}, {0, 0x9108, 0xFF}}},
        PlanCase{"trunk, work mode 0, two signalling DSPs",
                 310,
                 0,
                 2,
                 2,
                 {{0, SS7, {0}}, {1, SS7, {1}}},
                 On({0, 1}, "fw52.dat") + On({10, 11, 12, 13, 14, 15, 16, 17}, "fw47.dat"),
                 StartWords({10, 17})},
        PlanCase{"trunk, a voice DSP not fitted",
                 290,
                 0,
                 4,
                 1,
                 {},
                 On({12, 14, 15, 16, 17, 18, 19}, "fw47.dat"),
                 {},
                 0,
                 {13}},
        PlanCase{"trunk, monitoring",
                 32,
                 1,
                 4,
                 1,
                 {},
                 On({0}, "fw42.dat") + On({12, 13, 14, 15, 16, 17, 18, 19}, "fw47.dat"),
                 {kHdlcStart}},
        PlanCase{"trunk, MSUs by DMA",
                 32,
                 2,
                 2,
                 8,
                 {{0, SS7, {0}},
                  {1, SS7, {1}},
                  {2, SS7, {2}},
                  {3, SS7, {5}},
                  {4, SS7, {6}},
                  {5, SS7, {7}},
                  {6, SS7, {8}},
                  {7, SS7, {9}},
                  {8, SS7, {3}},
                  {9, SS7, {1}}},
                 On({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "fw41.dat"),
                 {{10, 0xBE3E, 4},
                  {11, 0xBE3E, 4},
                  {12, 0xBE3E, 3},
                  {13, 0xBE3E, 3},
                  {14, 0xBE3E, 2},
                  {15, 0xBE3E, 2},
                  {16, 0xBE3E, 0},
                  {17, 0xBE3E, 0},
                  {18, 0xBE3E, 3},
                  {19, 0xBE3E, 4}}},
        PlanCase{"trunk, spy slots, four signalling DSPs",
                 32,
                 3,
                 4,
                 1,
                 {},
                 On({12, 13, 14, 15, 16, 17, 18, 19}, "fw40.dat"),
                 {}},
        PlanCase{"trunk, spy slots, two signalling DSPs",
                 32,
                 3,
                 2,
                 1,
                 {},
                 On({10, 11, 12, 13, 14, 15, 16, 17}, "fw40.dat"),
                 {}},
        PlanCase{"trunk, multi-link SS7",
                 32,
                 4,
                 4,
                 2,
                 {{3, SS7, {0}}, {6, SS7, {0, 1}}},
                 On({3}, "fw51.dat") + On({6}, "fw52.dat"),
                 {}},
        PlanCase{"32e, normal",
                 321,
                 0,
                 4,
                 2,
                 {{0, SS7, {0}}},
                 On({0}, "fw52.dat") + On({4, 5}, "fw39.dat"),
                 StartWords({4, 5})},
        PlanCase{"32e board 384", 384, 0, 4, 3, {}, On({4, 5, 6}, "fw47.dat"), StartWords({4, 6})},
        PlanCase{"32e, monitoring",
                 322,
                 1,
                 4,
                 2,
                 {{0, SS7, {0}}},
                 On({0}, "fw42.dat") + On({4, 5}, "fw39.dat"),
                 {{0, 0x9100, 7}, kHdlcStart},
                 0,
                 {},
                 {},
                 {{0, 56}}},
        PlanCase{"32e, spy slots", 337, 3, 4, 1, {}, On({4, 5, 6, 7, 8, 9, 10, 11}, "fw40.dat"), {}},
        PlanCase{"32e, signalling only",
                 338,
                 7,
                 4,
                 4,
                 {{0, SS7, {0}}, {1, ISDN_N, {1}}},
                 On({0}, "fw52.dat") + On({1}, "fw44.dat"),
                 {{1, 0x2A38, 1}}},
        PlanCase{"326, monitoring",
                 326,
                 1,
                 4,
                 1,
                 {},
                 On({0}, "fw42.dat") + On({4, 5, 6, 7, 8, 9, 10, 11}, "fw39.dat") +
                     On({12, 14, 16, 18}, "fw47.dat") + On({13, 15, 17, 19}, "fw38.dat"),
                 std::vector<Word>{kHdlcStart} + StartWords({4, 13})},
        PlanCase{"120e, normal",
                 325,
                 0,
                 4,
                 2,
                 {{8, SS7, {0}}, {9, ISDN_U, {1}}},
                 On({4, 5, 6, 7}, "fw47.dat") + On({8}, "fw52.dat") + On({9}, "fw45.dat"),
                 {{9, 0x2A38, 1}}},
        PlanCase{"120e, monitoring: the HDLC start on DSP 0",
                 325,
                 1,
                 4,
                 2,
                 {},
                 On({4, 5, 6, 7}, "fw47.dat") + On({8}, "fw42.dat"),
                 {kHdlcStart}},
        PlanCase{"120e, spy slots", 325, 3, 4, 2, {}, On({4, 5, 6, 7}, "fw40.dat"), {}},
        PlanCase{"289 in any work mode",
                 289,
                 5,
                 4,
                 8,
                 {},
                 On({10, 11, 12, 13, 14, 15, 16, 17}, "fw40.dat") + On({18, 19}, "fw37.dat"),
                 {}},
        PlanCase{"295, spy slots",
                 295,
                 3,
                 4,
                 1,
                 {},
                 On({0, 2, 8, 10, 12, 14, 16, 18}, "fw40.dat") +
                     On({1, 3, 9, 11, 13, 15, 17, 19}, "fw36.dat"),
                 {{1, 0x0C0A, 7},
                  {9, 0x0C0A, 7},
                  {13, 0x0C0A, 7},
                  {17, 0x0C0A, 7},
                  {3, 0x0C0A, 6},
                  {11, 0x0C0A, 6},
                  {15, 0x0C0A, 6},
                  {19, 0x0C0A, 6},
                  {0, 0x0C0A, 0},
                  {8, 0x0C0A, 0}}},
        PlanCase{"323, monitoring",
                 323,
                 1,
                 4,
                 1,
                 {},
                 On({0}, "fw42.dat") + On({4, 6, 8, 10, 12, 14, 16, 18}, "fw34.dat") +
                     On({5, 7, 9, 11, 13, 15, 17, 19}, "fw35.dat"),
                 {kHdlcStart}},
        PlanCase{"339, monitoring",
                 339,
                 1,
                 4,
                 1,
                 {},
                 On({0}, "fw42.dat") + On({4, 5, 6, 7, 8, 9, 10, 11}, "fw34.dat"),
                 {kHdlcStart}},
        PlanCase{"295, monitoring",
                 295,
                 1,
                 4,
                 1,
                 {},
                 On({0}, "fw42.dat") + On({4, 6, 8, 10, 12, 14, 16, 18}, "fw32.dat") +
                     On({5, 7, 9, 11, 13, 15, 17, 19}, "fw33.dat"),
                 {kHdlcStart}},
        PlanCase{"300",
                 300,
                 0,
                 4,
                 4,
                 {{1, SS7, {0}}, {3, ISDN_N, {2}}},
                 On({0}, "fw48.dat") + On({1}, "fw51.dat") + On({3}, "fw44.dat") +
                     On({4, 6, 8, 10}, "fw30.dat") + On({5, 7, 9, 11}, "fw31.dat") +
                     On({12, 13, 14, 15, 16, 17, 18, 19}, "fw47.dat"),
                 StartWords({4, 11, 12})},
        PlanCase{"306", 306, 0, 4, 2, {{2, ISDN_U, {0, 1}}}, On({2}, "fw50.dat"), {{2, 0x2A38, 2}}},
        PlanCase{"352: ten signalling DSPs",
                 352,
                 0,
                 4,
                 2,
                 {{9, SS7, {1}}, {10, SS7, {0}}},
                 On({9}, "fw51.dat"),
                 {}},
        PlanCase{"280",
                 280,
                 3,
                 4,
                 13,
                 {},
                 On({0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}, "fw47.dat") +
                     On({8}, "fw52.dat") + On({9}, "fw29.dat") + On({18}, "fw28.dat") + On({19}, "fw52.dat"),
                 {{8, 0x9100, 7}, {8, 0x9108, 0xFE}, {9, 0x2A28, 0xFF}, {18, 0x2A28, 0xFF}, {19, 0x9100, 0}},
                 0,
                 {5},
                 {{0, 7}, {4, 0}, {8, 2}, {12, 1}},
                 {{0, 56}}},
        PlanCase{"280 with four spans: the default signalling image, no rate words",
                 280,
                 0,
                 4,
                 4,
                 {},
                 On({0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}, "fw47.dat") +
                     On({8, 9, 18, 19}, "fw52.dat"),
                 {{9, 0x9100, 0}, {9, 0x2A28, 0}}}),
    fw_test::CaseName());

class Dsp5502 : public FwFixture
{
  protected:
    // Code 32 in work mode 0 with four signalling DSPs, DSP 0 an SS7 DSP.
    void Trunk()
    {
        Boot(32);
        pB->dwFirstVoxDsp = 4;
        Spans(1);
        Sig(0, SS7, {0});
    }
};

TEST_F(Dsp5502, TheVoxFormatWithoutProgramEndsThePlanAtTheFirstVoiceDsp)
{
    Trunk();
    pB->ucVoxFormat = 23;
    EXPECT_EQ(InitDsp5502(pB), 0u);
    EXPECT_EQ(LastError(), "VOX format not supported dsp Bin.");
    EXPECT_EQ(Loaded5502(), On({0}, "fw52.dat"));
}

struct NoPlanCase
{
    uint16_t code;
    ULONG workMode;
    const char* text;
};

class NoPlan : public FwFixture, public ::testing::WithParamInterface<NoPlanCase>
{
};

TEST_P(NoPlan, AWorkModeWithoutAPlanIsRefusedWithNothingLoaded)
{
    Boot(GetParam().code);
    pB->dwWorkMode = GetParam().workMode;
    EXPECT_EQ(InitDsp5502(pB), 0u);
    EXPECT_EQ(LastError(), GetParam().text);
    EXPECT_EQ(Loaded5502(), Loaded{});
}

INSTANTIATE_TEST_SUITE_P(
    WorkModes, NoPlan,
    ::testing::Values(NoPlanCase{32, 5, "No DSP firmware plan for work mode 5 on this board!"},
                      NoPlanCase{326, 0, "No DSP firmware plan for work mode 0 on this board!"},
                      NoPlanCase{300, 1, "No DSP firmware plan for work mode 1 on this board!"},
                      NoPlanCase{325, 7, "No DSP firmware plan for work mode 7 on this board!"}));

TEST_F(Dsp5502, AWordThatDoesNotHoldStopsThePlanWithTheDspIndex)
{
    Trunk();
    const fwimage::Image img = fwimage::program_image(*fwimage::find_program("fw47.dat"));
    D5502(12).stick(img.sections[1].address + 6, 0xBEEF);
    for (unsigned n = 13; n < 20; ++n)
        D5502(n).mark();
    EXPECT_EQ(InitDsp5502(pB), 0u);
    EXPECT_EQ(LastError(), "DSP program write-verifying failed! DSP5502= 12");
    EXPECT_EQ(Loaded5502(), On({0}, "fw52.dat"));
    for (unsigned n = 13; n < 20; ++n)
        EXPECT_TRUE(D5502(n).writes().empty()) << "DSP " << n;
}

struct UploadFailCase
{
    const char* what;
    void (*damage)(FwFixture&);
    const char* text;
};

class UploadFailures : public FwFixture, public ::testing::WithParamInterface<UploadFailCase>
{
};

// Code 32 in work mode 0 with four signalling DSPs: DSP 0 runs, the first
// voice DSP (12) fails.
TEST_P(UploadFailures, EndThePlanAtTheVoiceDspWithTheirTexts)
{
    Boot(32);
    pB->dwFirstVoxDsp = 4;
    Spans(1);
    Sig(0, SS7, {0});
    GetParam().damage(*this);
    EXPECT_EQ(InitDsp5502(pB), 0u);
    EXPECT_EQ(LastError(), GetParam().text);
    EXPECT_EQ(Loaded5502(), On({0}, "fw52.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UploadFailures,
    ::testing::Values(
        UploadFailCase{"missing", [](FwFixture& f) { f.RemoveFile("fw47.dat"); },
                       "Load Bin File fw47.dat failed!"},
        UploadFailCase{"empty", [](FwFixture& f) { f.PutFile("fw47.dat", {}); },
                       "Load Bin File fw47.dat failed!"},
        UploadFailCase{"truncated", [](FwFixture& f) { f.Truncate("fw47.dat", 41); },
                       "Load Bin File fw47.dat failed!"},
        UploadFailCase{"shorter than its header", [](FwFixture& f) { f.Truncate("fw47.dat", 5); },
                       "Load Bin File fw47.dat failed!"},
        UploadFailCase{"run word", [](FwFixture& f) { f.D5502(12).stick(0xC0, 0); }, "Failed to run DSP!"}),
    fw_test::CaseName());

TEST_F(Dsp5502, AnImageOfNoSectionStillStartsAndAnEmptySectionIsSkipped)
{
    Boot(289);
    fwimage::Image none;
    none.entry = 0x4000;
    PutImage("fw37.dat", none);
    fwimage::Image skip = fwimage::program_image(*fwimage::find_program("fw40.dat"));
    skip.sections.insert(skip.sections.begin(), fwimage::Section{0x3000, {}});
    PutImage("fw40.dat", skip);
    ASSERT_EQ(InitDsp5502(pB), 1u) << LastError();
    EXPECT_EQ(D5502(18).program().entry, 0x4000);
    EXPECT_TRUE(D5502(18).running());
    EXPECT_EQ(D5502(10).program().image, "fw40.dat");
}

TEST_F(Dsp5502, TheStartLeavesTheRemapOnPageZeroOfTheDsp)
{
    Boot(321);
    const fwimage::Image img = fwimage::program_image(*fwimage::find_program("fw39.dat"));
    USHORT entry = 0;
    PVOID p = UploadDsp5502Image(pB, 6, u"fw39.dat", &entry);
    ASSERT_NE(p, nullptr) << LastError();
    ExFreePool(p);
    EXPECT_EQ(entry, img.entry);
    ASSERT_EQ(StartDsp5502(pB, 6, entry), 1u);
    EXPECT_EQ(board->bridge->remap(), 0x70001u);
    EXPECT_EQ(D5502(6).program().image, "fw39.dat");
}

TEST_F(Dsp5502, LinkRateWordsByEntryAndBySpan)
{
    Boot(280);
    Spans(6);
    Span(0).dwBaudRate = 48; // neither 56 nor 64
    Span(0).ucSsx = 7;
    Span(1).dwBaudRate = 56;
    Span(1).ucSsx = 2;
    Span(2).ucSsx = 1;
    Span(3).ucSsx = 7;
    // SS7 links on spans 0 and 7 (not on this board) and 3.
    SSX_DSP ss7 = {};
    ss7.dwResType = 7;
    ss7.ucSsxNum = 3;
    ss7.ucPcmList[0] = 0;
    ss7.ucPcmList[1] = 7;
    ss7.ucPcmList[2] = 3;
    WriteSigLinkRates(pB, 1, &ss7);
    EXPECT_EQ(D5502(1).words(0x9100, 3), (std::vector<uint16_t>{8, 0, 8}));
    EXPECT_EQ(D5502(1).words(0x9108, 3), (std::vector<uint16_t>{0xFF, 0, 0xFF}));
    SSX_DSP isdn = {};
    isdn.dwResType = 0;
    WriteSigLinkRates(pB, 2, &isdn);
    ASSERT_EQ(D5502(2).writes().size(), 1u);
    EXPECT_EQ(D5502(2).writes()[0], (sim::dsp::Dsp::Write{0x2A38, 0}));

    WriteSigLinkRatesByPcm(pB, 3, 0);
    EXPECT_EQ(D5502(3).words(0x9100, 4), (std::vector<uint16_t>{0, 0, 0, 8}));
    EXPECT_EQ(D5502(3).words(0x2A28, 4), (std::vector<uint16_t>{0, 0xFE, 0, 0}));
    EXPECT_EQ(D5502(3).word(0x2A38), 0) << "no link count";
    WriteSigLinkRatesByPcm(pB, 4, 4);
    EXPECT_TRUE(D5502(4).writes().empty()) << "spans 4 and 5 carry no signalling, 6 and 7 do not exist";
}

} // namespace
