// The 9054 ticks with their DMA running on the simulated bridge: what the
// passes fetch from the DSPs' rings and send to them, as the bytes land in
// the span buffers and in DSP memory, and the tick's re-arm around
// transfers that complete late or not at all.
#include "tick_dma_fixture.h"

#include "kvsysmsg.h"

namespace tick_test
{
namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// DSP word address of byte offset o of the record ring.
USHORT RecWord(unsigned o)
{
    return USHORT((0xB040 + o) / 2);
}

struct RecordCase
{
    const char* name;
    unsigned from, to;
    // The pieces that reach the host buffer: offset and length.
    std::vector<std::pair<unsigned, unsigned>> moved;
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordFetch : public TickDma, public ::testing::WithParamInterface<RecordCase>
{
};

TEST_P(RecordFetch, RecordPassFetchesTheNewPartOfTheRingIntoTheSpanBuffer)
{
    const RecordCase& c = GetParam();
    Start(32, 1);
    const Bytes ring = Pattern(4216, uint8_t(c.from));
    std::vector<uint16_t> words(2108);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t(ring[2 * i] | ring[2 * i + 1] << 8);
    Vox(0).set_words(0xB040, words);
    pB->pPcm[0].wDmaRdPos = USHORT(c.from);
    Status(0, 0xFFFF, RecWord(c.to), 0, 0);
    Serve();
    machine.run_ticks(1);
    for (const auto& [at, n] : c.moved)
        EXPECT_EQ(Host(pB->pPcm[0].pRecDmaBuf, at, n), Bytes(ring.begin() + at, ring.begin() + at + n))
            << "offset " << at;
    EXPECT_EQ(g_done, (std::vector<Done>{{"record", 0, USHORT(c.from), 0}}));
    EXPECT_EQ(pB->pPcm[0].wDmaRdPos, c.to);
}

INSTANTIATE_TEST_SUITE_P(Rings, RecordFetch,
                         ::testing::Values(RecordCase{"forward", 68, 4148, {{68, 4080}}},
                                           RecordCase{"wrapped", 4080, 136, {{4080, 136}, {0, 136}}}),
                         [](const auto& i) { return std::string(i.param.name); });

// Pointer words outside the ring, or a ring without its host buffer, fetch
// nothing and leave the tick on.
struct BadRecordCase
{
    const char* name;
    USHORT word;
    bool buffer;
};

void PrintTo(const BadRecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadRecord : public TickDma, public ::testing::WithParamInterface<BadRecordCase>
{
};

TEST_P(BadRecord, RecordPassLeavesBadPointersAndMissingBuffersAlone)
{
    const BadRecordCase& c = GetParam();
    Start(32, 1);
    PPCM p = &pB->pPcm[0];
    if (!c.buffer)
        p->pRecDmaBuf = nullptr;
    Status(0, 0xFFFF, c.word, 0, 0);
    Serve();
    machine.run_ticks(2);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(p->wDmaRdPos, 0);
    EXPECT_EQ(board->tick->enable_byte(), 0x0F);
    EXPECT_EQ(pdx->dwIntCount, 2u);
}

INSTANTIATE_TEST_SUITE_P(Pointers, BadRecord,
                         ::testing::Values(BadRecordCase{"AtTheRingsEnd", USHORT((0xB040 + 4216) / 2), true},
                                           BadRecordCase{"BelowTheRing", 0x5000, true},
                                           BadRecordCase{"NoHostBuffer", USHORT((0xB040 + 680) / 2), false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Two A-law channels on timeslots 1 and 5: one block of 96 bytes lands in the
// DSP's play ring at its start; each channel reports the 32 bytes moved.
TEST_F(TickDma, PlayPassSendsOneBlockOfTheSpansChannels)
{
    Start(32, 1);
    const Bytes a = Pattern(32, 1), b = Pattern(32, 101);
    Play(0, 6, a);
    Play(4, 6, b);
    Status(0, USHORT(0xC0B8 / 2), 0xFFFF, 0, 0);
    Serve();
    machine.run_ticks(1);
    Bytes header(32, 0);
    header[0] = 0x86;
    header[1] = 0;
    header[5] = 4;
    Bytes want = header;
    want.insert(want.end(), a.begin(), a.end());
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(board->local->bytes(4, 0xC0B8, 96), want);
    EXPECT_EQ(g_done, (std::vector<Done>{{"play", 0, 0, 0}}));
    EXPECT_EQ(pB->pPcm[0].wPlayWrPos, 96);
    EXPECT_EQ(pB->pPcm[0].wHostPlayBlk, 1);
    EXPECT_EQ(Messages(SYS_PLAY_DATALEN), (std::vector<std::vector<unsigned>>{{0, 32, 0}, {4, 32, 0}}));
}

// A block that straddles the ring's end goes down as two pieces, the header
// itself wrapping.
TEST_F(TickDma, PlayBlockAcrossTheRingsEndWraps)
{
    Start(32, 1);
    const Bytes a = Pattern(32, 9);
    Play(0, 6, a);
    pB->pPcm[0].wPlayWrPos = 7200 - 16;
    pB->pPcm[0].wHostPlayBlk = 3;
    Status(0, USHORT((0xC0B8 + 1000) / 2), 0xFFFF, 0, 3);
    Serve();
    machine.run_ticks(1);
    Bytes ring = board->local->bytes(4, 0xC0B8 + 7184, 16);
    const Bytes head = board->local->bytes(4, 0xC0B8, 48);
    ring.insert(ring.end(), head.begin(), head.end());
    EXPECT_EQ(ring[0], 0x84);
    EXPECT_EQ(ring[1], 3);
    EXPECT_EQ(Bytes(ring.begin() + 32, ring.end()), a);
    EXPECT_EQ(pB->pPcm[0].wPlayWrPos, 48);
}

// Six blocks outstanding: nothing is built, and words 5 and 6 tell the DSP
// the unchanged position and count.
TEST_F(TickDma, PlayPassWithSixBlocksOutstandingOnlyRepeatsItsPosition)
{
    Start(32, 1);
    Play(0, 6, Pattern(64, 3));
    pB->pPcm[0].wPlayWrPos = 960;
    pB->pPcm[0].wHostPlayBlk = 16;
    Status(0, USHORT((0xC0B8 + 96) / 2), 0xFFFF, 0, 10);
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(Vox(0).words(0xDCE0 + 10, 2), (std::vector<uint16_t>{480, 16}));
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(FIFO_QueryBytes(pB->pBCh[0].Play.pQ), 64u);
}

// Thirty-one channels playing on an E1 span that carries voice on every
// timeslot: a block takes thirty of them, whose length still fits its
// header; the thirty-first opens the next block.
TEST_F(TickDma, PlayBlockClosesBeforeItsLengthOverflowsTheHeader)
{
    Start(32, 2);
    PPCM p = &pB->pPcm[0];
    p->nSs7SignalingTS = 32;
    p->wTsToCh[16] = 59;
    pB->pPcm[1].wTsToCh[31] = 0xFFFF;
    pB->pBCh[59].ucPcmIdx = 0;
    pB->pBCh[59].ucTs = 16;
    for (unsigned t = 1; t <= 31; ++t)
        Play(p->wTsToCh[t], 6, Pattern(32, uint8_t(t)));
    Status(0, USHORT((0xC0B8 + 7000) / 2), 0xFFFF, 0, 0);
    Serve();
    machine.run_ticks(1);
    const Bytes first = board->local->bytes(4, 0xC0B8, 32);
    EXPECT_EQ(first[0], 0x80 | 62);
    EXPECT_EQ(first[30], 60);
    EXPECT_EQ(first[31], 0);
    const Bytes second = board->local->bytes(4, 0xC0B8 + 992, 32);
    EXPECT_EQ(second[0], 4);
    EXPECT_EQ(second[1], 1);
    EXPECT_EQ(second[31], 2);
    EXPECT_EQ(board->local->bytes(4, 0xC0B8 + 992 + 32, 32), Pattern(32, 31));
    EXPECT_EQ(p->wHostPlayBlk, 2);
}

// The last bytes of a draining play that fill no whole chunk: formats
// without a silence pad send them as a chunk filled up with silence (0xFF);
// the G.711 leftover (the tail of its pad) and a play that is still running
// keep them.
struct DrainCase
{
    const char* name;
    UCHAR format, state, stageCnt;
    Bytes chunk; // what the block carries after its header; empty: no block
    UCHAR stateAfter;
    unsigned moved; // SYS_PLAY_DATALEN, 0: none
    unsigned left;  // bytes still in the FIFO
};

void PrintTo(const DrainCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kTail = Pattern(10, 40);

class PlayDrain : public TickDma, public ::testing::WithParamInterface<DrainCase>
{
};

TEST_P(PlayDrain, LastPartialChunkOfADrainingPlay)
{
    const DrainCase& c = GetParam();
    Start(32, 1);
    Play(0, c.format, kTail, c.state);
    pB->pBCh[0].ucPlayStageCnt = c.stageCnt;
    Status(0, USHORT(0xC0B8 / 2), 0xFFFF, 0, 0);
    Serve();
    machine.run_ticks(1);
    if (c.chunk.empty())
    {
        EXPECT_EQ(pB->pPcm[0].wHostPlayBlk, 0);
        EXPECT_TRUE(Messages(SYS_PLAY_DATALEN).empty());
    }
    else
    {
        const Bytes block = board->local->bytes(4, 0xC0B8, ULONG(32 + c.chunk.size()));
        EXPECT_EQ(block[0], UCHAR(0x80 | (block.size() / 16)));
        EXPECT_EQ(Bytes(block.begin() + 32, block.end()), c.chunk);
        EXPECT_EQ(pB->pPcm[0].wHostPlayBlk, 1);
        EXPECT_EQ(Messages(SYS_PLAY_DATALEN), (std::vector<std::vector<unsigned>>{{0, c.moved, 0}}));
    }
    EXPECT_EQ(pB->pBCh[0].ucPlayState, c.stateAfter);
    EXPECT_EQ(FIFO_QueryBytes(pB->pBCh[0].Play.pQ), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlayDrain,
    ::testing::Values(DrainCase{"Adpcm", 17, 3, 100, Cat({{8, 0}, kTail, Bytes(6, 0xFF), Bytes(14, 0xA5)}), 4,
                                10, 0},
                      DrainCase{"AdpcmAtAFrameStart", 17, 3, 250,
                                Cat({{10, 0, 3, 0}, kTail, Bytes(10, 0xFF), Bytes(8, 0xA5)}), 4, 10, 0},
                      DrainCase{"SixteenByteFormat", 23, 3, 0, Cat({kTail, Bytes(6, 0xFF)}), 4, 10, 0},
                      DrainCase{"ALawPadTail", 6, 3, 0, {}, 4, 0, 10},
                      DrainCase{"AdpcmStillRunning", 17, 1, 100, {}, 1, 0, 10}),
    [](const auto& i) { return std::string(i.param.name); });

// The HDLC capture of span 0 in work mode 1: the bytes from the host's read
// position to the DSP's write position, wrapped; the DSP hears of the new
// read position only after the fetch has landed.
TEST_F(TickDma, HdlcCaptureFetchesAcrossTheRingsEndAndTellsTheDspAfterwards)
{
    Start(32, 1, 1);
    const Bytes ring = Pattern(8192, 5);
    for (unsigned i = 0; i < 8192; i += 2)
        board->local->dsp(0)->set_word(0x1000 + i, uint16_t(ring[i] | ring[i + 1] << 8));
    PPCM p = &pB->pPcm[0];
    p->wSysHdlcRdRQueuePntr = 8000;
    board->local->dsp(0)->set_word(3084, USHORT((0x1000 + 100) / 2));
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(Host(p->pHdlcDmaBuf, 8000, 192), Bytes(ring.begin() + 8000, ring.end()));
    EXPECT_EQ(Host(p->pHdlcDmaBuf, 0, 100), Bytes(ring.begin(), ring.begin() + 100));
    EXPECT_EQ(g_done, (std::vector<Done>{{"hdlc", 0, 8000, 0}}));
    EXPECT_EQ(board->local->dsp(0)->word(3086), 0);
    machine.run_ticks(1);
    EXPECT_EQ(board->local->dsp(0)->word(3086), 2098);
}

// The 120e in work mode 3: every span's monitoring capture ring comes up by
// DMA; its tick control is board register 8, off while the transfer runs and
// on again after it.
TEST_F(TickDma, The120eFetchesTheMonitoringCaptureOfEverySpan)
{
    Start(325, 2, 3);
    std::vector<Bytes> rings;
    for (unsigned s = 0; s < 2; ++s)
    {
        rings.push_back(Pattern(1000, uint8_t(40 * s + 1)));
        for (unsigned i = 0; i < 1000; i += 2)
            Vox(s).set_word(0x1000 + i, uint16_t(rings[s][i] | rings[s][i + 1] << 8));
        Vox(s).set_word(3084, USHORT((0x1000 + 1000) / 2));
    }
    Serve();
    machine.run_ticks(1);
    for (unsigned s = 0; s < 2; ++s)
        EXPECT_EQ(Host(pB->pPcm[s].pHdlcDmaBuf, 0, 1000), rings[s]) << "span " << s;
    EXPECT_EQ(g_done, (std::vector<Done>{{"hdlc", 0, 0, 0}, {"hdlc", 1, 0, 0}}));
    EXPECT_EQ(board->tick->enable_byte(), 0x0F);
    machine.run_ticks(1);
    EXPECT_EQ(pdx->dwIntCount, 2u);
    for (unsigned s = 0; s < 2; ++s)
        EXPECT_EQ(Vox(s).word(3086), (0x1000 + 1000) / 2) << "span " << s;
}

// A transfer that outlasts two tick periods: the tick stays off until its
// completion, which turns it on again; no tick runs in between.
TEST_F(TickDma, LateTransferHoldsTheTickOffUntilItCompletes)
{
    Start(32, 1);
    board->dma->set_transfer_latency_us(20000);
    Status(0, 0xFFFF, RecWord(680), 0, 0);
    Serve();
    machine.run_ticks(3);
    EXPECT_EQ(board->tick->enable_byte(), 0);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(pdx->dwIntCount, 1u);
    machine.run_ticks(1);
    EXPECT_EQ(g_done, (std::vector<Done>{{"record", 0, 0, 0}}));
    EXPECT_EQ(pdx->dwIntCount, 2u);
}

// A start that cannot build its chain leaves nothing in flight: the tick is
// on again at once and the next tick comes.
TEST_F(TickDma, FailedStartReArmsTheTick)
{
    Start(32, 1);
    pdx->DmaChannel[1].Descriptors.Size = 0;
    Status(0, 0xFFFF, RecWord(680), 0, 0);
    Serve();
    machine.run_ticks(3);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(board->tick->enable_byte(), 0x0F);
    EXPECT_EQ(pdx->dwIntCount, 3u);
    pdx->DmaChannel[1].Descriptors.Size = DMA_SGL_DESCRIPTOR_BYTES;
}

// A start that cannot build its chain drops the pieces of the tick: the
// fetch's read position goes back to where it began, and the next tick
// fetches the same bytes.
struct LostStartCase
{
    const char* name;
    ULONG workMode;
    const char* kind;
    unsigned from, to;
};

void PrintTo(const LostStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class LostStart : public TickDma, public ::testing::WithParamInterface<LostStartCase>
{
};

TEST_P(LostStart, FailedStartFetchesTheSameBytesAtTheNextTick)
{
    const LostStartCase& c = GetParam();
    Start(32, 1, c.workMode);
    PPCM p = &pB->pPcm[0];
    const bool record = std::string(c.kind) == "record";
    const unsigned ringBytes = record ? 4216 : 8192;
    const unsigned ringAddr = record ? 0xB040 : 0x1000;
    sim::dsp::Dsp& dsp = record ? Vox(0) : *board->local->dsp(0);
    const Bytes ring = Pattern(ringBytes, 11);
    for (unsigned i = 0; i < ringBytes; i += 2)
        dsp.set_word(ringAddr + i, uint16_t(ring[i] | ring[i + 1] << 8));
    USHORT& pos = record ? p->wDmaRdPos : p->wSysHdlcRdRQueuePntr;
    pos = USHORT(c.from);
    if (record)
        Status(0, 0xFFFF, RecWord(c.to), 0, 0);
    else
        dsp.set_word(3084, USHORT((0x1000 + c.to) / 2));
    pdx->DmaChannel[1].Descriptors.Size = 0;
    Serve();
    machine.run_ticks(1);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(pos, c.from);
    pdx->DmaChannel[1].Descriptors.Size = DMA_SGL_DESCRIPTOR_BYTES;
    machine.run_ticks(1);
    EXPECT_EQ(g_done, (std::vector<Done>{{c.kind, 0, USHORT(c.from), 0}}));
    PUCHAR host = record ? p->pRecDmaBuf : p->pHdlcDmaBuf;
    EXPECT_EQ(Host(host, c.from, c.to - c.from), Bytes(ring.begin() + c.from, ring.begin() + c.to));
    EXPECT_EQ(pos, c.to);
}

INSTANTIATE_TEST_SUITE_P(Fetches, LostStart,
                         ::testing::Values(LostStartCase{"RecordRing", 0, "record", 68, 680},
                                           LostStartCase{"HdlcCapture", 1, "hdlc", 200, 1000}),
                         [](const auto& i) { return std::string(i.param.name); });

// The recording boards 400 to 402: the record ring of their DSP5502 (DSP 5)
// fetched into the board's record buffer.
struct RecorderCase
{
    const char* name;
    unsigned from;
    unsigned pointer; // byte offset the DSP's pointer word gives
    std::vector<std::pair<unsigned, unsigned>> moved;
    unsigned to;
};

void PrintTo(const RecorderCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecorderFetch : public TickDma, public ::testing::WithParamInterface<RecorderCase>
{
  protected:
    void StartRecorder()
    {
        Start(401, 0);
        PPCM rec = &pB->RecPcm;
        rec->pRecDmaBuf = Buffer(&rec->RecDmaMem, 4352);
        rec->ucVoxDspSel = 5;
        rec->pBoard = pB;
        pdx->dwIntCount = 0;
        IsrSynchronizedIntEnable(pdx);
        PlxRegisterWrite(pdx, 0x04, 1);
        BoardRegisterWrite(pdx, 0x40, 1);
        pdx->bService = 1;
    }
    void Pointer(unsigned offset)
    {
        board->local->dsp(5)->set_word(0xDCE0 + 2, USHORT((0xB040 + offset) / 2));
    }
};

TEST_P(RecorderFetch, TickFetchesWholeRecordsOfTheRing)
{
    const RecorderCase& c = GetParam();
    StartRecorder();
    const Bytes ring = Pattern(4352, 3);
    for (unsigned i = 0; i < 4352; i += 2)
        board->local->dsp(5)->set_word(0xB040 + i, uint16_t(ring[i] | ring[i + 1] << 8));
    pB->RecPcm.wDmaRdPos = USHORT(c.from);
    Pointer(c.pointer);
    machine.run_ticks(1);
    for (const auto& [at, n] : c.moved)
        EXPECT_EQ(Host(pB->RecPcm.pRecDmaBuf, at, n), Bytes(ring.begin() + at, ring.begin() + at + n))
            << "offset " << at;
    EXPECT_EQ(pB->RecPcm.wDmaRdPos, c.to);
    EXPECT_EQ(g_done.size(), 1u);
    if (!g_done.empty())
    {
        EXPECT_EQ(g_done[0].value, c.from);
    }
    EXPECT_EQ(board->tick->enable_byte(), 1) << "the completion turns the tick on";
}

INSTANTIATE_TEST_SUITE_P(Rings, RecorderFetch,
                         ::testing::Values(RecorderCase{"Forward", 68, 4352 - 68, {{68, 4216}}, 4352 - 68},
                                           RecorderCase{"Wrapped", 4216, 136, {{4216, 136}, {0, 136}}, 136},
                                           RecorderCase{"BetweenTwoRecords", 0, 100, {{0, 68}}, 68}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(RecorderFetch, PointerPastTheRingFetchesNothingAndTheTickGoesOn)
{
    StartRecorder();
    Pointer(4352);
    machine.run_ticks(2);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(board->tick->enable_byte(), 0xFF);
    EXPECT_EQ(pdx->dwIntCount, 2u);
}

// A fetch whose start builds no chain has no completion to turn the tick on:
// the tick does, the board keeps ticking, and the next start fetches the
// same bytes.
TEST_F(RecorderFetch, FailedStartLeavesTheTickOn)
{
    StartRecorder();
    pdx->DmaChannel[1].Descriptors.Size = 0;
    Pointer(680);
    machine.run_ticks(3);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(board->tick->enable_byte(), 0xFF);
    EXPECT_EQ(pdx->dwIntCount, 3u);
    EXPECT_EQ(pB->RecPcm.wDmaRdPos, 0) << "the fetch reads its bytes again";
    pdx->DmaChannel[1].Descriptors.Size = DMA_SGL_DESCRIPTOR_BYTES;
    machine.run_ticks(1);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].value, 0);
    EXPECT_EQ(pB->RecPcm.wDmaRdPos, 680);
}

} // namespace
} // namespace tick_test
