// The play services of the DSP5502 boards over channel and span records
// built as bring-up builds them: the 16E1 ring of twelve 16-byte blocks that
// follows the DSP's block, and the start, pad, stop and countdown of the
// DMA-fed boards with the completion that tells the DSP of a transfer. The
// test plays the DSP's side; the DSP memory methods write a memory of the
// test's own.
#include "bringup/BringUp.h"
#include "services/Play.h"
#include "services/ServiceCores.h"

#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace play_hdc_test
{
namespace
{

using Bytes = std::vector<uint8_t>;

const UCHAR kCtrlHi = 0, kStopOnBargeIn = 2, kStart = 3, kStop = 4, kDataEnd = 5;
const UCHAR kDataLen = 11, kEnd = 12, kByDtmf = 13, kByBargeIn = 14, kByCmd = 35;

// Where the records put the channel: span 1, timeslot 3, voice DSP 5.
const USHORT kCh = 7;
const USHORT kRing = 0x8000, kCtrlAddr = 0x96D8;
const UCHAR kVoxDsp = 5;

// The DSP memory by (DSP, byte address), and every write: DSP, address,
// first word, word count.
std::map<std::pair<UCHAR, USHORT>, USHORT> g_mem;
std::vector<std::vector<unsigned>> g_writes;

ULONG Write(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR dsp, USHORT addr, PUSHORT p, ULONG n)
{
    g_writes.push_back({dsp, addr, p[0], unsigned(n)});
    for (ULONG i = 0; i < n; ++i)
        g_mem[{dsp, USHORT(addr + 2 * i)}] = p[i];
    return n;
}

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 5 * i);
    return b;
}

Bytes Slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

struct Msg
{
    UCHAR code;
    USHORT para;
    Bytes data;
    bool operator==(const Msg&) const = default;
};

void PrintTo(const Msg& m, std::ostream* os)
{
    *os << "code " << int(m.code) << " para " << m.para << " data {";
    for (uint8_t b : m.data)
        *os << " " << int(b);
    *os << " }";
}

Msg DataLen(unsigned n)
{
    return {kDataLen, kCh, {uint8_t(n), uint8_t(n >> 8)}};
}
Msg Plain(UCHAR code)
{
    return {code, kCh, {}};
}

class HdcPlay : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_mem.clear();
        g_writes.clear();
        b = std::make_unique<BOARD>();
        chs = std::make_unique<CHANNEL[]>(8);
        spans = std::make_unique<PCM[]>(2);
        q = FIFO_Create(u"QSysToDll", 8192);
        ASSERT_NE(q, nullptr);
        b->pQ_SysToDll = q;
        b->pBCh = chs.get();
        b->wMaxBCh = 8;
        b->pPcm = spans.get();
        b->ucMaxPcm = 2;
        b->ops.WriteDsp32 = Write;
        b->ops.WriteDspBlock = Write;
        for (UCHAR s = 0; s < 2; ++s)
        {
            spans[s].ucPcmId = s;
            spans[s].pBoard = b.get();
            spans[s].ucVoxDspSel = UCHAR(4 + s);
            spans[s].wStsBlockAddr = 0xDCE0;
        }
        PCHANNEL c = Ch();
        c->wChNo = kCh;
        c->pBoard = b.get();
        c->pQ_SysToDll = q;
        c->ucPcmIdx = 1;
        c->ucTs = 3;
        c->ucVoxDspSel = kVoxDsp;
        c->wHdcCtrlAddr = kCtrlAddr;
        c->wHdcPlayRingAddr = kRing;
        c->Play.pQ = FIFO_Create(u"VQDllToSys", 1024);
        ASSERT_NE(c->Play.pQ, nullptr);
    }
    void TearDown() override
    {
        FIFO_Free(Ch()->Play.pQ);
        FIFO_Free(q);
    }

    // A 16E1 board (278) or a DMA-fed board (32).
    void Family16E1()
    {
        b->wBoardMode = 278;
        b->ucOpsFamily = BOARD_FAMILY_16E1_CH;
        b->ops.PlayHandler = ISR_HDCPlayHandler;
    }
    void FamilyDma()
    {
        b->wBoardMode = 32;
        b->ucOpsFamily = BOARD_FAMILY_DSP5502;
        b->ops.PlayHandler = ISR_HDCDmaPlayHandler;
    }

    PCHANNEL Ch() { return &chs[kCh]; }
    void Send(UCHAR cmd, Bytes data = {})
    {
        DLLCMD_ITEM it{};
        it.Head.ucCmd = cmd;
        it.Head.wPara = kCh;
        it.Head.wLen = USHORT(data.size());
        it.pMsg = data.data();
        DllCmd_Play(b.get(), &it);
    }
    void Feed(const Bytes& d) { ASSERT_EQ(FIFO_Append(Ch()->Play.pQ, ULONG(d.size()), d.data()), 1u); }
    ULONG Left() { return FIFO_QueryBytes(Ch()->Play.pQ); }
    Bytes Drain(ULONG n)
    {
        Bytes d(n);
        d.resize(FIFO_Read(Ch()->Play.pQ, d.data(), n));
        return d;
    }
    // The ring's bytes from byte offset `from`.
    Bytes Ring(size_t from, size_t n)
    {
        Bytes out;
        for (size_t i = from; i < from + n; i += 2)
        {
            const USHORT w = g_mem[{kVoxDsp, USHORT(kRing + i)}];
            out.push_back(uint8_t(w));
            out.push_back(uint8_t(w >> 8));
        }
        return out;
    }
    USHORT CtrlInDsp() { return g_mem[{kVoxDsp, kCtrlAddr}]; }
    // The interrupt core's step of a 16E1 channel: the DSP's block, then
    // 6 -> 5 -> (command word, mask bit) 1, else the handler's tick.
    void Tick16E1(UCHAR dspBlock)
    {
        PCHANNEL c = Ch();
        c->ucPlayBlk = dspBlock;
        if (c->ucPlayState == 6)
            c->ucPlayState = 5;
        else if (c->ucPlayState == 5)
        {
            USHORT w = c->wHdcCtrlWord;
            (void)Write(nullptr, nullptr, kVoxDsp, kCtrlAddr, &w, 1);
            spans[1].dwPlayTsMask |= 1u << 2;
            c->ucPlayState = 1;
        }
        else if (c->ucPlayState != 0)
            ISR_HDCPlayHandler(c, 0, 0);
    }
    std::vector<Msg> Posted()
    {
        std::vector<Msg> out;
        while (PFIFO_ITEM p = FIFO_PeekMsg(q))
        {
            const uint8_t* d = reinterpret_cast<const uint8_t*>(p) + FIFO_ITEM_HEAD_SIZE;
            out.push_back(Msg{p->Head.ucCmd, p->Head.wPara, Bytes(d, d + p->Head.wLen)});
            FIFO_RemoveMsg(q);
        }
        return out;
    }
    unsigned Logged(const std::string& text)
    {
        unsigned n = 0;
        for (const auto& line : kernel::debug_log())
            n += line == text;
        return n;
    }

    kernel::Kernel k;
    std::unique_ptr<BOARD> b;
    std::unique_ptr<CHANNEL[]> chs;
    std::unique_ptr<PCM[]> spans;
    PFIFO_CTRL q = nullptr;
};

// ---- 16E1 ---------------------------------------------------------------------

struct FormatCase
{
    const char* name;
    UCHAR format;
    USHORT bits;      // play bits of the command word
    bool invalidText; // the invalid-format text is printed
};

class Hdc16E1Start : public HdcPlay, public ::testing::WithParamInterface<FormatCase>
{
};

// The start prefills all twelve blocks from block 0 and leaves the command
// word to the interrupt core (state 6).
TEST_P(Hdc16E1Start, PrefillsTwelveBlocksAndSetsThePlayBits)
{
    Family16E1();
    const FormatCase& c = GetParam();
    const Bytes data = Pattern(300, 1);
    Feed(data);
    Ch()->wHdcCtrlWord = 0x12F0;
    kernel::clear_debug_log();
    Send(kStart, {c.format});
    EXPECT_EQ(Ch()->wHdcCtrlWord, 0x12F0 | c.bits);
    EXPECT_EQ(Logged("$16E1 @ISR_HDCPlayHandler fatal error: Play format = " + std::to_string(c.format) +
                     " invalid!"),
              c.invalidText ? 1u : 0u);
    EXPECT_EQ(Ring(0, 192), Slice(data, 0, 192));
    EXPECT_EQ(g_writes,
              (std::vector<std::vector<unsigned>>{{kVoxDsp, kRing, unsigned(data[0] | data[1] << 8), 96}}))
        << "one block write, no command word yet";
    EXPECT_EQ(Ch()->Play.ucBlock, 0);
    EXPECT_EQ(Ch()->ucPlayState, 6);
    EXPECT_EQ(Left(), 108u);
    EXPECT_EQ(Posted(), (std::vector<Msg>{DataLen(192)}));
}

INSTANTIATE_TEST_SUITE_P(Formats, Hdc16E1Start,
                         ::testing::Values(FormatCase{"ALaw", 6, 1, false}, FormatCase{"MuLaw", 7, 3, false},
                                           FormatCase{"OkiAdpcm", 23, 5, false},
                                           FormatCase{"AdpcmIsRefused", 17, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// The ring follows the DSP's block: up to it, around the ring's end, whole
// blocks only while the play runs.
TEST_F(HdcPlay, SixteenE1RingFollowsTheDspBlock)
{
    Family16E1();
    const Bytes data = Pattern(600, 3);
    Feed(data);
    Send(kStart, {6});
    Tick16E1(0);
    Tick16E1(0);
    ASSERT_EQ(Ch()->ucPlayState, 1);
    EXPECT_EQ(CtrlInDsp(), 1);
    EXPECT_EQ(spans[1].dwPlayTsMask, 4u);
    (void)Posted();
    Tick16E1(5);
    EXPECT_EQ(Ring(0, 80), Slice(data, 192, 80));
    EXPECT_EQ(Ch()->Play.ucBlock, 5);
    Tick16E1(2);
    EXPECT_EQ(Ring(80, 112), Slice(data, 272, 112));
    EXPECT_EQ(Ring(0, 32), Slice(data, 384, 32));
    EXPECT_EQ(Ch()->Play.ucBlock, 2);
    Tick16E1(2);
    EXPECT_EQ(Posted(), (std::vector<Msg>{DataLen(80), DataLen(144)})) << "a block equal to the DSP's: full";
    EXPECT_EQ(Left(), 600u - 416u);
    // 40 bytes and room for 5 blocks: 2 blocks move, 8 bytes wait.
    (void)Drain(Left() - 40);
    Tick16E1(7);
    EXPECT_EQ(Posted(), (std::vector<Msg>{DataLen(32)}));
    EXPECT_EQ(Left(), 8u);
}

TEST_F(HdcPlay, SixteenE1BlockOutOfRangeIsTakenAsBlockZero)
{
    Family16E1();
    Feed(Pattern(192 + 64, 9));
    Send(kStart, {7});
    Tick16E1(0);
    Tick16E1(0);
    Ch()->Play.ucBlock = 8;
    (void)Posted();
    for (UCHAR bad : {12, 200})
    {
        SCOPED_TRACE(int(bad));
        kernel::clear_debug_log();
        Tick16E1(bad);
        EXPECT_FALSE(kernel::debug_log().empty());
    }
    // From block 8 to block 0: blocks 8-11, 64 bytes, then full.
    EXPECT_EQ(Posted(), (std::vector<Msg>{DataLen(64)}));
    EXPECT_EQ(Ch()->Play.ucBlock, 0);
}

// A play FIFO whose header user mode broke moves nothing into the ring.
TEST_F(HdcPlay, SixteenE1BrokenFifoHeaderMovesNothing)
{
    Family16E1();
    Feed(Pattern(400, 6));
    Send(kStart, {6});
    Tick16E1(0);
    Tick16E1(0);
    (void)Posted();
    g_writes.clear();
    Ch()->Play.pQ->pFifo->dwRead = 70000;
    Tick16E1(6);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Ch()->Play.ucBlock, 0);
    EXPECT_EQ(Ch()->ucPlayState, 1);
}

struct End16E1Case
{
    const char* name;
    UCHAR format;
    unsigned dataBytes;
    UCHAR dspBlock; // when the end is announced, the driver at block 0
    unsigned padBytes;
    uint8_t padByte;
    unsigned drainTicks;
};

class Hdc16E1End : public HdcPlay, public ::testing::WithParamInterface<End16E1Case>
{
};

TEST_P(Hdc16E1End, PadsDrainsAndEnds)
{
    const End16E1Case& c = GetParam();
    Family16E1();
    const Bytes data = Pattern(c.dataBytes, 2);
    Feed(data);
    Send(kStart, {c.format});
    Tick16E1(0);
    Tick16E1(0);
    (void)Posted();
    g_writes.clear();
    Send(kDataEnd, {1});
    EXPECT_EQ(Ch()->ucPlayState, c.padBytes ? 2 : 3) << "no deferral on these boards";
    Tick16E1(c.dspBlock);
    if (c.padBytes)
    {
        EXPECT_EQ(Ring(0, c.padBytes), Bytes(c.padBytes, c.padByte));
    }
    std::vector<Msg> want;
    if (c.padBytes)
        want.push_back(DataLen(c.padBytes));
    if (c.drainTicks == 0)
    {
        want.push_back(Plain(kEnd));
        EXPECT_EQ(Posted(), want);
        EXPECT_EQ(Ch()->ucPlayState, 0);
        return;
    }
    EXPECT_EQ(Posted(), want);
    EXPECT_EQ(Ch()->ucPlayState, 4);
    EXPECT_EQ(Ch()->Play.ucDrainTicks, c.drainTicks);
    for (unsigned t = 1; t < c.drainTicks; ++t)
        Tick16E1(c.dspBlock);
    EXPECT_TRUE(Posted().empty());
    Tick16E1(c.dspBlock);
    EXPECT_EQ(Posted(), (std::vector<Msg>{Plain(kEnd)}));
    EXPECT_EQ(Ch()->ucPlayState, 0);
    EXPECT_EQ(CtrlInDsp(), 0) << "play bit off";
    EXPECT_EQ(spans[1].dwPlayTsMask, 0u);
}

// A-law on a block boundary: the 64-byte pad fills blocks 0-3 up to the DSP
// at block 4, a full ring of 192 bytes drains for 192 / 64 = 3 ticks; the
// DSP5502 ADPCM ends as soon as its FIFO is empty.
INSTANTIATE_TEST_SUITE_P(Ends, Hdc16E1End,
                         ::testing::Values(End16E1Case{"ALawOnABlockBoundary", 6, 192, 4, 64, 0xD5, 3},
                                           End16E1Case{"OkiAdpcmEndsAtOnce", 23, 192, 4, 0, 0, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// The last bytes of a draining play, less than a block, go down as a block
// ended with silence, and the play ends.
TEST_F(HdcPlay, SixteenE1ShortLastBlockIsPaddedWithSilence)
{
    Family16E1();
    const Bytes data = Pattern(192 + 20, 4);
    Feed(data);
    Send(kStart, {23});
    Tick16E1(0);
    Tick16E1(0);
    (void)Posted();
    Send(kDataEnd);
    Tick16E1(6);
    Bytes want = Slice(data, 192, 20);
    want.resize(32, 0xFF);
    EXPECT_EQ(Ring(0, 32), want);
    EXPECT_EQ(Left(), 0u);
    EXPECT_EQ(Posted(), (std::vector<Msg>{DataLen(32), Plain(kEnd)}));
}

// ---- both DSP5502 services -------------------------------------------------------

struct ServiceCase
{
    const char* name;
    bool dma;
};

class HdcBoth : public HdcPlay, public ::testing::WithParamInterface<ServiceCase>
{
  protected:
    void Family()
    {
        if (GetParam().dma)
            FamilyDma();
        else
            Family16E1();
    }
};

// Stop by command on an idle channel: SYS_PLAY_STOPBYCMD and the command word
// written with the play bit cleared.
TEST_P(HdcBoth, StopOnAnIdleChannelWritesTheCommandWord)
{
    Family();
    Ch()->wHdcCtrlWord = 0x4523;
    spans[1].dwPlayTsMask = 0x5;
    Send(kStop);
    EXPECT_EQ(g_writes, (std::vector<std::vector<unsigned>>{{kVoxDsp, kCtrlAddr, 0x4522, 1}}));
    EXPECT_EQ(spans[1].dwPlayTsMask, 0x1u);
    EXPECT_EQ(Posted(), (std::vector<Msg>{Plain(kByCmd)}));
    EXPECT_EQ(Ch()->ucPlayState, 0);
}

// Command 0 changes only the high byte of the command word.
TEST_P(HdcBoth, ControlHighByteKeepsThePlayAndRecordBits)
{
    Family();
    Ch()->wHdcCtrlWord = 0x11F3;
    Send(kCtrlHi, {0xA7});
    EXPECT_EQ(CtrlInDsp(), 0xA7F3);
}

TEST_P(HdcBoth, StopEventsButNotMixing)
{
    Family();
    Ch()->Play.bStopOnBargeIn = 1;
    Ch()->Play.bStopOnDigit = 1;
    std::strcpy(Ch()->Play.szStopDigits, "*3");
    struct
    {
        USHORT event;
        UCHAR digit;
        int code;
    } const events[] = {{17, 0, -1}, {16, '4', -1}, {16, '3', kByDtmf}, {15, 0, kByBargeIn}};
    for (const auto& e : events)
    {
        SCOPED_TRACE(e.event);
        Ch()->ucPlayState = 1;
        b->ops.PlayHandler(Ch(), e.event, e.digit);
        EXPECT_EQ(Ch()->ucPlayState, e.code < 0 ? 1 : 0);
        EXPECT_EQ(Posted(), e.code < 0 ? std::vector<Msg>{} : std::vector<Msg>{Plain(UCHAR(e.code))});
    }
}

TEST_P(HdcBoth, StartDuringBargeInIsRefused)
{
    Family();
    Feed(Pattern(100, 1));
    Send(kStopOnBargeIn, {1});
    Ch()->BiCtrl.bIsBargeIn = 1;
    Send(kStart, {6});
    EXPECT_EQ(Posted(), (std::vector<Msg>{Plain(kByBargeIn)}));
    EXPECT_EQ(Ch()->ucPlayState, 0);
    EXPECT_TRUE(g_writes.empty());
}

// A channel without a play FIFO (a fax channel) takes no play at all.
TEST_P(HdcBoth, ChannelWithoutAPlayFifoTakesNoPlay)
{
    Family();
    FIFO_Free(Ch()->Play.pQ);
    Ch()->Play.pQ = nullptr;
    Send(kStart, {6});
    b->ops.PlayHandler(Ch(), 0, 0);
    Send(kDataEnd);
    Send(kStop);
    EXPECT_EQ(Ch()->ucPlayState, 0);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(Services, HdcBoth,
                         ::testing::Values(ServiceCase{"SixteenE1", false}, ServiceCase{"DmaFed", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- DMA-fed boards ---------------------------------------------------------------

class HdcDmaStart : public HdcPlay, public ::testing::WithParamInterface<FormatCase>
{
};

// The start writes the command word at once, runs at once and puts the
// channel's timeslot into the span's play mask.
TEST_P(HdcDmaStart, WritesTheCommandWordAndJoinsThePlayMask)
{
    FamilyDma();
    const FormatCase& c = GetParam();
    Ch()->wHdcCtrlWord = 0x0030;
    Ch()->wPlayMoved = 99;
    Ch()->ucPlayStageCnt = 7;
    spans[1].dwPlayTsMask = 0x100;
    kernel::clear_debug_log();
    Send(kStart, {c.format});
    EXPECT_EQ(g_writes, (std::vector<std::vector<unsigned>>{{kVoxDsp, kCtrlAddr, 0x0030u | c.bits, 1}}));
    EXPECT_EQ(Logged("$16E1 @ISR_HDCPlayHandler fatal error: Play format = " + std::to_string(c.format) +
                     " invalid!"),
              c.invalidText ? 1u : 0u);
    EXPECT_EQ(Ch()->ucPlayState, 1);
    EXPECT_EQ(spans[1].dwPlayTsMask, 0x104u);
    EXPECT_EQ(spans[0].dwPlayTsMask, 0u);
    EXPECT_EQ(Ch()->wPlayMoved, 0);
    EXPECT_EQ(Ch()->ucPlayStageCnt, 0);
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, HdcDmaStart,
                         ::testing::Values(FormatCase{"ALaw", 6, 1, false}, FormatCase{"MuLaw", 7, 3, false},
                                           FormatCase{"Adpcm", 17, 5, false},
                                           FormatCase{"OkiAdpcm", 23, 5, false},
                                           FormatCase{"Invalid", 9, 0, true}),
                         [](const auto& i) { return std::string(i.param.name); });

struct DmaEndCase
{
    const char* name;
    UCHAR format;
    unsigned fill; // bytes in the FIFO (of 1024) when the end comes
    UCHAR state;   // after the end
    unsigned padded;
};

class HdcDmaEnd : public HdcPlay, public ::testing::WithParamInterface<DmaEndCase>
{
};

// The end pads at once when the FIFO has room, else at the first tick that
// finds room.
TEST_P(HdcDmaEnd, PadsAtOnceOrWhenThereIsRoom)
{
    FamilyDma();
    const DmaEndCase& c = GetParam();
    Send(kStart, {c.format});
    Feed(Bytes(c.fill, 0x11));
    Send(kDataEnd);
    EXPECT_EQ(Ch()->ucPlayState, c.state);
    EXPECT_EQ(Left(), c.fill + c.padded);
    if (c.state == 2)
    {
        ISR_HDCDmaPlayHandler(Ch(), 0, 0);
        EXPECT_EQ(Ch()->ucPlayState, 2) << "still no room";
        (void)Drain(100);
        ISR_HDCDmaPlayHandler(Ch(), 0, 0);
        EXPECT_EQ(Ch()->ucPlayState, 3);
        EXPECT_EQ(Left(), c.fill - 100 + 64);
    }
    const Bytes all = Drain(2048);
    EXPECT_EQ(Bytes(all.end() - 64, all.end()), Bytes(64, c.format == 6 ? 0xD5 : c.padded ? 0xFF : 0x11));
}

INSTANTIATE_TEST_SUITE_P(Ends, HdcDmaEnd,
                         ::testing::Values(DmaEndCase{"ALawPadsNow", 6, 100, 3, 64},
                                           DmaEndCase{"MuLawPadsNow", 7, 100, 3, 64},
                                           DmaEndCase{"ALawWaitsForRoom", 6, 1000, 2, 0},
                                           DmaEndCase{"AdpcmHasNoPad", 17, 100, 3, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// State 4 (set by the DMA assembly) counts down and ends the play.
TEST_F(HdcPlay, DmaCountdownEndsThePlay)
{
    FamilyDma();
    Send(kStart, {7});
    g_writes.clear();
    Ch()->ucPlayState = 4;
    Ch()->Play.ucDrainTicks = 2;
    ISR_HDCDmaPlayHandler(Ch(), 0, 0);
    EXPECT_TRUE(Posted().empty());
    ISR_HDCDmaPlayHandler(Ch(), 0, 0);
    EXPECT_EQ(Posted(), (std::vector<Msg>{Plain(kEnd)}));
    EXPECT_EQ(g_writes, (std::vector<std::vector<unsigned>>{{kVoxDsp, kCtrlAddr, 2, 1}}));
    EXPECT_EQ(spans[1].dwPlayTsMask, 0u);
    EXPECT_EQ(Ch()->ucPlayState, 0);
}

// The completion tells the span's voice DSP the play write position in words
// and the block count; in work mode 2 it publishes the SS7 transmit pointer
// on the span's signalling DSP instead.
TEST_F(HdcPlay, TransferCompletionPublishesTheWritePosition)
{
    FamilyDma();
    spans[1].wPlayWrPos = 960;
    spans[1].wHostPlayBlk = 17;
    HDCPlay_TransferOK(&spans[1]);
    EXPECT_EQ(g_writes, (std::vector<std::vector<unsigned>>{{5, 0xDCE0 + 10, 480, 2}}));
    const std::pair<UCHAR, USHORT> count = {5, 0xDCE0 + 12};
    EXPECT_EQ(g_mem[count], 17);
}

TEST_F(HdcPlay, TransferCompletionInWorkModeTwoPublishesTheSs7Pointer)
{
    FamilyDma();
    b->dwWorkMode = 2;
    b->pSsxDsp[1].ucResDspSel = 10;
    spans[1].Ss7Link[0].wTxWrPntrAddr = 0x1F00 - 4;
    spans[1].Ss7Link[0].wTxWrPntr = 77;
    kernel::clear_debug_log();
    HDCPlay_TransferOK(&spans[1]);
    EXPECT_EQ(g_writes, (std::vector<std::vector<unsigned>>{{10, 0x1EFC, 77, 1}}));
    EXPECT_EQ(Logged("----HDCPlay_TransferOK----pcm=1,dsp=1(10),addr=1efc,pointer=4d"), 1u);
}

// The boards that have no play: every play command is consumed without
// effect.
TEST_F(HdcPlay, BoardsWithoutPlayIgnoreEveryPlayCommand)
{
    FamilyDma();
    Feed(Pattern(100, 1));
    Ch()->Play.bStopOnBargeIn = 1;
    Ch()->BiCtrl.bIsBargeIn = 1;
    for (USHORT code : {295, 306, 307, 323, 326, 339, 352})
    {
        SCOPED_TRACE(code);
        b->wBoardMode = code;
        for (UCHAR cmd : {kCtrlHi, kStart, kStop, kDataEnd})
            Send(cmd, {1});
        EXPECT_TRUE(Posted().empty());
        EXPECT_TRUE(g_writes.empty());
        EXPECT_EQ(Ch()->ucPlayState, 0);
    }
}

// Each family's play slot: the DMA-fed service on the DSP5502 boards of the
// 9054, the polled ring on the 16E1 boards, the host-port service elsewhere.
TEST(PlaySlot, EveryFamilyHasItsPlayService)
{
    using Handler = VOID (*)(PCHANNEL, USHORT, UCHAR);
    const std::pair<ULONG, Handler> rows[] = {
        {BOARD_FAMILY_DSP5502, ISR_HDCDmaPlayHandler}, {BOARD_FAMILY_DSP5502_VL30, ISR_HDCDmaPlayHandler},
        {BOARD_FAMILY_16E1_TS, ISR_HDCPlayHandler},    {BOARD_FAMILY_16E1_CH, ISR_HDCPlayHandler},
        {BOARD_FAMILY_HPI_DIGITAL, ISR_PlayHandler},   {BOARD_FAMILY_RSERIES, ISR_PlayHandler},
        {BOARD_FAMILY_VESXTK, ISR_PlayHandler},        {BOARD_FAMILY_USAGE1, ISR_PlayHandler},
    };
    for (const auto& [family, handler] : rows)
    {
        const BOARD_OPS* o = BoardOpsTable(family);
        ASSERT_NE(o, nullptr) << family;
        EXPECT_EQ(o->PlayHandler, handler) << family;
    }
}

} // namespace
} // namespace play_hdc_test
