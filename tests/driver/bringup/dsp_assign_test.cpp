// Signalling and voice DSP assignment of the spans: every family's rule in
// its work modes, the shared signalling DSPs, IP spans, the LAPD word and the
// multi-link packing of work mode 4.
#include "span_fixture.h"

namespace
{

constexpr UCHAR N = 255; // none

using Assign = bringup_test::SpanBoard;

// What one span gets.
struct SpanWant
{
    UCHAR dspSel, dspSelTs;
    USHORT block;
    UCHAR hdlc, vox, voxHi;
};

struct AssignCase
{
    const char* name;
    USHORT code;
    uint32_t wm;
    std::vector<uint8_t> ssx; // repeated over the spans
    ULONG firstVox;
    std::vector<SpanWant> spans;
};

void PrintTo(const AssignCase& c, std::ostream* os)
{
    *os << c.name;
}

class AssignTable : public Assign, public ::testing::WithParamInterface<AssignCase>
{
};

TEST_P(AssignTable, GivesEverySpanItsDsps)
{
    const AssignCase& c = GetParam();
    Take(c.code, uint8_t(c.spans.size()), c.wm, c.ssx, c.firstVox);
    ASSERT_EQ(AssignAll(), -1) << LastError();
    for (size_t j = 0; j < c.spans.size(); ++j)
    {
        const PCM& p = pB->pPcm[j];
        const SpanWant& w = c.spans[j];
        EXPECT_EQ(p.ucDspSel, w.dspSel) << "span " << j;
        EXPECT_EQ(p.ucDspSelTs, w.dspSelTs) << "span " << j;
        EXPECT_EQ(p.wDspBlockId, w.block) << "span " << j;
        EXPECT_EQ(p.ucLinkDspSel[0], w.hdlc) << "span " << j;
        EXPECT_EQ(p.ucVoxDspSel, w.vox) << "span " << j;
        EXPECT_EQ(p.ucVoxDspSelHi, w.voxHi) << "span " << j;
    }
}

constexpr uint8_t SS7 = 7, ISDNN = 2, ISDNU = 0, SS1 = 1;

INSTANTIATE_TEST_SUITE_P(
    Families, AssignTable,
    ::testing::Values(
        // Host-port boards: one signalling block on the 60-channel board.
        AssignCase{"c15", 15, 0, {ISDNN}, 2, {{4, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 2, 0}}},
        AssignCase{"c16",
                   16,
                   0,
                   {ISDNN},
                   2,
                   {{4, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 1, 0}, {12, 0, 0, 0, 2, 0}, {12, 0, 1, 0, 3, 0}}},
        AssignCase{
            "c279_wm0", 279, 0, {SS7}, 2, {{4, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 1, 0}, {12, 0, 0, 0, 2, 0}}},
        // Voice DSPs skip two after every eight spans.
        AssignCase{"c280",
                   280,
                   1,
                   {SS7},
                   2,
                   {{4, 0, 0, 0, 0, 0},
                    {4, 0, 1, 0, 1, 0},
                    {12, 0, 0, 0, 2, 0},
                    {12, 0, 1, 0, 3, 0},
                    {12, 0, 0, 0, 4, 0},
                    {12, 0, 1, 0, 5, 0},
                    {12, 0, 0, 0, 6, 0},
                    {12, 0, 1, 0, 7, 0},
                    {12, 0, 0, 0, 10, 0},
                    {12, 0, 1, 0, 11, 0}}},
        // By the span map (identity), past the first voice DSP and 8.
        AssignCase{
            "c289", 289, 0, {SS7}, 2, {{4, 0, 0, 0, 10, 0}, {4, 0, 1, 0, 11, 0}, {12, 0, 0, 0, 12, 0}}},
        // Work mode 1: a pair of voice DSPs per two spans, one link per span.
        AssignCase{"c295_wm1",
                   295,
                   1,
                   {SS7},
                   2,
                   {{4, 1, 0, 0, 12, 13}, {4, 2, 1, 0, 12, 13}, {12, 3, 0, 0, 4, 5}, {12, 4, 1, 0, 4, 5}}},
        AssignCase{"c323_wm1",
                   323,
                   1,
                   {SS7},
                   2,
                   {{4, 1, 0, 0, 4, 5}, {4, 2, 1, 1, 4, 5}, {12, 3, 0, 2, 12, 13}, {12, 4, 1, 3, 12, 13}}},
        AssignCase{"c339_wm1",
                   339,
                   1,
                   {SS7},
                   2,
                   {{4, 1, 0, 0, 4, 5}, {4, 2, 1, 1, 4, 5}, {12, 3, 0, 2, 6, 7}, {12, 4, 1, 3, 6, 7}}},
        AssignCase{"c323_wm3",
                   323,
                   3,
                   {SS7},
                   2,
                   {{0, 0, 0, 0, 12, 0}, {0, 0, 1, 0, 16, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 8, 0}}},
        AssignCase{"c295_wm2", 295, 2, {SS7}, 2, {{4, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 0, 0}}},
        // Four network-side spans share DSP 0, the fifth takes DSP 1.
        AssignCase{"c300_wm0",
                   300,
                   0,
                   {ISDNN},
                   2,
                   {{0, 0, 0, 0, 12, 0},
                    {0, 1, 1, 0, 13, 0},
                    {0, 2, 2, 0, 14, 0},
                    {0, 3, 3, 0, 15, 0},
                    {1, 4, 4, 1, 16, 0}}},
        // Spans of no signalling kind keep "none".
        AssignCase{"c306_wm0_ss1", 306, 0, {SS1}, 2, {{N, N, 0, 0, 12, 0}, {N, N, 1, 0, 13, 0}}},
        AssignCase{"c300_wm1", 300, 1, {ISDNN}, 2, {{4, 0, 0, 0, 0, 0}, {4, 0, 1, 0, 0, 0}}},
        // One shared SS7 DSP on descriptor 8.
        AssignCase{"c325_wm0",
                   325,
                   0,
                   {SS7},
                   2,
                   {{8, 0, 0, 8, 4, 0}, {8, 1, 1, 8, 5, 0}, {8, 2, 2, 8, 6, 0}, {8, 3, 3, 8, 7, 0}}},
        AssignCase{"c325_wm2",
                   325,
                   2,
                   {SS7},
                   2,
                   {{4, 0, 0, 4, 0, 0}, {5, 0, 1, 5, 0, 0}, {6, 0, 2, 6, 0, 0}, {7, 0, 3, 7, 0, 0}}},
        AssignCase{
            "c325_wm3", 325, 3, {SS7}, 2, {{4, 0, 0, 0, 4, 0}, {4, 0, 1, 0, 5, 0}, {12, 0, 0, 0, 6, 0}}},
        AssignCase{
            "c325_wm5", 325, 5, {SS7}, 2, {{8, 4, 0, 0, 4, 0}, {8, 5, 1, 0, 5, 0}, {8, 6, 0, 0, 6, 0}}},
        // Links by the voice DSP offset: four on DSP 0, then DSP 1.
        AssignCase{"c32_wm0_f4",
                   32,
                   0,
                   {SS7},
                   4,
                   {{0, 0, 0, 0, 12, 0},
                    {0, 1, 1, 0, 13, 0},
                    {0, 2, 2, 0, 14, 0},
                    {0, 3, 3, 0, 15, 0},
                    {1, 4, 4, 1, 16, 0},
                    {1, 5, 5, 1, 17, 0}}},
        AssignCase{"c307_wm7_f2",
                   307,
                   7,
                   {SS7},
                   2,
                   {{0, 0, 0, 0, 10, 0},
                    {0, 1, 1, 0, 11, 0},
                    {0, 2, 2, 0, 12, 0},
                    {0, 3, 3, 0, 13, 0},
                    {1, 0, 4, 1, 14, 0},
                    {1, 1, 5, 1, 15, 0}}},
        AssignCase{"c290_wm2_f4",
                   290,
                   2,
                   {SS7},
                   4,
                   {{12, 0, 0, 12, 0, 0}, {13, 0, 1, 13, 0, 0}, {14, 0, 2, 14, 0, 0}, {15, 0, 3, 15, 0, 0}}},
        AssignCase{"c310_wm6_f2", 310, 6, {SS7}, 2, {{0, 0, 0, 0, 10, 0}, {0, 1, 1, 0, 11, 0}}},
        AssignCase{"c290_wm3_f2", 290, 3, {SS7}, 2, {{4, 0, 0, 0, 10, 0}, {4, 0, 1, 0, 11, 0}}},
        // The wide board: only SS7 spans take their counter as the block.
        AssignCase{"c352_wm0",
                   352,
                   0,
                   {ISDNN, ISDNN, SS7, ISDNN, SS7},
                   2,
                   {{0, 0, 0, 0, 4, 0},
                    {0, 1, 1, 0, 5, 0},
                    {1, 4, 0, 1, 6, 0},
                    {0, 2, 1, 0, 7, 0},
                    {1, 5, 1, 1, 8, 0}}},
        AssignCase{"c352_wm1", 352, 1, {SS7}, 2, {{0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}}},
        AssignCase{"c384_wm0",
                   384,
                   0,
                   {SS7, ISDNU},
                   2,
                   {{0, 0, 0, 0, 4, 0}, {1, 4, 1, 1, 5, 0}, {0, 1, 1, 0, 6, 0}, {1, 5, 1, 1, 7, 0}}},
        AssignCase{
            "c321_wm1", 321, 1, {SS7}, 2, {{0, 1, 0, 0, 4, 0}, {0, 2, 1, 0, 5, 0}, {0, 3, 0, 0, 6, 0}}},
        AssignCase{
            "c326_wm3", 326, 3, {SS7}, 2, {{0, 1, 0, 0, 4, 0}, {0, 2, 1, 1, 5, 0}, {0, 3, 0, 2, 12, 0}}}));

TEST_F(Assign, SharedDescriptorsRecordTheirSpans)
{
    Take(300, 5, 0, {ISDNN});
    ASSERT_EQ(AssignAll(), -1);
    const SSX_DSP& d0 = pB->pSsxDsp[0];
    EXPECT_EQ(d0.dwResType, 2u);
    EXPECT_EQ(d0.ucSsxNum, 4);
    EXPECT_EQ(std::vector<UCHAR>(d0.ucPcmList, d0.ucPcmList + 4), (std::vector<UCHAR>{0, 1, 2, 3}));
    EXPECT_EQ(pB->pSsxDsp[1].dwResType, 2u);
    EXPECT_EQ(pB->pSsxDsp[1].ucSsxNum, 1);
    EXPECT_EQ(pB->pSsxDsp[1].ucPcmList[0], 4);
    EXPECT_EQ(pB->pSsxDsp[2].dwResType, 0xFFFFFFFFu);
    EXPECT_EQ(pB->pSsxDsp[19].ucResDspSel, 19);
    EXPECT_EQ(pB->ucIsdnNPcmCnt, 5);

    Take(325, 4, 2, {SS7});
    ASSERT_EQ(AssignAll(), -1);
    for (ULONG j = 0; j < 4; ++j)
    {
        EXPECT_EQ(pB->pSsxDsp[j].dwResType, 7u) << j;
        EXPECT_EQ(pB->pSsxDsp[j].ucSsxNum, 1) << j;
        EXPECT_EQ(pB->pSsxDsp[j].ucPcmList[0], j) << j;
    }
}

// A span that finds no signalling DSP fails the bring-up with a text rather
// than signalling on another span's DSP.
struct NoDspCase
{
    const char* name;
    USHORT code;
    uint32_t wm;
    std::vector<uint8_t> ssx;
    int failingSpan;
};

void PrintTo(const NoDspCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoSignallingDsp : public Assign, public ::testing::WithParamInterface<NoDspCase>
{
};

TEST_P(NoSignallingDsp, FailsWithText)
{
    const NoDspCase& c = GetParam();
    Take(c.code, uint8_t(c.ssx.size()), c.wm, c.ssx);
    EXPECT_EQ(AssignAll(), c.failingSpan);
    EXPECT_EQ(LastError(), "DSP Number is insufficient!");
}

INSTANTIATE_TEST_SUITE_P(Families, NoSignallingDsp,
                         ::testing::Values(
                             // Descriptors 8 and 9 go to the first two kinds; the third has none.
                             NoDspCase{"c325_third_kind", 325, 0, {SS7, ISDNN, ISDNU}, 2},
                             // Descriptors 0 to 3 all taken when the fifth network-side span needs a new one.
                             NoDspCase{"c300_all_taken",
                                       300,
                                       0,
                                       {SS7, ISDNN, ISDNU, SS7, SS7, SS7, SS7, ISDNN, ISDNN, ISDNN, ISDNN},
                                       10}));

// IP spans: two on each IP DSP, their channels on DSP channels 0-31 and
// 32-63; a fifth IP span has no IP DSP.
TEST_F(Assign, IpSpansTakeTheIpDsps)
{
    Take(32, 3, 0, {SS1});
    for (ULONG j = 0; j < 3; ++j)
        pB->pPcm[j].ucSsx = 8;
    pB->pPcm[0].wTsToCh[1] = 0;
    pB->pPcm[1].wTsToCh[5] = 1;
    pB->pPcm[2].wTsToCh[31] = 2;
    ASSERT_EQ(AssignAll(), -1);
    const UCHAR wantNo[3] = {0, 1, 2}, wantDsp[3] = {2, 2, 3};
    for (ULONG j = 0; j < 3; ++j)
    {
        const PCM& p = pB->pPcm[j];
        EXPECT_EQ(p.ucIpPcmNo, wantNo[j]) << j;
        EXPECT_EQ(p.ucIpDspSel, wantDsp[j]) << j;
        EXPECT_EQ(p.IpWords.wIpSysWRAddr, 0x2006);
        EXPECT_EQ(p.IpWords.wDspSendRdAddr, 0x1F00);
        EXPECT_EQ(p.IpWords.wDspRcvWrAddr, 0x1F02);
        EXPECT_EQ(p.IpWords.wSendRingDspAddr, 0x2508);
        EXPECT_EQ(p.IpWords.wRcvRingDspAddr, 0x6508);
        EXPECT_EQ(p.IpWords.wDspSentNumAddr, 0x1F06);
        EXPECT_EQ(p.IpWords.wSysSndedNumAddr, 0x1F86);
        // No signalling kind: no signalling DSP.
        EXPECT_EQ(p.ucDspSel, 0);
    }
    EXPECT_EQ(pB->pBCh[0].nIpDspCh, 1);
    EXPECT_EQ(pB->pBCh[1].nIpDspCh, 37);
    EXPECT_EQ(pB->pBCh[2].nIpDspCh, 31);
    EXPECT_EQ(pB->pBCh[2].dwIpPcmNo, 2u);

    Take(32, 5, 0, {SS1});
    for (ULONG j = 0; j < 5; ++j)
        pB->pPcm[j].ucSsx = 8;
    EXPECT_EQ(AssignAll(), 4);
    EXPECT_EQ(LastError(), "DSP Number is insufficient!");
}

TEST_F(Assign, LapdWordByFamily)
{
    Take(15, 2, 0, {ISDNN});
    ASSERT_EQ(AssignAll(), -1);
    EXPECT_EQ(PcmLapdWord(pB, 0), 0x15EE);
    EXPECT_EQ(PcmLapdWord(pB, 1), 0x15EE);

    Take(16, 2, 0, {ISDNN});
    ASSERT_EQ(AssignAll(), -1);
    EXPECT_EQ(PcmLapdWord(pB, 0), 0x15EE);
    EXPECT_EQ(PcmLapdWord(pB, 1), 0x15EF);

    // By the link index on the signalling DSP.
    Take(300, 3, 0, {ISDNN});
    ASSERT_EQ(AssignAll(), -1);
    EXPECT_EQ(PcmLapdWord(pB, 0), 0x15EE);
    EXPECT_EQ(PcmLapdWord(pB, 1), 0x15EF);
    EXPECT_EQ(PcmLapdWord(pB, 2), 0x15EE);
}

// ---------------------------------------------------------------------------
// Work mode 4: up to four links per fitted DSP.

struct Links31 : Assign
{
    void Fitted(std::vector<ULONG> dsps)
    {
        for (UCHAR& e : pB->ucDspExist)
            e = 255;
        for (ULONG d : dsps)
            pB->ucDspExist[d] = 0;
    }
};

TEST_F(Links31, PacksFourLinksPerDsp)
{
    Take(290, 2, 4, {SS7});
    Fitted({0, 1});
    pB->pPcm[0].dwSs7TsMask = 0x3E; // timeslots 1-5
    ASSERT_EQ(PcmAssignLinks31(pB), 1);
    const PCM& p = pB->pPcm[0];
    const UCHAR wantDsp[5] = {0, 0, 0, 0, 1}, wantLink[5] = {0, 1, 2, 3, 0};
    for (ULONG t = 1; t <= 5; ++t)
    {
        EXPECT_EQ(p.Ss7Link[1 + t].wEnabled, 1) << t;
        EXPECT_EQ(p.Ss7Link[1 + t].ucSsxDspIdx, wantDsp[t - 1]) << t;
        EXPECT_EQ(p.Ss7Link[1 + t].ucSsxLink, wantLink[t - 1]) << t;
        EXPECT_EQ(p.ucLinkDspSel[1 + t], wantDsp[t - 1]) << t;
    }
    EXPECT_EQ(p.Ss7Link[7].wEnabled, 0);
    EXPECT_EQ(pB->pSsxDsp[0].dwResType, 7u);
    EXPECT_EQ(pB->pSsxDsp[0].ucSsxNum, 4);
    EXPECT_EQ(std::vector<UCHAR>(pB->pSsxDsp[0].ucTsList, pB->pSsxDsp[0].ucTsList + 4),
              (std::vector<UCHAR>{1, 2, 3, 4}));
    EXPECT_EQ(pB->pSsxDsp[1].ucSsxNum, 1);
    EXPECT_EQ(pB->pSsxDsp[1].ucTsList[0], 5);
    EXPECT_EQ(pB->pSsxDsp[1].ucPcmList[0], 0);
    EXPECT_EQ(pB->pSsxDsp[2].dwResType, 0xFFFFFFFFu);
    EXPECT_EQ(p.ucDspSel, 4);
    EXPECT_EQ(pB->pPcm[1].ucDspSel, 4);
    EXPECT_EQ(pB->pPcm[1].wDspBlockId, 1);
}

TEST_F(Links31, MoreLinksThanFourPerFittedDspFail)
{
    Take(290, 2, 4, {SS7});
    Fitted({0, 1});
    pB->pPcm[0].dwSs7TsMask = 0x3E;  // 5 links
    pB->pPcm[1].dwSs7TsMask = 0x1E0; // 4 more
    EXPECT_EQ(PcmAssignLinks31(pB), 0);
    EXPECT_EQ(LastError(), "DSP Number is insufficient!");
}

// Timeslot 0 carries no link: its bit neither enables a link nor counts.
TEST_F(Links31, TimeslotZeroIsNoLink)
{
    Take(290, 1, 4, {SS7});
    Fitted({3});
    pB->pPcm[0].dwSs7TsMask = 0x1F;
    ASSERT_EQ(PcmAssignLinks31(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[0].Ss7Link[1].wEnabled, 0);
    EXPECT_EQ(pB->pSsxDsp[3].ucSsxNum, 4);
    EXPECT_EQ(pB->pPcm[0].Ss7Link[5].ucSsxDspIdx, 3);
}

// A full DSP hands on to the next fitted one, never to an absent one.
TEST_F(Links31, SkipsAbsentDspsWithinASpan)
{
    Take(290, 1, 4, {SS7});
    Fitted({0, 2});
    pB->pPcm[0].dwSs7TsMask = 0x1FE; // timeslots 1-8
    ASSERT_EQ(PcmAssignLinks31(pB), 1);
    for (ULONG t = 5; t <= 8; ++t)
        EXPECT_EQ(pB->pPcm[0].Ss7Link[1 + t].ucSsxDspIdx, 2) << t;
    EXPECT_EQ(pB->pSsxDsp[1].dwResType, 0xFFFFFFFFu);
    EXPECT_EQ(pB->pSsxDsp[2].ucSsxNum, 4);
}

} // namespace
