// The SS7 passes of the signalling-resource DSPs over boards set up by span
// set-up and the descriptor set-up, with the DSP memory played by the test:
// status entries to MTP2 status messages, ring records to the library with
// their slot's span and link, the library's MSUs into the slots' transmit
// rings, credits and receive-stop words, and rings whose pointers, slots and
// lengths are out of range.
#include "services/ChannelServices.h"
#include "services/Ss7Link.h"
#include "services/SsxDsp.h"

#include "span_fixture.h"
#include "ss7_messages.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr uint8_t SS7 = 7, ISDNN = 2;

// DSP memory by (DSP select, byte address), and the writes made to it.
std::map<std::pair<unsigned, unsigned>, uint16_t> g_mem;
struct DspWrite
{
    unsigned sel, addr;
    std::vector<uint16_t> words;
    bool operator==(const DspWrite&) const = default;
};
std::vector<DspWrite> g_writes;

void PrintTo(const DspWrite& w, std::ostream* os)
{
    *os << "{dsp " << w.sel << " @0x" << std::hex << w.addr << std::dec << ":";
    for (uint16_t v : w.words)
        *os << " " << v;
    *os << "}";
}

ULONG FakeRead(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR sel, USHORT addr, PUSHORT buf, ULONG n)
{
    for (ULONG i = 0; i < n; ++i)
        buf[i] = g_mem[{sel, unsigned(addr + 2 * i)}];
    return n;
}
ULONG FakeWrite(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR sel, USHORT addr, PUSHORT buf, ULONG n)
{
    g_writes.push_back(DspWrite{sel, addr, std::vector<uint16_t>(buf, buf + n)});
    for (ULONG i = 0; i < n; ++i)
        g_mem[{sel, unsigned(addr + 2 * i)}] = buf[i];
    return n;
}

using ss7_test::Le;
using ss7_test::Msg;

// Receive ring 0x700, status block 0x624A, changeover ring 0x11A2 and its
// read-pointer mailbox 0x6200; slot t's transmit ring 0xD42 + 280 t, its
// write-pointer mailbox 0x6202 + 18 t and receive-stop word 0x6212 + 18 t.
constexpr unsigned kRx = 0x700, kStatus = 0x624A, kCho = 0x11A2, kChoRd = 0x6200;
constexpr unsigned TxRing(unsigned t)
{
    return 0xD42 + 280 * t;
}
constexpr unsigned TxWr(unsigned t)
{
    return 0x6202 + 18 * t;
}
constexpr unsigned RxStop(unsigned t)
{
    return 0x6212 + 18 * t;
}

struct Hdc : bringup_test::SpanBoard
{
    PFIFO_CTRL q = nullptr;

    // Spans of the given kinds on a board brought through span set-up and
    // the descriptor set-up, on the test's DSP memory, all posting to q.
    void Make(USHORT code, uint32_t wm, const std::vector<uint8_t>& ssx, UCHAR resDsps, ULONG firstVox,
              const std::vector<std::pair<ULONG, ULONG>>& tsMasks = {}, const std::vector<ULONG>& dsps = {})
    {
        Take(code, uint8_t(ssx.size()), wm, ssx, firstVox);
        pB->ucResDspNum = resDsps;
        if (!dsps.empty())
        {
            for (UCHAR& e : pB->ucDspExist)
                e = 255;
            for (ULONG d : dsps)
                pB->ucDspExist[d] = 0;
        }
        for (const auto& [j, mask] : tsMasks)
            pB->pPcm[j].dwSs7TsMask = mask;
        ASSERT_EQ(InitBPcm(pB), 1) << LastError();
        InitSsxDspPara(pB);
        pB->ops.ReadDspBurstEx = FakeRead;
        pB->ops.WriteDsp32 = FakeWrite;
        q = FIFO_Create(u"pQ_SysToDll", 65536);
        ASSERT_NE(q, nullptr);
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            pB->pPcm[j].pQ_SysToDll = q;
        g_mem.clear();
        g_writes.clear();
        kernel::clear_debug_log();
    }

    void TearDown() override
    {
        if (q != nullptr)
            FIFO_Free(q);
        q = nullptr;
        SpanBoard::TearDown();
    }

    void Set(unsigned sel, unsigned addr, std::initializer_list<unsigned> words)
    {
        for (unsigned w : words)
        {
            g_mem[{sel, addr}] = uint16_t(w);
            addr += 2;
        }
    }
    uint16_t Word(unsigned sel, unsigned addr) { return g_mem[{sel, addr}]; }
    // The status block: receive and changeover write pointers, then entries.
    void Status(unsigned sel, unsigned rxWr, unsigned choWr, std::initializer_list<unsigned> entries = {})
    {
        Set(sel, kStatus, {rxWr, choWr});
        unsigned a = kStatus + 4;
        for (unsigned w : entries)
        {
            g_mem[{sel, a}] = uint16_t(w);
            a += 2;
        }
    }

    void Command(UCHAR code, USHORT para, const std::vector<uint8_t>& bytes)
    {
        ss7_test::Ss7Command(pB, code, para, bytes);
    }

    std::vector<Msg> Messages() { return ss7_test::TakeMessages(q); }

    std::vector<DspWrite> Writes()
    {
        std::vector<DspWrite> w;
        w.swap(g_writes);
        return w;
    }

    unsigned Logged(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& line : kernel::debug_log())
            n += line == text;
        return n;
    }

    SS7_LINK_CTRL& Link(ULONG j, ULONG record = 0) { return pB->pPcm[j].Ss7Link[record]; }
};

// Code 32 in work mode 0: spans 0-3 on descriptor 0 (DSP 0, slots 0-3),
// spans 4 and 5 on descriptor 1 (DSP 1, slots 0 and 1).
struct Shared : Hdc
{
    void SetUp() override { Make(32, 0, {SS7, SS7, SS7, SS7, SS7, SS7, ISDNN}, 4, 4); }
};

// ---------------------------------------------------------------------------
// Status.

TEST_F(Shared, StatusEntriesReportEachSpansChange)
{
    // Entry words: read pointer | Link_Error << 8; L2_Obstacle | Link_Status
    // << 8; Poc_Obstacle | CFSN << 8 | Change_Move_Completed << 15.
    Status(0, 0, 0,
           {0x0105, 0x0302, 0x8501, 0x0007, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0012, 0x0400, 0x0002});
    Status(1, 0, 0, {0x0000, 0x0000, 0x0000, 0x0109, 0x070F, 0x7F03});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2Status, 0, Le({3, 2, 1, 1, 5, 0, 1})},
                                            {SYS_SS7RcvMtp2Status, 3, Le({4, 0, 2, 0, 0, 0, 0})},
                                            {SYS_SS7RcvMtp2Status, 5, Le({7, 15, 3, 1, 127, 0, 0})}}));
    EXPECT_EQ(Link(0).wTxMsu_DspRead_Data, 5);
    EXPECT_EQ(Link(1).wTxMsu_DspRead_Data, 7);
    EXPECT_EQ(Link(3).wTxMsu_DspRead_Data, 0x12);
    EXPECT_EQ(Link(0).wStatusCredit, 319);
    EXPECT_EQ(Link(1).wStatusCredit, 320);

    // Nothing new: nothing posted. Without credit a change waits.
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    Link(5).wStatusCredit = 0;
    Status(1, 0, 0, {0x0000, 0x0000, 0x0000, 0x0009, 0x070F, 0x7F03});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    Command(E_DLLCMD_SS7StatusCredit, 5, {1});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2Status, 5, Le({7, 15, 3, 0, 127, 0, 0})}}));
}

// ---------------------------------------------------------------------------
// Receive and changeover rings.

struct RingCase
{
    const char* what;
    unsigned rd;                                      // the driver's read pointer before the pass
    unsigned wr;                                      // the DSP's write pointer
    std::vector<std::pair<unsigned, unsigned>> words; // ring word, value
    std::vector<Msg> want;
    const char* text; // a fault text, or null
};

TEST_F(Shared, ReceiveRingRecordsGoToTheirSlotsSpans)
{
    const RingCase cases[] = {
        {"two records",
         0,
         5,
         {{0, 0x2003}, {1, 0xBBAA}, {2, 0x00CC}, {3, 0x0002}, {4, 0x2211}},
         {{SYS_SS7RcvMsu, 2, {3, 0, 0xAA, 0xBB, 0xCC}}, {SYS_SS7RcvMsu, 0, {2, 0, 0x11, 0x22}}},
         nullptr},
        {"header at word 800, data from word 0",
         800,
         2,
         {{800, 0x1004}, {0, 0x0201}, {1, 0x0403}},
         {{SYS_SS7RcvMsu, 1, {4, 0, 1, 2, 3, 4}}},
         nullptr},
        {"data wraps",
         799,
         2,
         {{799, 0x3003}, {800, 0x0605}, {0, 0x0007}},
         {{SYS_SS7RcvMsu, 3, {3, 0, 5, 6, 7}}},
         nullptr},
        // 274 bytes need 138 words with the header; 137 are there.
        {"incomplete record", 0, 137, {{0, 0x0112}}, {}, nullptr},
        {"slot past the DSP's links on a full descriptor",
         0,
         2,
         {{0, 0x4001}},
         {},
         "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu ucSs7LinkNo 4 >= pSsxDsp->ucSs7Link 4"},
        {"length over 274",
         0,
         200,
         {{0, 0x0113}},
         {},
         "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu wMsuLen 275 > 274"},
    };
    for (const RingCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        kernel::clear_debug_log();
        pB->pSsxDsp[0].wRxRdPntr = USHORT(c.rd);
        Status(0, c.wr, 0);
        for (const auto& [w, v] : c.words)
            Set(0, kRx + 2 * w, {v});
        ISR_HDCSS7LinkHandler(pB);
        EXPECT_EQ(Messages(), c.want);
        EXPECT_EQ(pB->pSsxDsp[0].wRxRdPntr, c.wr);
        if (c.text != nullptr)
        {
            EXPECT_EQ(Logged(c.text), 1u);
        }
    }
}

TEST_F(Shared, ReceiveWritePointerPastTheRingReadsNothing)
{
    pB->pSsxDsp[0].wRxRdPntr = 10;
    Status(0, 801, 0);
    Set(0, kRx + 20, {0x0002, 0x0101});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    EXPECT_EQ(pB->pSsxDsp[0].wRxRdPntr, 10);
    EXPECT_EQ(
        Logged(
            "$16E1 @ISR_HDCSS7LinkHandler fatal error: wRxMsu_DspWrite_Data 801 > HDC_RES_RXMSU_SPC 801\n"),
        1u);
}

// The records are posted whatever the credit; a credit of 0 tells the DSP to
// stop, once, and a credit command lets it go on.
TEST_F(Shared, ReceiveCreditDrivesTheReceiveStopWord)
{
    Link(1).wRcvMsuCredit = 1;
    Status(0, 4, 0);
    Set(0, kRx, {0x1001, 0x0011, 0x1001, 0x0022});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(),
              (std::vector<Msg>{{SYS_SS7RcvMsu, 1, {1, 0, 0x11}}, {SYS_SS7RcvMsu, 1, {1, 0, 0x22}}}));
    EXPECT_EQ(Link(1).wRcvMsuCredit, 65535);
    Link(1).wRcvMsuCredit = 0;
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{0, RxStop(1), {1}}}));
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Writes(), std::vector<DspWrite>{});
    Command(E_DLLCMD_SS7RcvMsuCredit, 1, {10});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{0, RxStop(1), {0}}}));
}

TEST_F(Shared, ChangeoverRingWaitsForEverySlotsCredit)
{
    // Two records, then the header of one not complete yet.
    Status(0, 0, 5);
    Set(0, kCho, {0x0002, 0x3412, 0x3001, 0x0056, 0x0004});
    Link(2).wChoMsuCredit = 0;
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    EXPECT_EQ(Writes(), std::vector<DspWrite>{});
    EXPECT_EQ(pB->pSsxDsp[0].wChoRdPntr, 0);

    Command(E_DLLCMD_SS7ChoMsuCredit, 2, {1});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(),
              (std::vector<Msg>{{SYS_SS7ChoMsu, 0, {2, 0, 0x12, 0x34}}, {SYS_SS7ChoMsu, 3, {1, 0, 0x56}}}));
    // The mailbox gets the position after the last record; the pass's own
    // pointer goes to the DSP's.
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{0, kChoRd, {4}}}));
    EXPECT_EQ(pB->pSsxDsp[0].wChoRdPntr, 5);
    EXPECT_EQ(Link(0).wChoMsuCredit, 319);
}

// ---------------------------------------------------------------------------
// Transmit.

TEST_F(Shared, QueuedMsusFillTheSlotsTransmitRing)
{
    struct Case
    {
        const char* what;
        unsigned w, r;
        std::vector<uint8_t> msu;
        std::vector<DspWrite> writes;
        unsigned wAfter;
    } cases[] = {
        {"one MSU", 0, 0, {0xA1, 0xA2, 0xA3}, {{0, TxRing(2), {3, 0xA2A1, 0x00A3}}, {0, TxWr(2), {3}}}, 3},
        {"wraps at word 139",
         138,
         10,
         {1, 2, 3},
         {{0, TxRing(2) + 276, {3, 0x0201}}, {0, TxRing(2), {0x0003}}, {0, TxWr(2), {1}}},
         1},
        {"one word free takes nothing", 139, 0, {1}, {}, 139},
        {"the word kept free", 0, 3, {1, 2, 3}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FIFO_Reset(Link(2).pSendMsu);
        Link(2).wTxWrPntr = USHORT(c.w);
        Status(0, 0, 0, {0, 0, 0, 0, 0, 0, c.r, 0, 0});
        std::vector<uint8_t> p{uint8_t(c.msu.size()), 0};
        p.insert(p.end(), c.msu.begin(), c.msu.end());
        Command(E_DLLCMD_SS7SendMsu, 2, p);
        Writes();
        ISR_HDCSS7LinkHandler(pB);
        EXPECT_EQ(Writes(), c.writes);
        EXPECT_EQ(Link(2).wTxWrPntr, c.wAfter);
        const std::vector<Msg> sent{{SYS_SS7SentMsu, 2, {1}}};
        EXPECT_EQ(Messages(), c.writes.empty() ? std::vector<Msg>{} : sent);
    }
}

TEST_F(Shared, TransmitReadPointerPastTheRingSkipsTheSlot)
{
    Status(1, 0, 0, {0x008C, 0, 0});
    Command(E_DLLCMD_SS7SendMsu, 4, {1, 0, 0x77});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Writes(), std::vector<DspWrite>{});
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    EXPECT_EQ(
        Logged("$16E1 @ISR_HDCSS7LinkHandler fatal error: wTxMsu_DspRead_Data 140 > HDC_RES_TXMSU_SPC 140"),
        1u);
}

// The parameter words go to the span's slot on its signalling DSP.
TEST_F(Shared, ParameterCommandReachesTheSpansSlotBlock)
{
    Command(E_DLLCMD_SS7SetLinkPara, 5, Le({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{1, 0x6216, {1, 2, 3, 4, 5, 6, 7}}}));
}

// A library queue without room: the MSU is lost with its text, the stored
// status is not offered again, the sent count waits.
TEST_F(Shared, FullLibraryQueueLosesTheMsuAndKeepsTheSentCount)
{
    PFIFO_CTRL full = FIFO_Create(u"full", 4);
    ASSERT_NE(full, nullptr);
    pB->pPcm[0].pQ_SysToDll = full;
    Status(0, 2, 0, {0, 0x0100, 0});
    Set(0, kRx, {0x0001, 0x0042});
    Command(E_DLLCMD_SS7SendMsu, 0, {1, 0, 0x77});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Link(0).wSentMsuCount, 1);
    EXPECT_EQ(Link(0).wStatusCredit, 320);
    EXPECT_EQ(Link(0).wRcvMsuCredit, 320);
    EXPECT_EQ(Logged("#0 pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n"), 1u);
    pB->pPcm[0].pQ_SysToDll = q;
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7SentMsu, 0, {1}}}));
    FIFO_Free(full);
}

// ---------------------------------------------------------------------------
// Work mode 4.

// Code 290: span 0 has links on timeslots 1-5, span 1 on timeslot 4; DSPs 0
// and 2 are fitted, so links 1-4 of span 0 are DSP 0's slots 0-3 and link 5
// of span 0 and link 4 of span 1 are DSP 2's slots 0 and 1.
struct Multi : Hdc
{
    void SetUp() override { Make(290, 4, {SS7, SS7}, 20, 2, {{0, 0x3E}, {1, 0x10}}, {0, 2}); }
};

TEST_F(Multi, FourLinksOnOneDspTakeTheirStatusEntries)
{
    Status(0, 0, 0,
           {0x0001, 0x0100, 0x0000, 0x0002, 0x0200, 0x0000, 0x0003, 0x0300, 0x0000, 0x0104, 0x0400, 0x8000});
    Status(2, 0, 0, {0x0000, 0x0001, 0x0000, 0x0000, 0x0002, 0x0000});
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7LinkRcvMtp2Status, 0x0100, Le({1, 0, 0, 0, 0, 0, 0})},
                                            {SYS_SS7LinkRcvMtp2Status, 0x0200, Le({2, 0, 0, 0, 0, 0, 0})},
                                            {SYS_SS7LinkRcvMtp2Status, 0x0300, Le({3, 0, 0, 0, 0, 0, 0})},
                                            {SYS_SS7LinkRcvMtp2Status, 0x0400, Le({4, 0, 0, 1, 0, 0, 1})},
                                            {SYS_SS7LinkRcvMtp2Status, 0x0500, Le({0, 1, 0, 0, 0, 0, 0})},
                                            {SYS_SS7LinkRcvMtp2Status, 0x0401, Le({0, 2, 0, 0, 0, 0, 0})}}));
    EXPECT_EQ(Link(0, 1 + 3).wTxMsu_DspRead_Data, 3);
    EXPECT_EQ(Link(0, 1 + 4).wTxMsu_DspRead_Data, 4);
    // No status credit in this mode.
    EXPECT_EQ(Link(0, 1 + 1).wStatusCredit, 320);

    // A CFSN change alone is kept back, then stored with the next change.
    Status(2, 0, 0, {0x0000, 0x0001, 0x2A00, 0x0000, 0x0002, 0x0000});
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Messages(), std::vector<Msg>{});
    Status(2, 0, 0, {0x0000, 0x0003, 0x2A00, 0x0000, 0x0002, 0x0000});
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7LinkRcvMtp2Status, 0x0500, Le({0, 3, 0, 0, 42, 0, 0})}}));
}

TEST_F(Multi, RecordsAndSentCountsNameTheirLink)
{
    // DSP 2: slot 0 is link 5 of span 0, slot 1 link 4 of span 1.
    Status(2, 4, 0);
    Set(2, kRx, {0x0001, 0x00AA, 0x1001, 0x00BB});
    Command(E_DLLCMD_SS7LinkSendMsu, 0x0401, {2, 0, 0x01, 0x02});
    Command(E_DLLCMD_SS7LinkSendMsu, 0x0601, {1, 0, 0x03}); // no link 6 on span 1
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7LinkRcvMsu, 0x0500, {1, 0, 0xAA}},
                                            {SYS_SS7LinkRcvMsu, 0x0401, {1, 0, 0xBB}},
                                            {SYS_SS7LinkSentMsu, 0x0401, {1}}}));
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{2, TxRing(1), {2, 0x0201}}, {2, TxWr(1), {2}}}));
    EXPECT_EQ(Link(0, 1 + 5).wRcvMsuCredit, 319);
    EXPECT_EQ(Link(1, 1 + 4).wRcvMsuCredit, 319);

    // The receive credit of a link: 0 stops it, a link credit command lets
    // it go on.
    Link(1, 1 + 4).wRcvMsuCredit = 0;
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{2, RxStop(1), {1}}}));
    Command(E_DLLCMD_SS7LinkRcvMsuCredit, 0x0401, {3});
    ISR_SS7_31_LinkHandler(pB);
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{2, RxStop(1), {0}}}));
}

TEST_F(Multi, LinkParameterCommandReachesItsSlotsBlock)
{
    Command(E_DLLCMD_SS7LinkSetPara, 0x0300, Le({1, 2, 3, 4, 5, 6, 7}));
    Command(E_DLLCMD_SS7LinkSetPara, 0x0700, Le({9, 9, 9, 9, 9, 9, 9})); // no link 7
    EXPECT_EQ(Writes(), (std::vector<DspWrite>{{0, 0x6204 + 18 * 2, {1, 2, 3, 4, 5, 6, 7}}}));
}

// ---------------------------------------------------------------------------
// Work mode 2: descriptor n serves span n on DSP n + 12 (code 32, four voice
// DSPs), its rings moved by DMA.

struct Dma : Hdc
{
    void SetUp() override
    {
        Make(32, 2, {SS7, SS7}, 8, 4);
        // Both bridge channels open and idle.
        for (UCHAR ch = 0; ch < 2; ++ch)
        {
            bus.bytes[bringup_test::kBar0Phys + 0xA8 + ch] = 0x10;
            dev->DmaChannel[ch].bOpen = TRUE;
        }
    }
    // Status block 0xBE56: receive write pointer, changeover pointer, then
    // the link's 5-word entry.
    void DmaStatus(unsigned sel, unsigned rxWr, std::initializer_list<unsigned> entry)
    {
        Set(sel, 0xBE56, {rxWr, 0});
        unsigned a = 0xBE56 + 4;
        for (unsigned w : entry)
        {
            g_mem[{sel, a}] = uint16_t(w);
            a += 2;
        }
    }
    struct Piece
    {
        uint32_t pci;
        uint32_t local, bytes, flags;
        unsigned last;
        void* context;
        unsigned value, kind;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> Pieces(unsigned ch)
    {
        std::vector<Piece> v;
        const DMA_CHANNEL_RECORD& r = dev->DmaChannel[ch];
        for (ULONG i = 0; i < r.ElementCount; ++i)
        {
            const DMA_SGL_ELEMENT& e = r.Element[i];
            v.push_back(Piece{e.PciAddr, e.LocalAddr, e.ByteCount, e.Flags, e.bLastPiece, e.pContext,
                              e.wValue, e.dwKind});
        }
        return v;
    }
};

TEST_F(Dma, FiveWordEntryGivesTheLinksStatus)
{
    // Read pointer bits 0-11, Link_Error bit 12; CFSN bits 4-15 of word 2.
    DmaStatus(13, 0, {0x1ABC, 0x0203, 0x8FF1, 0xFFFF, 0xFFFF});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7RcvMtp2Status, 1, Le({2, 3, 1, 1, 0x8FF, 0, 1})}}));
    EXPECT_EQ(Link(1).wTxMsu_DspRead_Data, 0xABC);
}

TEST_F(Dma, NewReceiveWordsAreFetchedInTwoPiecesAcrossTheWrap)
{
    pB->pSsxDsp[0].wRxRdPntr = 3000;
    DmaStatus(12, 100, {});
    ISR_HDCSS7LinkHandler(pB);
    const uint32_t host = uint32_t(pB->pPcm[0].RecDmaMem.PhysicalAddr);
    PPCM p0 = &pB->pPcm[0];
    EXPECT_EQ(Pieces(1), (std::vector<Piece>{{host + 6000, 0xD0000 + 0x700 + 6000, 144, 2, 0, nullptr, 0, 1},
                                             {host, 0xD0000 + 0x700, 200, 2, 1, p0, 3000, 1}}));
    EXPECT_EQ(pB->pSsxDsp[0].wRxRdPntr, 100);

    // While the inbound channel is busy the words wait.
    dev->DmaChannel[1].bInProgress = 1;
    DmaStatus(12, 200, {});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(pB->pSsxDsp[0].wRxRdPntr, 100);
    dev->DmaChannel[1].bInProgress = 0;

    DmaStatus(12, 3072, {});
    ISR_HDCSS7LinkHandler(pB);
    EXPECT_EQ(pB->pSsxDsp[0].wRxRdPntr, 100);
    EXPECT_EQ(
        Logged(
            "$16E1 @ISR_HDCSS7LinkHandler fatal error: wRxMsu_DspWrite_Data 3072 > HDC_RES_RXMSU_SPC 3072"),
        1u);
}

TEST_F(Dma, QueuedMsuIsCopiedIntoTheHostRingAndSentByDma)
{
    Link(0).wTxWrPntr = 3070;
    DmaStatus(12, 0, {10, 0, 0, 0, 0}); // the DSP reads at 10: 11 words free
    Command(E_DLLCMD_SS7SendMsu, 0, {3, 0, 0xA1, 0xA2, 0xA3});
    ISR_HDCSS7LinkHandler(pB);
    PPCM p0 = &pB->pPcm[0];
    const uint32_t host = uint32_t(p0->PlayDmaMem.PhysicalAddr);
    EXPECT_EQ(Pieces(0), (std::vector<Piece>{{host + 6140, 0xD0000 + 0x1F00 + 6140, 4, 0, 0, nullptr, 0, 0},
                                             {host, 0xD0000 + 0x1F00, 2, 0, 1, p0, 0, 0}}));
    const PUCHAR ring = p0->pPlayDmaBuf;
    EXPECT_EQ(std::vector<uint8_t>(ring + 6140, ring + 6144), (std::vector<uint8_t>{3, 0, 0xA1, 0xA2}));
    EXPECT_EQ(std::vector<uint8_t>(ring, ring + 2), (std::vector<uint8_t>{0xA3, 0}));
    EXPECT_EQ(Link(0).wTxWrPntr, 1);
    EXPECT_EQ(Messages(), (std::vector<Msg>{{SYS_SS7SentMsu, 0, {1}}}));
}

} // namespace
