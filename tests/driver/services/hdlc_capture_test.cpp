// HDLC and signalling capture on a simulated DSP5502 board (the HDLC board,
// code 289): the capture commands through the command ring, with the
// channel's DSP words at the board's HDLC addresses, and the DMA completion
// of a span's HDLC ring, whose host copy the test fills as the capture DMA
// would.
#include "line_fixture.h"

#include "services/HdlcCapture.h"
#include "services/ServiceCores.h"

#include "kvsysmsg.h"

namespace
{

using line_test::Message;
using Bytes = std::vector<uint8_t>;
using MsgList = std::vector<Message>;
using Words = std::vector<uint16_t>;

// The channel words of the capture (those of work mode 3: the HDLC board's
// own map at 3076 would cover the pointer words, which its firmware rewrites).
constexpr uint32_t kParam = 3072, kMap = 3200, kPtrSrc = 3084, kPtrDst = 3086;

class HdlcCapture : public line_test::LineFixture
{
  protected:
    virtual uint16_t Code() const { return 289; }
    void SetUp() override
    {
        BootBoard(Code(), 4);
        spans.assign(3, PCM{});
        pB->pPcm = spans.data();
        pB->ucMaxPcm = 3;
        for (unsigned s = 0; s < 3; ++s)
        {
            PPCM p = &spans[s];
            p->ucPcmId = UCHAR(s);
            p->pBoard = pB;
            p->pQ_SysToDll = q;
            p->pdwWorkMode = &pB->dwWorkMode;
        }
        ring.assign(16384, 0);
        Span()->pHdlcDmaBuf = ring.data();
        Span()->HdlcDmaMem.Size = ULONG(ring.size());
        for (unsigned c = 0; c < 4; ++c)
        {
            PCHANNEL ch = Ch(c);
            ch->ucVoxDspSel = 4;
            ch->wHdlcParamAddr = kParam;
            ch->wHdlcMapAddr = kMap;
            ch->wHdlcPtrSrcAddr = kPtrSrc;
            ch->wHdlcPtrDstAddr = kPtrDst;
        }
        Ch(0)->Rec.pQ = recQ = FIFO_Create(u"VQSysToDll0", 4096);
        kernel::clear_debug_log();
    }
    void TearDown() override
    {
        if (recQ != nullptr)
            FIFO_Free(recQ);
        recQ = nullptr;
        LineFixture::TearDown();
    }

    PPCM Span(unsigned s = 0) { return &spans[s]; }
    sim::dsp::Dsp& Vox() { return *board->local->dsp(4); }

    // Bytes at ring position `at` (continued at the ring's start); returns
    // the position behind them.
    unsigned Lay(unsigned at, const Bytes& b)
    {
        for (uint8_t x : b)
        {
            ring[at % ringLen] = x;
            ++at;
        }
        return at % ringLen;
    }
    // The completion of a transfer of the ring from start to end.
    void Done(unsigned start, unsigned end)
    {
        Span()->wSysHdlcRdRQueuePntr = USHORT(end);
        HDCHDLC_TransferOK(Span(), USHORT(start));
    }
    Bytes Recorded()
    {
        Bytes b(FIFO_QueryBytes(recQ));
        if (!b.empty())
            FIFO_Read(recQ, b.data(), ULONG(b.size()));
        return b;
    }

    // Spy capture on channel 0 (span 0), every slot empty.
    void Spy()
    {
        pB->dwWorkMode = 3;
        Ch(0)->wHdlcParam = 1;
        Ch(0)->wHdlcMode = 0;
        for (USHORT& f : Ch(0)->Rec.wSpyFill)
            f = 2;
    }

    std::vector<uint8_t> ring;
    unsigned ringLen = 16384; // the capture ring's length: 8192 for the monitor
    PFIFO_CTRL recQ = nullptr;
};

// A spy fragment record: len, slot, sequence, flags, the data padded to an
// even count.
Bytes Fragment(uint8_t slot, uint8_t seq, uint8_t flags, const Bytes& data)
{
    Bytes r = {uint8_t(4 + data.size()), slot, seq, flags};
    r.insert(r.end(), data.begin(), data.end());
    if (data.size() % 2)
        r.push_back(0xEE);
    return r;
}

Message Msu(uint8_t slot, Bytes frame)
{
    frame.insert(frame.begin(), {0, slot});
    return Message{SYS_SS7RcvMsu, 0, frame};
}

struct SpyCase
{
    const char* what;
    std::vector<Bytes> records;
    MsgList posted;
};

TEST_F(HdlcCapture, SpyFragmentsAreReassembledPerTimeslot)
{
    const SpyCase cases[] = {
        {"three fragments in order",
         {Fragment(4, 5, 3, {1, 2, 3}), Fragment(4, 6, 1, {4, 5}), Fragment(4, 7, 0, {6})},
         {Msu(4, {1, 2, 3, 4, 5, 6})}},
        {"a gap in the middle drops the frame",
         {Fragment(4, 5, 3, {1, 2}), Fragment(4, 7, 1, {3, 4}), Fragment(4, 8, 0, {5})},
         {}},
        {"a gap before the last fragment drops the frame",
         {Fragment(4, 5, 3, {1, 2}), Fragment(4, 9, 0, {5})},
         {}},
        {"a frame in one piece, whatever its sequence",
         {Fragment(9, 200, 2, {7, 8, 9})},
         {Msu(9, {7, 8, 9})}},
        {"the discard flag drops the frame", {Fragment(4, 5, 3, {1, 2}), Fragment(4, 6, 0x80, {3})}, {}},
        {"slots interleave",
         {Fragment(1, 10, 3, {1}), Fragment(2, 20, 3, {2}), Fragment(1, 11, 0, {3}), Fragment(2, 21, 0, {4})},
         {Msu(1, {1, 3}), Msu(2, {2, 4})}},
        {"sequence numbers wrap", {Fragment(3, 255, 3, {1}), Fragment(3, 0, 0, {2})}, {Msu(3, {1, 2})}},
        {"an empty record is passed over", {{4, 7, 0, 0}, Fragment(0, 1, 2, {5})}, {Msu(0, {5})}},
        {"a slot past 30 ends the pass", {Fragment(31, 1, 2, {5}), Fragment(0, 1, 2, {6})}, {}},
        {"a record shorter than its head ends the pass", {{3, 4, 0, 0}, Fragment(0, 1, 2, {6})}, {}},
    };
    for (const SpyCase& c : cases)
    {
        Spy();
        unsigned end = 100;
        for (const Bytes& r : c.records)
            end = Lay(end, r);
        Done(100, end);
        EXPECT_EQ(Posted(), c.posted) << c.what;
    }
    EXPECT_EQ(Logged("SYS@ spy msg write buf---error---,slot=1f"), 1u);
}

TEST_F(HdlcCapture, SpyRecordsAcrossTheRingsEndAndTruncatedOnes)
{
    Spy();
    unsigned end = Lay(16380, Fragment(6, 1, 3, {1, 2, 3, 4}));
    end = Lay(end, Fragment(6, 2, 0, {5, 6, 7}));
    Done(16380, end);
    EXPECT_EQ(Posted(), (MsgList{Msu(6, {1, 2, 3, 4, 5, 6, 7})}));

    // The transfer ends inside a record's data.
    end = Lay(200, Fragment(6, 1, 3, {1, 2, 3, 4, 5, 6}));
    Done(200, end - 2);
    EXPECT_EQ(Posted(), MsgList{});
    EXPECT_EQ(Logged("SYS@ spy msg write buf---error---,totallen=3,wLen=4"), 1u);
    EXPECT_EQ(Ch(0)->Rec.wSpyFill[6], 2);
}

TEST_F(HdlcCapture, SpyFramesStopShortOfTheBuffersEnd)
{
    Spy();
    const Bytes part(200, 0x33);
    unsigned end = Lay(0, Fragment(2, 0, 3, part));
    for (uint8_t k = 1; k <= 9; ++k)
        end = Lay(end, Fragment(2, k, 1, part));
    end = Lay(end, Fragment(2, 10, 0, {1}));
    Done(0, end);
    // 2 + 9 x 200 bytes, then a tenth part would reach 2000.
    EXPECT_EQ(Posted(), MsgList{});
    EXPECT_EQ(Logged("SYS@ spy msg write buf---error--->2000"), 1u);
    EXPECT_EQ(Ch(0)->Rec.wSpyFill[2], 2);
}

TEST_F(HdlcCapture, PlainCaptureGoesWholeIntoTheRecordFifo)
{
    pB->dwWorkMode = 3;
    Ch(0)->wHdlcParam = 1;
    Ch(0)->wHdlcMode = 1;
    Bytes data(3000);
    for (unsigned k = 0; k < data.size(); ++k)
        data[k] = uint8_t(k * 7);
    // Across the ring's end, more than the staging area holds.
    const unsigned end = Lay(15000, data);
    Done(15000, end);
    auto len = [](USHORT n) { return Message{SYS_REC_DATALEN, 0, {uint8_t(n), uint8_t(n >> 8)}}; };
    EXPECT_EQ(Posted(), (MsgList{len(1024), len(1024), len(952)}));
    EXPECT_EQ(Recorded(), data);

    // No room: the bytes are counted as dropped.
    Bytes fill(4000, 0);
    ASSERT_EQ(FIFO_Append(recQ, ULONG(fill.size()), fill.data()), 1u);
    Done(0, 200);
    EXPECT_EQ(Posted(), MsgList{});
    EXPECT_EQ(Ch(0)->Rec.dwDropped, 200u);
    EXPECT_EQ(Logged("errordd misss ------HDLC_QUEUE_LEN = c8"), 1u);
}

// The HDLC board fetches its capture rings in every work mode; plain
// delivery stays out of work mode 1.
TEST_F(HdlcCapture, TheHdlcBoardCapturesInEveryWorkMode)
{
    Ch(0)->wHdlcParam = 1;
    Ch(0)->wHdlcMode = 1;
    for (ULONG wm : {0u, 1u, 2u, 7u})
    {
        pB->dwWorkMode = wm;
        const Bytes data = {uint8_t(wm), 0x11, 0x22, 0x33};
        Lay(40, data);
        Done(40, 44);
        if (wm == 1)
        {
            EXPECT_EQ(Posted(), MsgList{});
            EXPECT_EQ(Recorded(), Bytes{});
            continue;
        }
        EXPECT_EQ(Posted(), (MsgList{{SYS_REC_DATALEN, 0, {4, 0}}})) << "work mode " << wm;
        EXPECT_EQ(Recorded(), data) << "work mode " << wm;
    }
}

TEST_F(HdlcCapture, CaptureOffOrOutOfRangeDeliversNothing)
{
    pB->dwWorkMode = 3;
    Ch(0)->wHdlcMode = 1;
    Ch(0)->wHdlcParam = 0;
    Lay(0, {1, 2, 3, 4});
    Done(0, 4);
    Ch(0)->wHdlcParam = 1;
    Done(16384, 4);
    EXPECT_EQ(Logged("wBlock4000 >= HDLC_QUEUE_LEN ERROR"), 1u);
    Span()->HdlcDmaMem.Size = 8192; // smaller than the ring
    Done(0, 4);
    EXPECT_EQ(Posted(), MsgList{});
    EXPECT_EQ(Recorded(), Bytes{});
}

// A monitor record: u16 len, u16 span offset (or status and offset), frame.
Bytes Monitored(unsigned offset, const Bytes& frame)
{
    const unsigned len = unsigned(frame.size()) + 4;
    Bytes r = {uint8_t(len), uint8_t(len >> 8), uint8_t(offset), 0};
    r.insert(r.end(), frame.begin(), frame.end());
    if (frame.size() % 2)
        r.push_back(0xEE);
    return r;
}
Bytes LinkState(unsigned offset, unsigned status)
{
    return {4, 0, uint8_t(offset), uint8_t(status)};
}
Message SpyMsg(unsigned span, uint32_t seq, const Bytes& frame)
{
    Bytes d = {0x10, uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
    d.insert(d.end(), frame.begin(), frame.end());
    return Message{SYS_SPY_MSG, USHORT(span), d};
}

// A DSP5502 board whose span 0 carries the signalling monitor's ring in
// work mode 1.
class MonitorCapture : public HdlcCapture
{
  protected:
    uint16_t Code() const override { return 32; }
};

struct MonitorCase
{
    const char* what;
    std::vector<Bytes> records;
    MsgList posted;
};

TEST_F(MonitorCapture, MonitoredFramesGoToTheSpanTheyName)
{
    const MonitorCase cases[] = {
        {"a frame of this span", {Monitored(0, {1, 2, 3, 4, 5})}, {SpyMsg(0, 1, {1, 2, 3, 4, 5})}},
        {"frames of the next spans, counted on the ring's span",
         {Monitored(1, {9, 8}), Monitored(2, {7})},
         {SpyMsg(1, 2, {9, 8}), SpyMsg(2, 3, {7})}},
        {"link states", {LinkState(1, 1), LinkState(0, 2)}, {{SYS_SPY_MSG, 1, {1}}, {SYS_SPY_MSG, 0, {0}}}},
        {"a link state of a span the board lacks is not posted",
         {LinkState(3, 1), LinkState(0, 1)},
         {{SYS_SPY_MSG, 0, {1}}}},
        {"a frame of a span the board lacks ends the walk", {Monitored(3, {1}), Monitored(0, {2})}, {}},
        {"a bad length ends the walk", {{3, 0, 0, 0}, Monitored(0, {2})}, {}},
        {"the longest frame", {Monitored(0, Bytes(272, 0x44))}, {SpyMsg(0, 4, Bytes(272, 0x44))}},
    };
    pB->dwWorkMode = 1;
    ringLen = 8192;
    for (const MonitorCase& c : cases)
    {
        unsigned end = 8000;
        for (const Bytes& r : c.records)
            end = Lay(end, r);
        Done(8000, end);
        EXPECT_EQ(Posted(), c.posted) << c.what;
    }
    EXPECT_EQ(Logged("I'm sorry! lenth(3) is error!"), 1u);
    Done(8192, 0);
    EXPECT_EQ(Logged("wBlock2000 >= KVR_HDLC_QUEUE_LEN ERROR"), 1u);
}

// ---- The capture commands ----------------------------------------------------

Bytes Le(std::initializer_list<uint16_t> words)
{
    Bytes b;
    for (uint16_t w : words)
    {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

Words Counting31()
{
    Words w;
    for (uint16_t k = 0; k < 31; ++k)
        w.push_back(k);
    return w;
}

struct MaskCase
{
    const char* what;
    uint32_t mask;
    Words map;
};

TEST_F(HdlcCapture, SlotMaskMapsTimeslotsToLinks)
{
    Words joined(31, 0);
    Words pairs = {0};
    for (uint16_t t = 2; t <= 31; ++t)
        pairs.push_back(uint16_t(t / 2));
    const MaskCase cases[] = {
        {"every cleared bit starts a link", 0, Counting31()},
        {"bits 2-31 set join every timeslot to link 0", 0xFFFFFFFC, joined},
        {"odd timeslots join the one before", 0xAAAAAAAA, pairs},
    };
    for (const MaskCase& c : cases)
    {
        Ch(1)->Rec.wSpyFill[5] = 9;
        Send(E_DLLCMD_SetHdlcSlotMask, 1,
             {uint8_t(c.mask), uint8_t(c.mask >> 8), uint8_t(c.mask >> 16), uint8_t(c.mask >> 24)});
        EXPECT_EQ(Vox().words(kMap, 31), c.map) << c.what;
        EXPECT_EQ(Ch(1)->Rec.wSpyFill[5], 2) << c.what;
    }
}

TEST_F(HdlcCapture, SlotMapSetsTheParameterAndTheMap)
{
    // Explicit map of 31 words.
    Words map;
    for (uint16_t k = 0; k < 31; ++k)
        map.push_back(uint16_t(k % 3 == 0 ? 65535 : k));
    Bytes cmd = Le({7});
    const Bytes m = [&]
    {
        Bytes b;
        for (uint16_t w : map)
        {
            b.push_back(uint8_t(w));
            b.push_back(uint8_t(w >> 8));
        }
        return b;
    }();
    cmd.insert(cmd.end(), m.begin(), m.end());
    Ch(2)->wHdlcMode = 1;
    Send(E_DLLCMD_SetHdlcSlotMap, 2, cmd);
    EXPECT_EQ(Vox().word(kParam), 7);
    EXPECT_EQ(Vox().words(kMap, 31), map);
    EXPECT_EQ(Ch(2)->wHdlcMode, 0);
    EXPECT_EQ(Logged("DLLCMD_StartHdlcRecord:289,dsp=4,7h,ffffh,1h"), 1u);

    // The mask form (words 1 and 2), parameter 0: printed twice.
    Send(E_DLLCMD_SetHdlcSlotMap, 2, Le({0, 0xFFFC, 0xFFFF}));
    EXPECT_EQ(Vox().word(kParam), 0);
    EXPECT_EQ(Vox().words(kMap, 31), Words(31, 0));
    EXPECT_EQ(Logged("DLLCMD_StartHdlcRecord:289,dsp=4,0h,fffch,ffffh"), 2u);

    // Too short for the mask: consumed by the pump.
    Send(E_DLLCMD_SetHdlcSlotMap, 2, Le({5, 1}));
    EXPECT_EQ(Vox().word(kParam), 0);
}

TEST_F(HdlcCapture, StartOnTheHdlcBoardCapturesFromTheDspsWritePointer)
{
    Vox().set_word(kPtrSrc, 0x1A2B);
    Ch(3)->Rec.wRingStart = 0x100;
    Ch(3)->Rec.dwDropped = 77;
    Send(DLLCMD_StartHdlcRecord, 3, Le({0x55}));
    EXPECT_EQ(Vox().word(kPtrDst), 0x1A2B);
    EXPECT_EQ(Vox().word(kParam), 0x55);
    EXPECT_EQ(Ch(3)->wHdlcMode, 1);
    EXPECT_EQ(Ch(3)->ucRecState, 3);
    EXPECT_EQ(Ch(3)->Rec.wRingEnd, 0x100 + 16384);
    EXPECT_EQ(Ch(3)->Rec.dwDropped, 0u);
    EXPECT_EQ(Logged("io_HDCWriteDspHDLCCtrlWord:Pointer:1a2b"), 1u);
    EXPECT_EQ(Logged("DLLCMD_StartHdlcRecord:289,dsp=4,55h"), 1u);

    Vox().set_word(kPtrSrc, 0x0C0C);
    Send(E_DLLCMD_WriteHdlcCtrl, 3);
    EXPECT_EQ(Vox().word(kPtrDst), 0x0C0C);

    // The record stop of this board.
    HdlcCaptureOff(Ch(3));
    EXPECT_EQ(Vox().word(kParam), 0);
    EXPECT_EQ(Vox().words(kMap, 31), Words(31, 65535));
    EXPECT_EQ(Ch(3)->wHdlcMode, 0);
}

// The capture start by board class and work mode: the DSP5502 boards other
// than the HDLC board capture through their record ring outside work mode 3
// (state 3, nothing written); the monitoring boards take the capture
// commands in work mode 3 only; the boards without a record ring never.
struct StartCase
{
    const char* name;
    uint16_t code;
    ULONG wm;
    UCHAR state;      // record state after the start
    USHORT mode;      // wHdlcMode after it
    bool written;     // the parameter word written to the DSP
    unsigned printed; // the DSP5502 branch's line
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class HdlcStartByBoard : public line_test::LineFixture, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(HdlcStartByBoard, StartsAsTheBoardCaptures)
{
    const StartCase& c = GetParam();
    BootBoard(c.code, 4);
    pB->dwWorkMode = c.wm;
    PCHANNEL ch = Ch(2);
    ch->ucVoxDspSel = 4;
    ch->wHdlcParamAddr = kParam;
    ch->wHdlcMapAddr = kMap;
    ch->wHdlcPtrSrcAddr = kPtrSrc;
    ch->wHdlcPtrDstAddr = kPtrDst;
    sim::dsp::Dsp* dsp = board->local ? board->local->dsp(4) : nullptr;
    if (dsp != nullptr)
        dsp->mark();
    kernel::clear_debug_log();
    Send(DLLCMD_StartHdlcRecord, 2, Le({0x55}));
    EXPECT_EQ(ch->ucRecState, c.state);
    EXPECT_EQ(ch->wHdlcMode, c.mode);
    EXPECT_EQ(ch->wHdlcParam, c.written ? 0x55 : 0);
    if (dsp != nullptr)
    {
        EXPECT_EQ(dsp->word(kParam), c.written ? 0x55 : 0);
    }
    EXPECT_EQ(Logged("DLLCMD_StartHdlcRecord:" + std::to_string(c.code) + ",dsp=4,55h"), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Boards, HdlcStartByBoard,
                         ::testing::Values(StartCase{"Dsp5502Mode0", 32, 0, 3, 0, false, 1},
                                           StartCase{"Dsp5502Mode3", 32, 3, 3, 1, true, 1},
                                           StartCase{"HdlcBoard", 289, 0, 3, 1, true, 1},
                                           StartCase{"MonitorMode3", 295, 3, 3, 1, true, 0},
                                           StartCase{"MonitorMode1", 295, 1, 0, 0, false, 0},
                                           StartCase{"NoRecordRing", 306, 0, 0, 0, false, 0}),
                         [](const ::testing::TestParamInfo<StartCase>& i)
                         { return std::string(i.param.name); });

// ---- The HDLC record of the host-port boards -----------------------------------

class HpiHdlcRecord : public line_test::LineFixture
{
  protected:
    void SetUp() override { BootBoard(16, 30); }
    uint16_t CtrlWord(unsigned ch) { return board->host_port_dsps.at(2)->word(11968 + ch); }
};

TEST_F(HpiHdlcRecord, ControlWordGoesToDspTwoWithItsStartBit)
{
    Send(E_DLLCMD_StartHdlcRec, 5, Le({0x0012, 40}));
    EXPECT_EQ(CtrlWord(5), 0x0112);
    EXPECT_EQ(Ch(5)->bHdlcRec, 1);
    Send(E_DLLCMD_SetHdlcRecMode, 5, Le({0x0034}));
    EXPECT_EQ(CtrlWord(5), 0x0134);
    EXPECT_EQ(Posted(), MsgList{});
    Send(E_DLLCMD_StopHdlcRec, 5);
    EXPECT_EQ(Ch(5)->bHdlcRec, 0);
    EXPECT_EQ(Posted(), (MsgList{{SYS_REC_END, 5, {}}}));
    // Stopped already: nothing more.
    Send(E_DLLCMD_StopHdlcRec, 5);
    EXPECT_EQ(Posted(), MsgList{});
    // The capture commands of the DSP5502 boards do nothing here.
    Send(E_DLLCMD_SetHdlcSlotMap, 5, Le({1, 0, 0}));
    EXPECT_EQ(Ch(5)->wHdlcParam, 0);
}

} // namespace
