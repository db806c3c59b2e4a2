// The signalling-resource DSP descriptors per family and work mode: DSP
// select, rings and mailboxes, the DSP addresses each link gets, and the
// clearing of the links' parameter blocks.
#include "services/SsxDsp.h"

#include "span_fixture.h"

#include <tuple>

namespace
{

constexpr uint8_t SS7 = 7, ISDNN = 2;

// Rings and mailboxes of a descriptor: changeover read pointer, status block,
// receive ring, changeover ring.
struct Rings
{
    USHORT cho, status, rx, choRing;
};
constexpr Rings kShared{0x6200, 0x624A, 0x700, 0x11A2};
constexpr Rings kDma{0xBE42, 0xBE56, 0x700, 0x700};
constexpr Rings kNone{0, 0, 0, 0};

// A link record's DSP addresses: transmit write pointer, parameter block,
// receive-stop word, transmit ring.
struct LinkAddrs
{
    USHORT txWr, para, rxStop, txRing;
};
constexpr LinkAddrs kSlot0{0x6202, 0x6204, 0x6212, 0xD42};
constexpr LinkAddrs kSlot1{0x6214, 0x6216, 0x6224, 0xE5A};
constexpr LinkAddrs kSlot2{0x6226, 0x6228, 0x6236, 0xF72};
constexpr LinkAddrs kSlot3{0x6238, 0x623A, 0x6248, 0x108A};
constexpr LinkAddrs kDmaLink{0xBE44, 0xBE46, 0xBE54, 0x1F00};
constexpr LinkAddrs kNoLink{0, 0, 0, 0};

struct Ssx : bringup_test::SpanBoard
{
    // A board set up by span set-up and then by the descriptor set-up.
    void Make(USHORT code, uint32_t wm, const std::vector<uint8_t>& ssx, UCHAR resDsps, ULONG firstVox = 2)
    {
        Take(code, uint8_t(ssx.size()), wm, ssx, firstVox);
        pB->ucResDspNum = resDsps;
    }

    void Run()
    {
        ASSERT_EQ(InitBPcm(pB), 1) << LastError();
        InitSsxDspPara(pB);
    }

    void ExpectRings(ULONG n, const Rings& r)
    {
        const SSX_DSP& d = pB->pSsxDsp[n];
        EXPECT_EQ(std::make_tuple(d.wChoRdPntrAddr, d.wStatusAddr, d.wRxRingAddr, d.wChoRingAddr),
                  std::make_tuple(r.cho, r.status, r.rx, r.choRing))
            << "descriptor " << n;
    }

    void ExpectLink(ULONG j, ULONG record, const LinkAddrs& a)
    {
        const SS7_LINK_CTRL& l = pB->pPcm[j].Ss7Link[record];
        EXPECT_EQ(std::make_tuple(l.wTxWrPntrAddr, l.wParaAddr, l.wRxStopAddr, l.wTxRingAddr),
                  std::make_tuple(a.txWr, a.para, a.rxStop, a.txRing))
            << "span " << j << " record " << record;
    }

    std::vector<UCHAR> Selects(ULONG count)
    {
        std::vector<UCHAR> v;
        for (ULONG n = 0; n < count; ++n)
            v.push_back(pB->pSsxDsp[n].ucResDspSel);
        return v;
    }
};

// ---------------------------------------------------------------------------
// DSP selects by family and work mode.

struct SelectCase
{
    const char* name;
    USHORT code;
    uint32_t wm;
    ULONG firstVox;
    UCHAR resDsps;
    std::vector<UCHAR> selects;
};

void PrintTo(const SelectCase& c, std::ostream* os)
{
    *os << c.name;
}

class SsxSelect : public Ssx, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(SsxSelect, SelectsTheFamilysDsps)
{
    const SelectCase& c = GetParam();
    Make(c.code, c.wm, {SS7}, c.resDsps, c.firstVox);
    Run();
    EXPECT_EQ(Selects(c.resDsps), c.selects);
    for (ULONG n = 0; n < c.resDsps; ++n)
        EXPECT_EQ(pB->pSsxDsp[n].pDspWin, &pB->DspWin) << n;
    // Descriptors past those in use are left as span set-up made them.
    EXPECT_EQ(pB->pSsxDsp[c.resDsps].ucResDspSel, c.resDsps);
    EXPECT_EQ(pB->pSsxDsp[c.resDsps].pDspWin, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SsxSelect,
    ::testing::Values(SelectCase{"c279_wm0", 279, 0, 2, 4, {16, 17, 18, 19}},
                      SelectCase{"c278_wm1", 278, 1, 2, 4, {16, 17, 18, 19}},
                      SelectCase{"c280_wm0", 280, 0, 2, 4, {8, 9, 18, 19}},
                      SelectCase{"c290_wm0", 290, 0, 2, 4, {0, 1, 2, 3}},
                      SelectCase{"c310_wm7", 310, 7, 2, 4, {0, 1, 2, 3}},
                      SelectCase{"c32_wm1", 32, 1, 2, 1, {0}},
                      SelectCase{"c32_wm2_f4", 32, 2, 4, 8, {12, 13, 14, 15, 16, 17, 18, 19}},
                      SelectCase{"c290_wm2_f2", 290, 2, 2, 8, {10, 11, 12, 13, 14, 15, 16, 17}},
                      SelectCase{"c325_wm0", 325, 0, 2, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      SelectCase{"c384_wm0", 384, 0, 2, 4, {0, 1, 2, 3}},
                      SelectCase{"c307_wm2", 307, 2, 2, 8, {0, 1, 2, 3, 4, 5, 6, 7}}));

// ---------------------------------------------------------------------------
// Rings and link addresses.

// Spans of SS7 share a DSP and take the slot of their link index; spans of
// another kind, and free descriptors, get no link addresses.
TEST_F(Ssx, SharedDspGivesEachSs7SpanItsSlot)
{
    Make(32, 0, {SS7, SS7, SS7, SS7, SS7, SS7, ISDNN}, 4, 4);
    Run();
    ExpectRings(0, kShared);
    ExpectRings(1, kShared);
    ExpectRings(2, kShared);
    ExpectRings(3, kShared);
    ExpectLink(0, 0, kSlot0);
    ExpectLink(1, 0, kSlot1);
    ExpectLink(2, 0, kSlot2);
    ExpectLink(3, 0, kSlot3);
    ExpectLink(4, 0, kSlot0); // link index 4 on DSP 1: slot 0
    ExpectLink(5, 0, kSlot1); // link index 5
    ExpectLink(6, 0, kNoLink);
    EXPECT_EQ(pB->pSsxDsp[2].dwResType, 2u); // the network-side ISDN span's
}

// An SS7 span whose timeslot 16 carries voice has no link on the DSP.
TEST_F(Ssx, Timeslot16AsCircuitHasNoLink)
{
    Make(290, 0, {SS7, SS7}, 4);
    pB->pPcm[1].nTs16AsCircuit = 1;
    Run();
    ExpectLink(0, 0, kSlot0);
    ExpectLink(1, 0, kNoLink);
}

TEST_F(Ssx, VoiceBoardSharesDescriptorEight)
{
    Make(325, 0, {SS7, SS7}, 10);
    Run();
    EXPECT_EQ(pB->pSsxDsp[8].ucResDspSel, 8);
    ExpectRings(8, kShared);
    ExpectLink(0, 0, kSlot0);
    ExpectLink(1, 0, kSlot1);
}

// Work mode 2: one link per DSP, descriptor n on span n; descriptors past the
// spans write no span.
TEST_F(Ssx, DmaModeGivesSpanNItsDescriptor)
{
    Make(32, 2, {SS7, SS7}, 8, 4);
    Run();
    for (ULONG n = 0; n < 8; ++n)
        ExpectRings(n, kDma);
    ExpectLink(0, 0, kDmaLink);
    ExpectLink(1, 0, kDmaLink);
    EXPECT_EQ(pB->pSsxDsp[1].ucResDspSel, 13);
    EXPECT_EQ(pB->pPcm[1].ucDspSel, 13);
}

// Work mode 4: each link record takes its slot on its DSP; free descriptors
// are left alone.
TEST_F(Ssx, MultiLinkRecordsTakeTheirSlots)
{
    Make(290, 4, {SS7, SS7}, 20);
    for (UCHAR& e : pB->ucDspExist)
        e = 255;
    pB->ucDspExist[0] = pB->ucDspExist[2] = 0;
    pB->pPcm[0].dwSs7TsMask = 0x3E; // timeslots 1-5
    pB->pPcm[1].dwSs7TsMask = 0x10; // timeslot 4
    Run();
    ExpectRings(0, kShared);
    ExpectRings(2, kShared);
    ExpectRings(1, kNone);
    EXPECT_EQ(pB->pSsxDsp[2].ucResDspSel, 2);
    ExpectLink(0, 2, kSlot0);
    ExpectLink(0, 3, kSlot1);
    ExpectLink(0, 4, kSlot2);
    ExpectLink(0, 5, kSlot3);
    ExpectLink(0, 6, kSlot0); // on DSP 2
    ExpectLink(1, 5, kSlot1); // on DSP 2
    ExpectLink(0, 0, kNoLink);
    ExpectLink(0, 7, kNoLink);
}

TEST_F(Ssx, PointersRestartAtZero)
{
    Make(290, 0, {SS7}, 4);
    ASSERT_EQ(InitBPcm(pB), 1) << LastError();
    SSX_DSP& d = pB->pSsxDsp[0];
    d.wChoRdPntr = d.wRxRdPntr = d.wRxMsu_DspWrite_Data = d.wChgMsu_DspWrite_Data = 9;
    SS7_LINK_CTRL& l = pB->pPcm[0].Ss7Link[0];
    l.wTxWrPntr = l.wRxStop = l.wTxMsu_DspRead_Data = 9;
    InitSsxDspPara(pB);
    EXPECT_EQ(std::make_tuple(d.wChoRdPntr, d.wRxRdPntr, d.wRxMsu_DspWrite_Data, d.wChgMsu_DspWrite_Data),
              std::make_tuple(0, 0, 0, 0));
    EXPECT_EQ(std::make_tuple(l.wTxWrPntr, l.wRxStop, l.wTxMsu_DspRead_Data), std::make_tuple(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Clearing the parameter blocks once the firmware runs.

struct DspWrite
{
    UCHAR dsp;
    USHORT addr;
    ULONG words;
    bool operator==(const DspWrite&) const = default;
};

void PrintTo(const DspWrite& w, std::ostream* os)
{
    *os << "{dsp " << int(w.dsp) << ", 0x" << std::hex << w.addr << std::dec << ", " << w.words << "}";
}

std::vector<DspWrite>* g_writes = nullptr;
bool g_writeFails = false;

ULONG RecordWrite(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf, ULONG nWords)
{
    for (ULONG i = 0; i < nWords; ++i)
        EXPECT_EQ(pBuf[i], 0) << "word " << i << " at 0x" << std::hex << wAddr;
    g_writes->push_back({ucDsp, wAddr, nWords});
    return g_writeFails ? 0 : nWords;
}

struct SsxLinkPara : Ssx
{
    std::vector<DspWrite> writes;

    SsxLinkPara()
    {
        g_writes = &writes;
        g_writeFails = false;
    }
    ~SsxLinkPara() override { g_writes = nullptr; }

    ULONG Clear()
    {
        pB->ops.WriteDsp32 = RecordWrite;
        return InitSsxLinkPara(pB);
    }
};

TEST_F(SsxLinkPara, ClearsEachSs7LinksBlockAndReceiveStop)
{
    Make(290, 0, {SS7, ISDNN, SS7}, 4);
    Run();
    EXPECT_EQ(Clear(), 1u);
    EXPECT_EQ(writes,
              (std::vector<DspWrite>{{0, 0x6200, 1}, {0, 0x6204, 8}, {0, 0x6200, 1}, {0, 0x6216, 8}}));
}

TEST_F(SsxLinkPara, DmaModeClearsBeforeTheStatusBlock)
{
    Make(32, 2, {SS7, SS7}, 8, 4);
    Run();
    EXPECT_EQ(Clear(), 1u);
    EXPECT_EQ(writes,
              (std::vector<DspWrite>{{12, 0xBE42, 1}, {12, 0xBE46, 8}, {13, 0xBE42, 1}, {13, 0xBE46, 8}}));
}

TEST_F(SsxLinkPara, MultiLinkClearsEveryLinksBlock)
{
    Make(290, 4, {SS7}, 20);
    pB->pPcm[0].dwSs7TsMask = 0x6; // timeslots 1 and 2
    Run();
    EXPECT_EQ(Clear(), 1u);
    EXPECT_EQ(writes,
              (std::vector<DspWrite>{{0, 0x6200, 1}, {0, 0x6204, 8}, {0, 0x6200, 1}, {0, 0x6216, 8}}));
}

TEST_F(SsxLinkPara, NothingInMonitoringAndSpyModes)
{
    for (uint32_t wm : {1u, 3u})
    {
        Make(290, wm, {SS7}, 4);
        Run();
        EXPECT_EQ(Clear(), 1u) << wm;
        EXPECT_TRUE(writes.empty()) << wm;
    }
}

TEST_F(SsxLinkPara, AFailedWriteFails)
{
    Make(290, 0, {SS7}, 4);
    Run();
    g_writeFails = true;
    EXPECT_EQ(Clear(), 0u);
}

} // namespace
