// The IP voice packets of the DSP5502 boards: the send and receive commands'
// DSP words, packets gathered from the sending channels of a span pair into
// the send ring and moved to the IP DSP by DMA at the board's tick, and the
// receive ring fetched by DMA and handed to the channels frame by frame.
#include "tick_dma_fixture.h"

#include "kvsysmsg.h"
#include "services/IpVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr UCHAR kIpDsp = 2;
constexpr USHORT kSendRing = 0x2508;
constexpr USHORT kRcvRing = 0x6508;

struct IpPackets : tick_test::TickDma
{
    // Board 32 with two IP spans on IP DSP 2, laid out as the bring-up lays
    // them: span 1 is the second of the pair.
    void SetUp() override
    {
        TickDma::SetUp();
        Start(32, 2);
        static const DMA_COMPLETION_ROUTINES done = {
            tick_test::DonePlay, tick_test::DoneRecord, tick_test::DoneHdlc,
            [](PVOID p) { io_IPCommitSend(static_cast<PPCM>(p)); },
            [](PVOID p, USHORT v) { IpDataRcv_TransferOK(static_cast<PPCM>(p), v); }};
        DmaCompletionsInstall(&done);
        for (unsigned s = 0; s < 2; ++s)
        {
            PPCM p = &pB->pPcm[s];
            p->ucSsx = 8;
            p->ucIpPcmNo = UCHAR(s);
            p->ucIpDspSel = kIpDsp;
            p->pIpPairPcm = &pB->pPcm[1 - s];
            IP_DSP_WORDS& w = p->IpWords;
            w.wIpSysWRAddr = 0x2006;
            w.wDspSendRdAddr = 0x1F00;
            w.wDspRcvWrAddr = 0x1F02;
            w.wDspSentNumAddr = 0x1F06;
            w.wSysSndedNumAddr = 0x1F86;
            w.wSendRingDspAddr = kSendRing;
            w.wRcvRingDspAddr = kRcvRing;
            p->pIpDmaBuf1 = Buffer(&p->IpDmaMem1, 16384);
            p->pIpDmaBuf2 = Buffer(&p->IpDmaMem2, 11264);
        }
        // The DSP's send read position at the ring's start (word 4740).
        Ip().set_words(0x1F00, {4740});
        Ip().set_words(0x1F02, {0});
    }

    sim::dsp::Dsp& Ip() { return *board->local->dsp(kIpDsp); }

    // The IP channel on timeslot t of span s, with its two FIFOs.
    PCHANNEL Channel(unsigned s, unsigned t)
    {
        PCHANNEL ch = &pB->pBCh[pB->pPcm[s].wTsToCh[t]];
        if (ch->pIpDllToSysQ == nullptr)
        {
            ch->pIpDllToSysQ = FIFO_Create(u"pIP_DllToSys", 256);
            ch->pIpSysToDllQ = FIFO_Create(u"pIP_SysToDll", 64);
            fifos.push_back(ch->pIpDllToSysQ);
            fifos.push_back(ch->pIpSysToDllQ);
        }
        ch->ucIpDspSel = kIpDsp;
        ch->pDspWin = &pB->DspWin;
        ch->nIpDspCh = LONG(t + 32 * s);
        ch->wSndCmdAddr = USHORT(2 * ch->nIpDspCh + 0x2008);
        ch->wRcvCmdAddr = USHORT(2 * ch->nIpDspCh + 0x2088);
        return ch;
    }

    void Command(PCHANNEL ch, UCHAR code, UCHAR option = 0)
    {
        DLLCMD_ITEM item{};
        item.Head.ucCmd = code;
        item.Head.wPara = ch->wChNo;
        item.Head.wLen = 1;
        item.pMsg = &option;
        DllCmd_IpSndRcv(pB, &item);
    }

    // A sending channel with `bytes` bytes queued, each frame k of it
    // filled with first + k.
    PCHANNEL Sender(unsigned s, unsigned t, unsigned bytes, uint8_t first)
    {
        PCHANNEL ch = Channel(s, t);
        Command(ch, E_DLLCMD_StartIpSnd);
        std::vector<uint8_t> v(bytes);
        for (unsigned i = 0; i < bytes; ++i)
            v[i] = uint8_t(first + i / 20);
        EXPECT_EQ(FIFO_Append(ch->pIpDllToSysQ, ULONG(v.size()), v.data()), 1u);
        return ch;
    }

    // n bytes of the IP DSP's memory from a byte address on.
    std::vector<uint8_t> DspBytes(unsigned addr, unsigned n)
    {
        std::vector<uint8_t> out;
        for (uint16_t w : Ip().words(addr, (n + 1) / 2))
        {
            out.push_back(uint8_t(w));
            out.push_back(uint8_t(w >> 8));
        }
        out.resize(n);
        return out;
    }

    void SetDspBytes(unsigned addr, const std::vector<uint8_t>& b)
    {
        std::vector<uint16_t> w;
        for (size_t i = 0; i < b.size(); i += 2)
            w.push_back(uint16_t(b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0)));
        Ip().set_words(addr, w);
    }

    static std::vector<uint8_t> Record(uint8_t dspch, uint8_t mode, uint8_t fill)
    {
        std::vector<uint8_t> r = {dspch, mode};
        r.insert(r.end(), 20, fill);
        return r;
    }
};

TEST_F(IpPackets, CommandsWriteTheChannelsCommandWordsOnTheIpDsp)
{
    PCHANNEL ch = Channel(0, 3);
    Command(ch, E_DLLCMD_StartIpSnd, 1);
    EXPECT_EQ(Ip().word(0x2008 + 6), 0x101);
    EXPECT_EQ(pB->pPcm[0].dwSendMask, 1u << 2);
    EXPECT_EQ(ch->bSendOn, 1);
    Command(ch, E_DLLCMD_StopIpSnd);
    EXPECT_EQ(Ip().word(0x2008 + 6), 0);
    EXPECT_EQ(pB->pPcm[0].dwSendMask, 0u);
    EXPECT_EQ(ch->bSendOn, 0);

    const uint8_t stale[4] = {1, 2, 3, 4};
    ASSERT_EQ(FIFO_Append(ch->pIpSysToDllQ, 4, stale), 1u);
    Command(ch, E_DLLCMD_StartIpRcv, 0);
    EXPECT_EQ(Ip().word(0x2088 + 6), 1);
    EXPECT_EQ(FIFO_QueryBytes(ch->pIpSysToDllQ), 0u);
    Command(ch, E_DLLCMD_StopIpRcv);
    EXPECT_EQ(Ip().word(0x2088 + 6), 0);

    // A channel that is not an IP channel writes nothing.
    Ip().mark();
    Command(&pB->pBCh[pB->pPcm[0].wTsToCh[9]], E_DLLCMD_StartIpSnd);
    EXPECT_TRUE(Ip().writes().empty());
}

TEST_F(IpPackets, OnePacketCarriesAFrameOfEverySendingChannelOfThePair)
{
    Sender(0, 3, 20, 0x30);
    Sender(0, 1, 20, 0x10);
    Sender(0, 2, 20, 0x20);
    PCHANNEL second = Sender(1, 5, 20, 0x50);
    // 19 bytes: the partial frame waits.
    Sender(0, 4, 19, 0x40);
    Serve();
    machine.run_ticks(1);

    std::vector<uint8_t> header(66, 0);
    header[0] = 7; // four frames: slots 3 to 6
    header[1] = 0;
    header[2 + 1] = 3;
    header[2 + 2] = 4;
    header[2 + 3] = 5;
    header[2 + 37] = 6;
    std::vector<uint8_t> want = header;
    for (uint8_t f : {0x10, 0x20, 0x30, 0x50})
        want.insert(want.end(), 20, f);
    EXPECT_EQ(DspBytes(kSendRing, 146), want);
    // The completion announced the packet count and the write position.
    EXPECT_EQ(Ip().word(0x1F86), 1);
    EXPECT_EQ(Ip().word(0x2006), 73);
    EXPECT_EQ(FIFO_QueryBytes(Channel(0, 4)->pIpDllToSysQ), 19u);

    // The DSP has taken the packet; the next frame goes in packet 1.
    Ip().set_words(0x1F06, {1});
    Ip().set_words(0x1F00, {USHORT(4740 + 73)});
    const std::vector<uint8_t> frame(20, 0x51);
    ASSERT_EQ(FIFO_Append(second->pIpDllToSysQ, 20, frame.data()), 1u);
    machine.run_ticks(1);
    std::vector<uint8_t> next(66, 0);
    next[0] = 4;
    next[1] = 1;
    next[2 + 37] = 3;
    next.insert(next.end(), frame.begin(), frame.end());
    EXPECT_EQ(DspBytes(kSendRing + 146, 86), next);
    EXPECT_EQ(Ip().word(0x1F86), 2);
    EXPECT_EQ(Ip().word(0x2006), 116);
}

TEST_F(IpPackets, NoPacketWhenEightArePendingOrTheFramesDoNotFit)
{
    Sender(0, 1, 20, 0x10);
    pB->pPcm[0].IpWords.wSysSendPacketNum = 8;
    Serve();
    machine.run_ticks(1);
    EXPECT_EQ(Ip().word(0x1F86), 0);

    // 81 bytes free: the header leaves 15, no frame fits, nothing is sent.
    pB->pPcm[0].IpWords.wSysSendPacketNum = 0;
    Ip().set_words(0x1F00, {USHORT(4740 + 41)});
    machine.run_ticks(1);
    EXPECT_EQ(Ip().word(0x1F86), 0);
    EXPECT_EQ(pB->pPcm[0].IpWords.wIpSysWRPntr, 0);
    EXPECT_EQ(FIFO_QueryBytes(Channel(0, 1)->pIpDllToSysQ), 20u);

    // A read position outside the ring: no sending.
    Ip().set_words(0x1F00, {0x100});
    machine.run_ticks(1);
    EXPECT_EQ(Ip().word(0x1F86), 0);
}

TEST_F(IpPackets, APacketWrapsAtTheSendRingsEnd)
{
    pB->pPcm[0].IpWords.wIpSysWRPntr = 16384 - 30;
    Ip().set_words(0x1F00, {USHORT(4740 + (16384 - 30) / 2)});
    Sender(0, 1, 20, 0x10);
    Serve();
    machine.run_ticks(1);
    std::vector<uint8_t> want(66, 0);
    want[0] = 4;
    want[2 + 1] = 3;
    want.insert(want.end(), 20, 0x10);
    EXPECT_EQ(DspBytes(kSendRing + 16384 - 30, 30), std::vector<uint8_t>(want.begin(), want.begin() + 30));
    EXPECT_EQ(DspBytes(kSendRing, 56), std::vector<uint8_t>(want.begin() + 30, want.end()));
    EXPECT_EQ(Ip().word(0x2006), 28);
}

TEST_F(IpPackets, ReceivedRecordsReachTheirChannelsFrameByFrame)
{
    PCHANNEL a = Channel(0, 3);
    PCHANNEL b = Channel(1, 8);
    std::vector<uint8_t> ring;
    for (const auto& r : {Record(3, 0, 0xA3), Record(40, 1, 0xB8), Record(70, 0, 0xEE), Record(5, 2, 0xEE)})
        ring.insert(ring.end(), r.begin(), r.end());
    SetDspBytes(kRcvRing, ring);
    Ip().set_words(0x1F02, {44});
    Serve();
    machine.run_ticks(2);
    std::vector<uint8_t> got(20);
    ASSERT_EQ(FIFO_Read(a->pIpSysToDllQ, got.data(), 64), 20u);
    EXPECT_EQ(got, std::vector<uint8_t>(20, 0xA3));
    ASSERT_EQ(FIFO_Read(b->pIpSysToDllQ, got.data(), 64), 20u);
    EXPECT_EQ(got, std::vector<uint8_t>(20, 0xB8));
    EXPECT_EQ(Messages(SYS_IP_RcvPacket),
              (std::vector<std::vector<unsigned>>{{a->wChNo, 20, 0}, {b->wChNo, 20, 0}}));
    EXPECT_EQ(pB->pPcm[0].IpWords.wRcvRdPntr, 88);
}

TEST_F(IpPackets, ReceiveWrapsAtTheRingsEndAndSkipsWhatHasNoChannel)
{
    PCHANNEL a = Channel(0, 7);
    pB->pPcm[0].IpWords.wRcvRdPntr = 11264 - 22;
    pB->pPcm[0].pIpPairPcm = nullptr;
    SetDspBytes(kRcvRing + 11264 - 22, Record(7, 0, 0x71));
    std::vector<uint8_t> head = Record(40, 0, 0xEE); // the second span: none here
    const std::vector<uint8_t> second = Record(7, 0, 0x72);
    head.insert(head.end(), second.begin(), second.end());
    SetDspBytes(kRcvRing, head);
    Ip().set_words(0x1F02, {22});
    Serve();
    machine.run_ticks(2);
    std::vector<uint8_t> got(40);
    ASSERT_EQ(FIFO_Read(a->pIpSysToDllQ, got.data(), 64), 40u);
    std::vector<uint8_t> want(20, 0x71);
    want.insert(want.end(), 20, 0x72);
    EXPECT_EQ(got, want);
    EXPECT_EQ(Messages(SYS_IP_RcvPacket).size(), 2u);

    // A write position past the ring is not taken.
    Ip().set_words(0x1F02, {6000});
    machine.run_ticks(2);
    EXPECT_EQ(pB->pPcm[0].IpWords.wRcvRdPntr, 44);
}

} // namespace
