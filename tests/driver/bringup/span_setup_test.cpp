// Span set-up: channel placement and timeslot maps, framer ports, the DMA
// buffers by code and work mode, the clock reference, IP pairs, and every
// failure with its text and nothing left behind.
#include "span_fixture.h"

#include <algorithm>
#include <array>

namespace
{

using Span = bringup_test::SpanBoard;
using TsMap = std::array<USHORT, 32>;
constexpr USHORT X = 0xFFFF;

ULONG SizeOfPlay(const PCM& p)
{
    return p.pPlayDmaBuf == nullptr ? 0 : p.PlayDmaMem.Size;
}

TsMap MapOf(const PCM& p)
{
    TsMap m;
    std::copy(std::begin(p.wTsToCh), std::end(p.wTsToCh), m.begin());
    return m;
}

TEST_F(Span, E1ChannelsFillTimeslotsAroundTheSignallingTimeslot)
{
    Take(290, 2, 0, {1}, 2, 60);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(MapOf(pB->pPcm[0]), (TsMap{X, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                         X, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(MapOf(pB->pPcm[1]), (TsMap{X, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                         X, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
    EXPECT_EQ(pB->pBCh[15].ucPcmIdx, 0);
    EXPECT_EQ(pB->pBCh[15].ucTs, 17);
    EXPECT_EQ(pB->pBCh[30].ucPcmIdx, 1);
    EXPECT_EQ(pB->pBCh[30].ucTs, 1);
    EXPECT_EQ(pB->pBCh[59].ucTs, 31);
}

TEST_F(Span, TimeslotsBeyondTheChannelsCarryNone)
{
    Take(290, 2, 0, {1}, 2, 40);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(MapOf(pB->pPcm[1]), (TsMap{X, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, X, X, X, X, X,
                                         X, X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X, X, X, X, X}));
}

// The signalling channel of a T1 span names a T1 channel: 24 is timeslot 31,
// 0 is none.
TEST_F(Span, T1ChannelsSitOnTheT1Timeslots)
{
    Take(16, 2, 0, {1}, 2, 120, 1);
    pB->pPcm[0].nSs7SignalingTS = 24;
    pB->pPcm[1].nSs7SignalingTS = 0;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[0].nSs7SignalingTS, 31u);
    EXPECT_EQ(pB->pPcm[1].nSs7SignalingTS, 32u);
    EXPECT_EQ(MapOf(pB->pPcm[0]), (TsMap{X, 0,  1,  2,  X, 3,  4,  5,  X, 6,  7,  8,  X, 9,  10, 11,
                                         X, 12, 13, 14, X, 15, 16, 17, X, 18, 19, 20, X, 21, 22, X}));
    EXPECT_EQ(MapOf(pB->pPcm[1]), (TsMap{X, 23, 24, 25, X, 26, 27, 28, X, 29, 30, 31, X, 32, 33, 34,
                                         X, 35, 36, 37, X, 38, 39, 40, X, 41, 42, 43, X, 44, 45, 46}));
    EXPECT_TRUE(Logged("<ch=46> 23 <===>1 31"));
}

// Where no channel is placed, no timeslot names channel 0.
TEST_F(Span, UnplacedSpansMapNoChannel)
{
    const TsMap none{X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,
                     X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X};
    Take(384, 2, 1, {1}, 2, 0, 1); // T1 on the 32e path
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(MapOf(pB->pPcm[1]), none);
    Take(290, 2, 4, {7}, 2, 0, 1); // T1 in work mode 4
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(MapOf(pB->pPcm[0]), none);
}

// The module board's record has no span list: its one span is given here.
TEST_F(Span, ModuleBoardPlacesTimeslotsOneToEight)
{
    Open(341);
    ASSERT_EQ(InitBoardMode(pB), 1);
    pB->wMaxBCh = 31;
    pB->ucMaxPcm = 1;
    AllocArrays();
    pB->pPcm[0].ucSsx = 7;
    pB->pPcm[0].nSs7SignalingTS = 16;
    HookAdapter();
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    const PCM& p = pB->pPcm[0];
    EXPECT_EQ(MapOf(p), (TsMap{X, 0, 1, 2, 3, 4, 5, 6, 7, X, X, X, X, X, X, X,
                               X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X}));
    EXPECT_EQ(p.ucVoxDspSel, 4);
    EXPECT_EQ(p.ucDspSel, 0);
    EXPECT_EQ(pB->ucLref, 15);
    EXPECT_EQ(p.Ss7Link[0].pSendMsu, nullptr); // no link handler on this board
    EXPECT_EQ(SizeOfPlay(p), 7200u);
}

// One channel per span on code 289 and in work mode 3.
TEST_F(Span, OneChannelPerSpan)
{
    Take(289, 8, 0, {1});
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    for (ULONG j = 0; j < 8; ++j)
        EXPECT_EQ(pB->pBCh[j].ucPcmIdx, j);
    EXPECT_EQ(pB->pPcm[3].wTsToCh[1], X);

    Take(290, 4, 3, {1}, 2, 60);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pBCh[3].ucPcmIdx, 3);
    EXPECT_EQ(pB->pBCh[4].ucPcmIdx, 0);
    EXPECT_EQ(pB->pBCh[3].ucTs, 0);
}

TEST_F(Span, PointersAndFramerPorts)
{
    Take(16, 3, 0, {1});
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    const PPCM p = pB->pPcm;
    EXPECT_EQ(p[0].pFramerAddrReg, bar2 + 16);
    EXPECT_EQ(p[0].pFramerDataReg, bar2 + 16);
    EXPECT_EQ(p[1].pFramerDataReg, bar2 + 8);
    EXPECT_EQ(p[2].pFramerDataReg, bar2 + 18);
    EXPECT_EQ(p[2].ucPcmId, 2);
    EXPECT_EQ(p[2].wLineStatus, 0xFFFF);
    EXPECT_EQ(p[2].pBoard, pB);
    EXPECT_EQ(p[2].pHpiReg, &pB->pHpiReg);
    EXPECT_EQ(p[2].pdwWorkMode, &pB->dwWorkMode);
    EXPECT_EQ(p[2].pdwSs7Module, &pB->bSs7Daughter);
    EXPECT_EQ(p[2].pDspWin, &pB->DspWin);
    EXPECT_EQ(p[2].pDevExt, dev.get());

    // A 256-byte window: the small ports, two apart on the 60-channel board.
    Take(15, 2, 0, {1}, 2, 0, 0, 256);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[1].pFramerAddrReg, bar2 + 2);
    EXPECT_EQ(pB->pPcm[1].pFramerDataReg, bar2 + 18);
    Take(273, 2, 0, {1}, 2, 0, 0, 256);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[1].pFramerAddrReg, bar2 + 16);
    EXPECT_EQ(pB->pPcm[1].pFramerDataReg, bar2 + 8);
}

TEST_F(Span, StatusWordsOfTheLayout)
{
    Take(290, 1, 0, {1});
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[0].wStsBlockAddr, 0xDCE0);
    EXPECT_EQ(pB->pPcm[0].wStsRingAddr, 0xA760);
    Take(279, 1, 0, {1});
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[0].wStsBlockAddr, 0x7F10);
    EXPECT_EQ(pB->pPcm[0].wStsRingAddr, 0xC400);
}

// ---------------------------------------------------------------------------
// DMA buffers by code and work mode.

struct DmaCase
{
    USHORT code;
    uint32_t wm;
    uint8_t ssx;
    ULONG hdlc, play, rec, ip1, ip2;
};

void PrintTo(const DmaCase& c, std::ostream* os)
{
    *os << "code " << c.code << " wm " << c.wm << " ssx " << int(c.ssx);
}

class SpanDma : public Span, public ::testing::WithParamInterface<DmaCase>
{
};

ULONG SizeOf(PUCHAR p, const PLX_PHYSICAL_MEM& m)
{
    return p == nullptr ? 0 : m.Size;
}

TEST_P(SpanDma, AllocatesTheBuffersOfTheTable)
{
    const DmaCase& c = GetParam();
    Take(c.code, 1, c.wm, {c.ssx == 8 ? uint8_t(1) : c.ssx});
    pB->pPcm[0].ucSsx = c.ssx;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    const PCM& p = pB->pPcm[0];
    EXPECT_EQ(SizeOf(p.pHdlcDmaBuf, p.HdlcDmaMem), c.hdlc);
    EXPECT_EQ(SizeOf(p.pPlayDmaBuf, p.PlayDmaMem), c.play);
    EXPECT_EQ(SizeOf(p.pRecDmaBuf, p.RecDmaMem), c.rec);
    EXPECT_EQ(SizeOf(p.pIpDmaBuf1, p.IpDmaMem1), c.ip1);
    EXPECT_EQ(SizeOf(p.pIpDmaBuf2, p.IpDmaMem2), c.ip2);
    EXPECT_EQ(p.wHdlcCtrlRdAddr, c.hdlc ? 3084 : 0);
    EXPECT_EQ(p.wHdlcCtrlWrAddr, c.hdlc ? 3086 : 0);
    EXPECT_FALSE(p.PlayDmaMem.bCacheable);
    EXPECT_FALSE(p.HdlcDmaMem.bCacheable);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SpanDma,
    ::testing::Values(DmaCase{290, 1, 7, 8192, 7200, 6144, 0, 0}, DmaCase{300, 2, 7, 0, 6144, 6144, 0, 0},
                      DmaCase{280, 3, 7, 16384, 0, 0, 0, 0}, DmaCase{310, 0, 7, 0, 7200, 4216, 0, 0},
                      DmaCase{32, 0, 8, 0, 7200, 4216, 16384, 11264}, DmaCase{325, 5, 7, 0, 7200, 4216, 0, 0},
                      DmaCase{326, 1, 7, 8192, 7200, 6144, 0, 0}, DmaCase{384, 2, 7, 0, 7200, 4216, 0, 0},
                      DmaCase{321, 3, 7, 16384, 0, 0, 0, 0}, DmaCase{337, 7, 7, 0, 7200, 4216, 0, 0},
                      DmaCase{295, 1, 7, 8192, 7200, 3072, 0, 0}, DmaCase{323, 2, 7, 0, 0, 0, 0, 0},
                      DmaCase{339, 3, 7, 16384, 0, 0, 0, 0}, DmaCase{323, 0, 7, 0, 0, 0, 0, 0},
                      DmaCase{289, 1, 7, 16384, 0, 0, 0, 0}, DmaCase{289, 6, 7, 16384, 0, 0, 0, 0},
                      DmaCase{306, 0, 7, 0, 0, 0, 0, 0}, DmaCase{307, 1, 7, 0, 0, 0, 0, 0},
                      DmaCase{16, 1, 7, 0, 0, 0, 0, 0}, DmaCase{290, 4, 7, 0, 7200, 4216, 0, 0},
                      DmaCase{384, 4, 7, 0, 7200, 4216, 0, 0}));

// ---------------------------------------------------------------------------
// Clock reference and IP pairs.

TEST_F(Span, ClockFromTheFirstSpanFreeToClock)
{
    Take(300, 10, 1, {1});
    for (ULONG j = 0; j < 9; ++j)
        pB->pPcm[j].dwLineFlags = j % 2 ? 1 : 2;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->ucClkRefSpan, 9);
    EXPECT_EQ(pB->ucLref, 1);

    Take(290, 3, 1, {1});
    pB->pPcm[0].dwLineFlags = 3;
    pB->wPcm2Span[1] = 5;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->ucClkRefSpan, 5);
    EXPECT_EQ(pB->ucLref, 0);

    // None free: reference 15.
    Take(300, 2, 1, {1});
    pB->pPcm[0].dwLineFlags = pB->pPcm[1].dwLineFlags = 1;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->ucLref, 15);
    EXPECT_EQ(pB->ucClkRefSpan, 0);

    // Boards without the rule leave both alone.
    Take(16, 2, 1, {1});
    pB->ucLref = 0x55;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->ucLref, 0x55);
}

TEST_F(Span, ClockPerFramerChip)
{
    Take(279, 8, 0, {1});
    for (ULONG j = 0; j < 8; ++j)
        pB->pPcm[j].dwLineFlags = j == 1 ? 0 : 1;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->ucLref, 8);
    for (ULONG j = 0; j < 8; ++j)
        EXPECT_EQ(pB->pPcm[j].ucChipClkRef, j < 4 ? 2 : 1) << j;
}

TEST_F(Span, IpSpansPairOnTheirIpDsp)
{
    Take(32, 3, 0, {1});
    pB->ucIpEnable = 1;
    for (ULONG j = 0; j < 3; ++j)
        pB->pPcm[j].ucSsx = 8;
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    EXPECT_EQ(pB->pPcm[0].pIpPairPcm, &pB->pPcm[1]);
    EXPECT_EQ(pB->pPcm[1].pIpPairPcm, &pB->pPcm[0]);
    EXPECT_EQ(pB->pPcm[2].pIpPairPcm, nullptr);
}

// ---------------------------------------------------------------------------
// Failures: every allocation of the set-up fails in turn; each gives its text,
// and the frees leave nothing behind.

struct FailCase
{
    const char* name;
    USHORT code;
    uint32_t wm;
    std::vector<uint8_t> ssx;
    std::vector<std::string> texts; // of the allocations in order
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpanFailure : public Span, public ::testing::WithParamInterface<FailCase>
{
};

const std::string kSs7 = "InitSS7LinkHandler failed !", kIsdn = "InitISDNLinkHandler failed !",
                  kSs7x31 = "InitSS7_31LinkHandler failed !",
                  kDma = "ExAllocatePoolError,Insufficientresources!";

TEST_P(SpanFailure, EachAllocationFailsWithItsText)
{
    const FailCase& c = GetParam();
    for (size_t n = 1;; ++n)
    {
        Take(c.code, uint8_t(c.ssx.size()), c.wm, c.ssx);
        if (c.wm == 4)
        {
            pB->pPcm[0].dwSs7TsMask = 0x6; // timeslots 1 and 2
            pB->pPcm[1].dwSs7TsMask = 0x8;
        }
        const size_t live = kernel::pool_live_blocks().size();
        kernel::pool_fail_nth(n);
        const ULONG r = InitBPcm(pB);
        kernel::pool_clear_failures();
        if (n > c.texts.size())
        {
            EXPECT_EQ(r, 1u) << LastError();
            break;
        }
        EXPECT_EQ(r, 0u) << "allocation " << n;
        EXPECT_EQ(LastError(), c.texts[n - 1]) << "allocation " << n;
        FreeBPcm(pB);
        FreePcmDmaBuf(pB);
        EXPECT_EQ(kernel::pool_live_blocks().size(), live) << "allocation " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SpanFailure,
    ::testing::Values(
        FailCase{"trunk_wm1_ss7", 290, 1, {7, 7}, {kSs7, kDma, kDma, kDma, kSs7, kDma, kDma, kDma}},
        FailCase{"trunk_wm0_isdn", 300, 0, {2, 0}, {kIsdn, kDma, kDma, kIsdn, kDma, kDma}},
        FailCase{"e32_wm2", 384, 2, {7, 2}, {kDma, kDma, kDma, kDma}},
        FailCase{"hdlc_wm3", 289, 3, {7}, {kDma}},
        FailCase{"vl30_wm2_own_dsp", 325, 2, {7, 7}, {kSs7, kDma, kDma, kSs7, kDma, kDma}},
        FailCase{"links31", 290, 4, {7, 7}, {kSs7x31, kSs7x31, kDma, kDma, kSs7x31, kDma, kDma}}));

// ---------------------------------------------------------------------------
// Every family of the configuration builder in every work mode, with spans
// of every signalling kind: what the set-up places holds together, every
// allocation that fails gives one of the set-up's texts, and the frees leave
// nothing behind.

struct SweepCase
{
    USHORT code;
    uint8_t spans;
    uint32_t wm;
};

void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << "code " << c.code << " spans " << int(c.spans) << " wm " << c.wm;
}

class SpanSweep : public Span, public ::testing::WithParamInterface<SweepCase>
{
  public:
    void TakeCase()
    {
        const SweepCase& c = GetParam();
        Take(c.code, c.spans, c.wm, {7, 2, 0, 1});
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            pB->pPcm[j].dwSs7TsMask = 0x00010003; // timeslots 0, 1 and 16
        for (ULONG d = 1; d < BOARD_DSP_COUNT; d += 3)
            pB->ucDspExist[d] = 255;
    }

    // Every placed timeslot names a channel of the board that sits there,
    // and no channel sits on two.
    void ExpectPlacementHolds()
    {
        std::vector<int> seen(pB->wMaxBCh, 0);
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            for (ULONG t = 0; t < 32; ++t)
            {
                const USHORT c = pB->pPcm[j].wTsToCh[t];
                if (c == X)
                    continue;
                ASSERT_LT(c, pB->wMaxBCh) << "span " << j << " ts " << t;
                EXPECT_EQ(pB->pBCh[c].ucPcmIdx, j) << "channel " << c;
                EXPECT_EQ(pB->pBCh[c].ucTs, t) << "channel " << c;
                EXPECT_EQ(seen[c]++, 0) << "channel " << c;
            }
    }

    // Links only on fitted DSPs, never on timeslot 0; every buffer of the
    // table is there.
    void ExpectSpansHold()
    {
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        {
            const PCM& p = pB->pPcm[j];
            EXPECT_EQ(p.Ss7Link[1].wEnabled, 0) << "span " << j;
            for (ULONG r = 2; r < PCM_LINK_RECORDS; ++r)
            {
                if (p.Ss7Link[r].wEnabled)
                {
                    EXPECT_EQ(pB->ucDspExist[p.ucLinkDspSel[r]], 0) << "span " << j << " record " << r;
                }
            }
            SPAN_DMA_SIZES s;
            SpanDmaSizes(pB, j, &s);
            EXPECT_EQ(p.pPlayDmaBuf != nullptr, s.dwPlay != 0) << "span " << j;
            EXPECT_EQ(p.pRecDmaBuf != nullptr, s.dwRec != 0) << "span " << j;
            EXPECT_EQ(p.pHdlcDmaBuf != nullptr, s.dwHdlc != 0) << "span " << j;
            EXPECT_EQ(p.pIpDmaBuf1 != nullptr, s.dwIp1 != 0) << "span " << j;
        }
    }

    void Free()
    {
        FreeBPcm(pB);
        FreePcmDmaBuf(pB);
    }
};

TEST_P(SpanSweep, SetsUpOrFailsWithItsTextAndFreesAll)
{
    TakeCase();
    const size_t live = kernel::pool_live_blocks().size();
    const ULONG r = InitBPcm(pB);
    const size_t made = kernel::pool_live_blocks().size() - live;
    if (r == 1)
    {
        ExpectPlacementHolds();
        ExpectSpansHold();
    }
    else
        EXPECT_EQ(LastError(), "DSP Number is insufficient!");
    Free();
    EXPECT_EQ(kernel::pool_live_blocks().size(), live);

    const std::vector<std::string> texts{kSs7, kIsdn, kSs7x31, kDma};
    for (size_t n = 1; n <= made; ++n)
    {
        TakeCase();
        const size_t before = kernel::pool_live_blocks().size();
        kernel::pool_fail_nth(n);
        EXPECT_EQ(InitBPcm(pB), 0u) << "allocation " << n;
        kernel::pool_clear_failures();
        EXPECT_NE(std::find(texts.begin(), texts.end(), LastError()), texts.end())
            << "allocation " << n << ": " << LastError();
        Free();
        EXPECT_EQ(kernel::pool_live_blocks().size(), before) << "allocation " << n;
    }
}

std::vector<SweepCase> SweepCases()
{
    // The families of the builder with spans: the host-port digital board,
    // the trunk board, the 16E1 board, the 120e board and the 32e board.
    const std::vector<std::pair<USHORT, uint8_t>> families{{16, 4}, {290, 4}, {279, 16}, {325, 4}, {384, 8}};
    std::vector<SweepCase> v;
    for (const auto& f : families)
        for (uint32_t wm = 0; wm <= 7; ++wm)
            v.push_back({f.first, f.second, wm});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Families, SpanSweep, ::testing::ValuesIn(SweepCases()));

} // namespace
