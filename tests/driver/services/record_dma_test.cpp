// The record walks of the DMA completion: the records that the record DMA
// copied from the DSP's ring into the span's host buffer (the test lays them
// there as the DSP and the DMA leave them) handed to the channels' record
// FIFOs, by board kind and work mode; the record commands of the monitoring
// boards and their stream-pair table.
#include "record_fixture.h"

#include <cstring>

namespace rec_test
{
namespace
{

const UCHAR kStart = 23, kStop = 24, kGain = 41;
const UCHAR kDataLen = 7, kRecEnd = 44, kSs7RcvMsu = 21;

class RecordDma : public RecordFixture
{
  protected:
    // The board with nChannels channels and nSpans spans, each with a host
    // buffer of ringBytes.
    void Boot(uint16_t code, unsigned nChannels, unsigned nSpans = 1, unsigned ringBytes = 4352)
    {
        BootRecord(code, nChannels, 8192);
        spans.assign(nSpans, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = UCHAR(nSpans);
        buffers.assign(nSpans, std::vector<uint8_t>(ringBytes + 64, 0xEE));
        for (unsigned s = 0; s < nSpans; ++s)
        {
            PCM& p = spans[s];
            p.ucPcmId = UCHAR(s);
            p.pBoard = pB;
            p.pQ_SysToDll = q;
            p.pRecDmaBuf = buffers[s].data();
            p.RecDmaMem.Size = ringBytes;
            for (auto& t : p.wTsToCh)
                t = 0xFFFF;
        }
    }
    // A 34-byte record at byte position pos of span s's ring: header, then
    // 32 bytes first, first + 1, ... (wrapping at the ring's end).
    void Record(unsigned s, unsigned ringBytes, unsigned pos, uint16_t header, uint8_t first)
    {
        auto& b = buffers[s];
        b[pos % ringBytes] = uint8_t(header);
        b[(pos + 1) % ringBytes] = uint8_t(header >> 8);
        for (unsigned i = 0; i < 32; ++i)
            b[(pos + 2 + i) % ringBytes] = uint8_t(first + i);
    }
    static std::vector<uint8_t> Run(uint8_t first, unsigned n)
    {
        std::vector<uint8_t> v(n);
        for (unsigned i = 0; i < n; ++i)
            v[i] = uint8_t(first + i);
        return v;
    }
    static std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    std::vector<std::vector<uint8_t>> buffers;
};

// ---- the span record walk of the DSP5502 boards (ring of 4216 bytes) ----

class SpanWalk : public RecordDma
{
  protected:
    void SetUp() override
    {
        Boot(300, 3);
        spans[0].wTsToCh[1] = 0; // timeslot 1: channel 0
        spans[0].wTsToCh[5] = 2; // timeslot 5: channel 2
    }
};

TEST_F(SpanWalk, HandsEachRecordToItsTimeslotsChannel)
{
    Record(0, 4216, 340, 0x0000, 0x10); // index 0: timeslot 1
    Record(0, 4216, 374, 0x2004, 0x40); // index 4: timeslot 5, counter 1
    Record(0, 4216, 408, 0x0001, 0x70); // timeslot 2: no channel
    spans[0].wRecDmaPos = 442;
    HDCRecord_TransferOK(&spans[0], 340);
    EXPECT_EQ(Recorded(0), Run(0x10, 32));
    EXPECT_EQ(Recorded(2), Run(0x40, 32));
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 0, U16(32)), RecMsg(kDataLen, 2, U16(32))}));
}

TEST_F(SpanWalk, WrapsAtTheRingsEnd)
{
    Record(0, 4216, 4182, 0x0000, 0x00); // the ring's last record
    Record(0, 4216, 0, 0x0000, 0x20);
    spans[0].wRecDmaPos = 34;
    HDCRecord_TransferOK(&spans[0], 4182);
    EXPECT_EQ(Recorded(0), Cat(Run(0x00, 32), Run(0x20, 32)));
}

TEST_F(SpanWalk, AnEndEqualToTheStartIsAWholeRing)
{
    for (unsigned k = 0; k < 124; ++k)
        Record(0, 4216, 34 * k, 0x0000, uint8_t(k));
    spans[0].wRecDmaPos = 680;
    HDCRecord_TransferOK(&spans[0], 680);
    EXPECT_EQ(Posted().size(), 124u);
    const auto got = Recorded(0);
    ASSERT_EQ(got.size(), 124u * 32);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 32), Run(20, 32)) << "from the start position";
}

TEST_F(SpanWalk, ARecordAcrossTheRingsEndIsTakenWhole)
{
    // A DSP position that is not a record boundary: the record runs past the
    // ring's end and its rest lies at the ring's start.
    Record(0, 4216, 4200, 0x0000, 0x80);
    spans[0].wRecDmaPos = 18;
    HDCRecord_TransferOK(&spans[0], 4200);
    EXPECT_EQ(Recorded(0), Run(0x80, 32));
}

TEST_F(SpanWalk, AStartBeyondTheRingWalksNothing)
{
    spans[0].wRecDmaPos = 34;
    HDCRecord_TransferOK(&spans[0], 4216);
    EXPECT_EQ(Logged("wBlock1078 >= RECORD_QUEUE_LEN"), 1u);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SpanWalk, ATimeslotIndexOf31OrMoreIsSkipped)
{
    Record(0, 4216, 0, 0x001F, 0x00);
    Record(0, 4216, 34, 0x0000, 0x20);
    spans[0].wRecDmaPos = 68;
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_EQ(Logged("001f"), 1u);
    EXPECT_EQ(Recorded(0), Run(0x20, 32));
}

TEST_F(SpanWalk, AFullFifoDropsTheRecordAndCountsIt)
{
    PCHANNEL c = Ch(0);
    const ULONG room = FIFO_QueryFreeBytes(c->Rec.pQ) - 16;
    std::vector<uint8_t> fill(room, 0);
    ASSERT_NE(FIFO_Append(c->Rec.pQ, room, fill.data()), 0u);
    Record(0, 4216, 0, 0x0000, 0x00);
    spans[0].wRecDmaPos = 34;
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(c->Rec.dwDropped, 32u);
}

TEST_F(SpanWalk, AdpcmRecordsOutOfTurnAreDroppedUntilTheExpectedCounterComes)
{
    PCHANNEL c = Ch(2);
    c->wHdcCtrlWord = 0x0050;
    c->Rec.wAdpcmFrame = 3;
    const uint16_t counters[] = {3, 5, 6, 4, 5, 6, 7, 0};
    for (unsigned k = 0; k < 8; ++k)
        Record(0, 4216, 34 * k, uint16_t(0x0004 | counters[k] << 13), uint8_t(32 * k));
    spans[0].wRecDmaPos = 34 * 8;
    HDCRecord_TransferOK(&spans[0], 0);
    // Taken: 3 (record 0) and 4, 5, 6, 7, 0 (records 3 to 7): 192 bytes, not
    // a whole unit yet.
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(c->Rec.wAdpcmFill, 192);
    EXPECT_EQ(c->Rec.wAdpcmFrame, 1);
    EXPECT_EQ(std::vector<uint8_t>(c->Rec.ucStaging, c->Rec.ucStaging + 64), Cat(Run(0, 32), Run(96, 32)));
}

TEST_F(SpanWalk, AdpcmIsDeliveredInWholeUnits)
{
    PCHANNEL c = Ch(2);
    c->wHdcCtrlWord = 0x0050;
    for (unsigned k = 0; k < 9; ++k)
        Record(0, 4216, 34 * k, uint16_t(0x0004 | (k % 8) << 13), uint8_t(32 * k));
    spans[0].wRecDmaPos = 34 * 9;
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 2, U16(256))}));
    std::vector<uint8_t> want;
    for (unsigned k = 0; k < 8; ++k)
        want = Cat(want, Run(uint8_t(32 * k), 32));
    EXPECT_EQ(Recorded(2), want);
    EXPECT_EQ(c->Rec.wAdpcmFill, 32);
}

// ---- the recorders 400 to 402 (ring of 4352 bytes, board channels) ----

TEST_F(RecordDma, RecorderRecordsGoToTheBoardChannelOfTheirHeader)
{
    Boot(400, 32);
    Record(0, 4352, 4318, 0x001F, 0x00); // channel 31, the ring's last record
    Record(0, 4352, 0, 0x0002, 0x40);
    Record(0, 4352, 34, 0x0020, 0x80); // channel 32: none
    spans[0].wRecDmaPos = 68;
    LFXXXRecord_TransferOK(&spans[0], 4318);
    EXPECT_EQ(Recorded(31), Run(0x00, 32));
    EXPECT_EQ(Recorded(2), Run(0x40, 32));
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 31, U16(32)), RecMsg(kDataLen, 2, U16(32))}));
    EXPECT_EQ(Logged("ERROR -  20 -8180 -8382 -8584 -8786 -8988 "), 1u);
}

TEST_F(RecordDma, TheRecordersCompletionTakesTheirWalk)
{
    Boot(401, 4);
    Record(0, 4352, 4216, 0x0001, 0x10); // beyond the DSP5502 span ring
    spans[0].wRecDmaPos = 4250;
    HDCRecord_TransferOK(&spans[0], 4216);
    EXPECT_EQ(Recorded(1), Run(0x10, 32));
    HDCRecord_TransferOK(&spans[0], 4352);
    EXPECT_EQ(Logged("wBlock1100 >= LFXXX_RECORD_QUEUE_LEN"), 1u);
}

// ---- SS7 MSUs in work mode 2 (ring of 3072 words) ----

class MsuWalk : public RecordDma
{
  protected:
    void SetUp() override
    {
        Boot(300, 1, 1, 6144);
        pB->dwWorkMode = 2;
        spans[0].ucSsx = 7;
        spans[0].Ss7Link[0].wRcvMsuCredit = 5;
    }
    // An MSU at word w: header, then the bytes padded to whole words.
    unsigned Msu(unsigned w, uint16_t header, std::vector<uint8_t> bytes)
    {
        auto& b = buffers[0];
        b[(2 * w) % 6144] = uint8_t(header);
        b[(2 * w + 1) % 6144] = uint8_t(header >> 8);
        for (unsigned i = 0; i < bytes.size(); ++i)
            b[(2 * w + 2 + i) % 6144] = bytes[i];
        return (w + 1 + unsigned(bytes.size() + 1) / 2) % 3072;
    }
};

TEST_F(MsuWalk, PostsEachMsuWithItsLengthToTheSpan)
{
    unsigned w = Msu(3070, 3, {0x81, 0x02, 0x03}); // wraps at the ring's end
    w = Msu(w, 2, {0x44, 0x55});
    pB->pSsxDsp[0].wRxRdPntr = USHORT(w);
    HDCRecord_TransferOK(&spans[0], 3070);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kSs7RcvMsu, 0, {3, 0, 0x81, 0x02, 0x03}),
                                              RecMsg(kSs7RcvMsu, 0, {2, 0, 0x44, 0x55})}));
    EXPECT_EQ(spans[0].Ss7Link[0].wRcvMsuCredit, 3);
}

TEST_F(MsuWalk, AHeaderWithATopNibbleEndsTheWalk)
{
    unsigned w = Msu(0, 0x1002, {1, 2});
    w = Msu(w, 2, {3, 4});
    pB->pSsxDsp[0].wRxRdPntr = USHORT(w);
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(MsuWalk, ALengthAbove274EndsTheWalk)
{
    const unsigned w = Msu(0, 275, {});
    pB->pSsxDsp[0].wRxRdPntr = USHORT(w + 200);
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_EQ(Logged("$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu wMsuLen 275 > 274"), 1u);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(MsuWalk, AnEndInsideAnMsuEndsTheWalkWithinTheBlock)
{
    // The DSP's position lies inside the second MSU: the walk takes no more
    // than the block's words, and the zero words behind are no MSUs.
    const unsigned w = Msu(0, 2, {1, 2});
    (void)Msu(w, 2, {3, 4});
    pB->pSsxDsp[0].wRxRdPntr = USHORT(w + 1);
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kSs7RcvMsu, 0, {2, 0, 1, 2}),
                                              RecMsg(kSs7RcvMsu, 0, {2, 0, 3, 4})}));
}

TEST_F(MsuWalk, OnlyAnSs7SpanWithoutTimeslot16VoiceTakesMsus)
{
    pB->pSsxDsp[0].wRxRdPntr = USHORT(Msu(0, 2, {1, 2}));
    spans[0].nTs16AsCircuit = 1;
    HDCRecord_TransferOK(&spans[0], 0);
    spans[0].nTs16AsCircuit = 0;
    spans[0].ucSsx = 0;
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Posted().empty());
}

// ---- the monitoring boards in work mode 1 (ring of 3072 bytes) ----

// Board 295 with spans 0 and 1 tapping the two directions of one span pair:
// timeslot 3 of span 0 is channel 0, timeslot 3 of span 1 channel 1,
// timeslot 19 of span 0 channel 2.
class Monitor : public RecordDma
{
  protected:
    void SetUp() override
    {
        Boot(295, 3, 2, 3072);
        pB->dwWorkMode = 1;
        for (unsigned r = 0; r < 16; ++r)
            for (unsigned e = 0; e < 16; ++e)
            {
                MON_PAIR_ENTRY& E = pB->MonPairTable[r][e];
                E.wDir = 0;
                E.wPcm1 = USHORT(r & ~1u);
                E.wPcm2 = USHORT((r & ~1u) + 1);
                E.wTs = USHORT(e + (r & 1) * 16);
                E.wGain = 0x1010;
            }
        const struct
        {
            unsigned ch, span, ts;
        } place[] = {{0, 0, 3}, {1, 1, 3}, {2, 0, 19}};
        for (const auto& p : place)
        {
            PCHANNEL c = Ch(p.ch);
            c->ucPcmIdx = UCHAR(p.span);
            c->ucTs = UCHAR(p.ts);
            c->ucVoxDspSel = 3;
            c->wHdcCtrlAddr = USHORT(0x3330 + 2 * (p.ts & 15));
            c->wHdcAgcAddr = USHORT(0x3350 + 2 * (p.ts & 15));
            spans[p.span].wTsToCh[p.ts] = USHORT(p.ch);
        }
        MarkAll();
    }
    // A frame record at pos of span s's ring: entry e, kind k, n bytes.
    unsigned Frame(unsigned s, unsigned pos, unsigned e, unsigned k, unsigned n, uint8_t first)
    {
        auto& b = buffers[s];
        b[pos % 3072] = uint8_t(e);
        b[(pos + 1) % 3072] = uint8_t(k);
        for (unsigned i = 0; i < n; ++i)
            b[(pos + 2 + i) % 3072] = uint8_t(first + i);
        return (pos + 2 + n) % 3072;
    }
};

TEST_F(Monitor, StartRecordTakesTheEntrysDirectionAndWritesGainAndCommandWord)
{
    Send(kStart, 1, {6});
    EXPECT_EQ(pB->MonPairTable[0][3].wDir, 2) << "span 1: the odd direction";
    EXPECT_EQ(Ch(1)->wHdcCtrlWord, 1);
    EXPECT_EQ(Ch(1)->ucRecState, 1);
    EXPECT_EQ(Dsp5502(3).writes(), (ch_test::Writes{{0x3356, 0x1010}, {0x3336, 0x0001}}));
    EXPECT_EQ(Logged("DLLCMD_StartRecord ch=1 06"), 1u);
    Send(kStart, 2, {0x83});
    EXPECT_EQ(pB->MonPairTable[1][3].wDir, 1) << "timeslot 19 of span 0: row 1";
    EXPECT_EQ(Ch(2)->wHdcCtrlWord, 3);
}

TEST_F(Monitor, GainSetsTheDirectionsByteOfTheEntry)
{
    Send(kGain, 1, {0x33});
    Send(kGain, 0, {0x22});
    EXPECT_EQ(pB->MonPairTable[0][3].wGain, 0x3322);
    EXPECT_EQ(Dsp5502(3).word(0x3356), 0x3322);
    EXPECT_EQ(Ch(1)->wHdcAgc, 0x33);
}

TEST_F(Monitor, StopLeavesTheDirectionAndItsFramesAreSkipped)
{
    Send(kStart, 1, {6});
    Send(kStop, 1);
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kRecEnd, 1)}));
    EXPECT_EQ(pB->MonPairTable[0][3].wDir, 2);
    EXPECT_EQ(Ch(1)->wHdcCtrlWord, 0);
    spans[0].wRecDmaPos = USHORT(Frame(0, 0, 3, 1, 80, 0));
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(Monitor, FramesGoToTheRecordingDirectionsChannel)
{
    Send(kStart, 1, {6}); // direction 2 records first
    Send(kStart, 0, {6}); // then direction 1
    (void)Posted();
    unsigned pos = Frame(0, 3000, 3, 1, 80, 0x00); // wraps at the ring's end
    pos = Frame(0, pos, 3, 1, 80, 0x80);
    spans[0].wRecDmaPos = USHORT(pos);
    HDCRecord_TransferOK(&spans[0], 3000);
    EXPECT_EQ(Recorded(0), Cat(Run(0x00, 80), Run(0x80, 80)));
    EXPECT_TRUE(Recorded(1).empty());
    EXPECT_EQ(Posted(), (std::vector<Message>{RecMsg(kDataLen, 0, U16(80)), RecMsg(kDataLen, 0, U16(80))}));
}

TEST_F(Monitor, AFrameOfTheOtherCodingIsSkipped)
{
    Send(kStart, 0, {0x83}); // G.729: command word 3
    Send(kStart, 2, {6});    // G.711: command word 1
    (void)Posted();
    unsigned pos = Frame(0, 0, 3, 1, 80, 0x00); // G.711 for channel 0: skipped
    pos = Frame(0, pos, 3, 3, 10, 0x50);        // G.729 for channel 0
    (void)Frame(1, 0, 3, 3, 10, 0x60);          // span 1's ring: not walked here
    spans[0].wRecDmaPos = USHORT(Frame(0, pos, 3, 1, 80, 0x70));
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_EQ(Recorded(0), Run(0x50, 10));
}

TEST_F(Monitor, AnUnknownKindEndsTheWalk)
{
    Send(kStart, 0, {6});
    (void)Posted();
    unsigned pos = Frame(0, 0, 3, 2, 80, 0x00);
    pos = Frame(0, pos, 3, 1, 80, 0x80);
    spans[0].wRecDmaPos = USHORT(pos);
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Recorded(0).empty());
}

TEST_F(Monitor, OutsideWorkMode1TheRecordCommandsAndTheWalkDoNothing)
{
    pB->dwWorkMode = 0;
    Send(kStart, 0, {6});
    EXPECT_EQ(Ch(0)->ucRecState, 0);
    Ch(0)->ucRecState = 1;
    Ch(0)->wHdcCtrlWord = 1;
    spans[0].wRecDmaPos = USHORT(Frame(0, 0, 3, 1, 80, 0));
    HDCRecord_TransferOK(&spans[0], 0);
    EXPECT_TRUE(Recorded(0).empty());
    EXPECT_TRUE(Posted().empty());
}

} // namespace
} // namespace rec_test
