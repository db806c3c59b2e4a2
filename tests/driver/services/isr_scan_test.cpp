// The line scans, the DSP status queue of the 16E1 spans and the tone and
// DTMF parameter commands.
#include "isr_fixture.h"

#include "kernel/debug.h"
#include "kvsysmsg.h"
#include "hw/HostPort.h"
#include "services/ToneDtmf.h"

namespace isr_test
{
namespace
{

using Msgs = std::vector<std::vector<uint32_t>>;
using LineScan = IsrBoard;
using StatusQueue = IsrBoard;
using ToneDtmf = IsrBoard;

// Board 320: select at +8, data at +1, hook states at +2.
void ScanBoard(IsrBoard& b)
{
    b.TakeTb(320, 4);
    b.Init();
    b.Idle();
    (void)b.Messages();
    for (UCHAR& e : b.pB->ucScanList)
        e = 255;
}

TEST_F(LineScan, ASwingOfMoreThanFifteenMakesALineActive)
{
    struct Case
    {
        UCHAR before, after;
        uint32_t active;
        Msgs msgs;
    };
    const Case cases[] = {
        {100, 116, 1, {{SYS_CHLAD_RESULT, 1, 16, 0}, {SYS_HOOK_CHG, 1, 1}}},
        {100, 115, 0, {{SYS_CHLAD_RESULT, 1, 17, 0}}},
        {116, 100, 1, {{SYS_CHLAD_RESULT, 1, 32, 0}, {SYS_HOOK_CHG, 1, 1}}},
        {0, 200, 0, {{SYS_CHLAD_RESULT, 1, 68, 1}}},
    };
    for (const Case& c : cases)
    {
        ScanBoard(*this);
        pB->ucScanList[0] = 1;
        Ch(1)->ucChType = 8;
        Ch(1)->ucLineValue = c.before;
        Ch(1)->bLineFirst = 0;
        bus.bytes[bringup_test::kBar2Phys + 1] = c.after;
        pB->dwIntCount = 8;
        ISR_ScanLineStatus(pB);
        EXPECT_EQ(Ch(1)->ucLineValue, c.after);
        EXPECT_EQ(Ch(1)->bLineActive, c.active) << int(c.before) << " " << int(c.after);
        EXPECT_EQ(Messages(), c.msgs);
    }
}

TEST_F(LineScan, QuietLinesAreReadTwiceInEightTicks)
{
    ScanBoard(*this);
    pB->ucScanList[0] = 2;
    Ch(2)->ucChType = 19;
    Ch(2)->bLineFirst = 0;
    bus.bytes[bringup_test::kBar2Phys + 1] = 50;
    std::vector<ULONG> read;
    for (ULONG n = 1; n <= 16; ++n)
    {
        Ch(2)->ucLineValue = 0;
        pB->dwIntCount = n;
        ISR_ScanLineStatus(pB);
        if (Ch(2)->ucLineValue == 50)
            read.push_back(n);
    }
    EXPECT_EQ(read, (std::vector<ULONG>{1, 8, 9, 16}));
    // The select shadow carries the channel in bits 3 to 7.
    EXPECT_EQ(pB->ucScanSelShadow & 0xF8, 2 << 3);
}

TEST_F(LineScan, AnActiveLineStaysActiveFortyScans)
{
    ScanBoard(*this);
    pB->ucScanList[0] = 0;
    Ch(0)->ucChType = 8;
    Ch(0)->ucLineValue = 100;
    Ch(0)->bLineFirst = 0;
    bus.bytes[bringup_test::kBar2Phys + 1] = 130;
    pB->dwIntCount = 8;
    ISR_ScanLineStatus(pB);
    ASSERT_EQ(Ch(0)->bLineActive, 1);
    ULONG n = 9;
    for (; n < 8 + 40; ++n)
    {
        pB->dwIntCount = n;
        ISR_ScanLineStatus(pB);
        ASSERT_EQ(Ch(0)->bLineActive, 1) << n;
    }
    pB->dwIntCount = n;
    ISR_ScanLineStatus(pB);
    EXPECT_EQ(Ch(0)->bLineActive, 0);
}

TEST_F(LineScan, HookRegisterReportsChannelsOutsideTheScanList)
{
    ScanBoard(*this);
    bus.bytes[bringup_test::kBar2Phys + 2] = 0x08;
    pB->dwIntCount = 3;
    ISR_ScanLineStatus(pB);
    EXPECT_EQ(Messages(), (Msgs{{SYS_HOOK_CHG, 3, 1}}));
}

TEST_F(LineScan, ScanListEntriesBeyondTheChannelsAreSkipped)
{
    ScanBoard(*this);
    pB->ucScanList[0] = 200;
    pB->ucScanList[1] = 40;
    pB->dwIntCount = 8;
    ISR_ScanLineStatus(pB);
    EXPECT_EQ(Messages(), Msgs{});
}

TEST_F(LineScan, RingCadenceRingsEachGroupInTurn)
{
    ScanBoard(*this);
    pB->usMaxChlOnBoard = 16;
    for (auto& g : pB->ucRingGroup)
        for (UCHAR& s : g)
            s = 255;
    pB->ucRingGroup[1][0] = 3;
    pB->ucRingGroup[3][2] = 250; // a channel the board does not have
    pB->ucRingGroupIdx = 0;
    pB->ucCtrlShadow = 0;
    pB->wLineRelayMask = 0;
    ISR_RingCadenceTickReg(pB);
    EXPECT_EQ(pB->ucCtrlShadow, 2);
    EXPECT_EQ(pB->wLineRelayMask, 0x0008);
    EXPECT_EQ(Messages(), Msgs{});
    ISR_RingCadenceTickReg(pB);
    EXPECT_EQ(pB->ucCtrlShadow, 0);
    EXPECT_EQ(pB->wLineRelayMask, 0);
    EXPECT_EQ(Messages(), (Msgs{{SYS_RING_FIRST, 3, 1}, {SYS_RING_CYCLE, 3}}));
    for (int i = 0; i < 5; ++i)
        ISR_RingCadenceTickReg(pB);
    EXPECT_EQ(Messages(), (Msgs{{SYS_RING_CYCLE, 3}}));
}

// A 16E1 board whose span 0 has the channels 0 and 1 on timeslots 1 and 2.
void QueueBoard(IsrBoard& b)
{
    PPCM s = b.HdcSpan(7);
    s->wTsToCh[1] = 0;
    s->wTsToCh[2] = 1;
    s->nSs7SignalingTS = 16;
    s->wStsBlockAddr = 0x7F10;
    s->wStsRingAddr = 0xC400;
    s->dwPlayTsMask = 0;
    s->dwRecTsMask = 0;
    kernel::clear_debug_log();
}

void Ring(std::initializer_list<USHORT> words, USHORT from = 0)
{
    for (USHORT w : words)
        g_dsp[USHORT(0xC400 + 2 * from++)] = w;
}

TEST_F(StatusQueue, ReadsWhatTheDspWroteAcrossTheWrap)
{
    struct Case
    {
        USHORT r, w;
        std::vector<std::string> access;
    };
    const Case cases[] = {
        {7, 7, {"read 32528 1"}},
        {0, 4, {"read 32528 1", "read 50176 4"}},
        {630, 5, {"read 32528 1", "read 51436 10", "read 50176 5"}},
    };
    for (const Case& c : cases)
    {
        QueueBoard(*this);
        g_dsp[0x7F10] = c.w;
        pB->pPcm[0].wStsRdIdx = c.r;
        g_dspAccess.clear();
        ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
        EXPECT_EQ(g_dspAccess, c.access) << c.r << " " << c.w;
        EXPECT_EQ(pB->pPcm[0].wStsRdIdx, c.w);
    }
}

TEST_F(StatusQueue, EntriesReachTheirChannels)
{
    QueueBoard(*this);
    // Timeslot 1: level and three FSK bytes; timeslot 2: pair A, DTMF,
    // energy and noise.
    Ring({0x1840, 0x1234, 0xBBAA, 0x00CC, 0x6501, 0x0A0A, 0x0B0B, 0x0045, 0x0007, 0x0003});
    g_dsp[0x7F10] = 10;
    ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
    EXPECT_EQ(Ch(0)->wHdcTaCache[0], 0x1234);
    EXPECT_EQ(pB->ucTsFskCnt[0], 3);
    EXPECT_EQ(std::vector<int>(pB->ucTsFskData[0], pB->ucTsFskData[0] + 3),
              (std::vector<int>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(pB->wTsStatus[0], 0x1840);
    EXPECT_EQ(Ch(1)->wHdcTaCache[1], 0x0A0A);
    EXPECT_EQ(Ch(1)->wHdcTaCache[2], 0x0B0B);
    EXPECT_EQ(Ch(1)->ucHdcDtmf, 0x45);
    EXPECT_EQ(Ch(1)->wHdcEvent[0], 7);
    EXPECT_EQ(Ch(1)->wHdcEvent[1], 3);
}

TEST_F(StatusQueue, TwoEntriesOfOneTimeslotKeepBothFskBytes)
{
    QueueBoard(*this);
    Ring({0x0800, 0x0011, 0x1000, 0x3322});
    g_dsp[0x7F10] = 4;
    ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
    EXPECT_EQ(pB->ucTsFskCnt[0], 3);
    EXPECT_EQ(std::vector<int>(pB->ucTsFskData[0], pB->ucTsFskData[0] + 3),
              (std::vector<int>{0x11, 0x22, 0x33}));
}

TEST_F(StatusQueue, DecodeStopsAtAnEntryItCannotPlace)
{
    struct Case
    {
        const char* what;
        USHORT status;
    };
    // Timeslot 32, the signalling timeslot 16, a timeslot without a channel.
    const Case cases[] = {{"timeslot 32", 0x005F}, {"signalling", 0x004F}, {"no channel", 0x0042}};
    for (const Case& c : cases)
    {
        QueueBoard(*this);
        Ring({c.status, 0x0001, 0x0040, 0x0002});
        g_dsp[0x7F10] = 4;
        ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
        EXPECT_EQ(Ch(0)->wHdcTaCache[0], 0) << c.what;
        EXPECT_EQ(pB->pPcm[0].wStsRdIdx, 4) << c.what;
    }
}

TEST_F(StatusQueue, AnEntryLongerThanTheWordsReadIsDropped)
{
    QueueBoard(*this);
    Ring({0x2040, 0x0009});
    g_dsp[0x7F10] = 2;
    ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
    EXPECT_EQ(Ch(0)->wHdcTaCache[0], 0);
    EXPECT_EQ(pB->wTsStatus[0], 0);
    EXPECT_EQ(kernel::debug_log_text().find("decode error!") != std::string::npos, true);
}

TEST_F(StatusQueue, AWriteIndexOutsideTheRingLeavesTheSpan)
{
    QueueBoard(*this);
    pB->pPcm[0].wStsRdIdx = 12;
    g_dsp[0x7F10] = 640;
    g_dspAccess.clear();
    ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
    EXPECT_EQ(g_dspAccess, (std::vector<std::string>{"read 32528 1"}));
    EXPECT_EQ(pB->pPcm[0].wStsRdIdx, 12);
    EXPECT_NE(kernel::debug_log_text().find("DSP write queue pointer 640 out of range [0, 640]!"),
              std::string::npos);
}

TEST_F(StatusQueue, BlockIndexesOfPlayingTimeslots)
{
    QueueBoard(*this);
    pB->pPcm[0].dwPlayTsMask = 1;
    g_dsp[0x7F12] = 0xA521;
    g_dsp[0x7F20] = 0x0F00; // timeslot 31 in the low nibble of the last byte
    g_dsp[0x7F22] = 0x7700; // a record block word, not read while nothing records
    g_dsp[0x7F10] = 0;
    ISR_HdcStatusQueue(dev.get(), pB, &pB->pPcm[0]);
    EXPECT_EQ(std::vector<int>(pB->ucTsPlayBlk, pB->ucTsPlayBlk + 4), (std::vector<int>{1, 2, 5, 10}));
    EXPECT_EQ(pB->ucTsPlayBlk[30], 15);
    EXPECT_EQ(pB->ucTsPlayBlk[29], 0);
    EXPECT_EQ(pB->ucTsPlayBlk[28], 0);
    EXPECT_EQ(pB->ucTsRecBlk[0], 0);
}

// Sends one command item to the handler.
void Cmd(PBOARD pB, UCHAR code, USHORT ch, std::vector<UCHAR> bytes)
{
    DLLCMD_ITEM item{};
    item.Head.ucCmd = code;
    item.Head.wPara = ch;
    item.Head.wLen = USHORT(bytes.size());
    item.pMsg = bytes.data();
    DllCmd_ToneDtmf(pB, &item);
}

TEST_F(ToneDtmf, DetectorCountsFromTheByte)
{
    TakeSpans(274, 1, 0, {7});
    Init();
    struct Case
    {
        UCHAR b, hits, off;
    };
    const Case cases[] = {{0x00, 1, 1}, {0x0F, 6, 2}, {0x92, 2, 6}, {0x30, 1, 3}, {0x70, 1, 6}, {0x07, 6, 2}};
    for (const Case& c : cases)
    {
        Cmd(pB, E_DLLCMD_SetDtmfDetectPara, 3, {c.b});
        EXPECT_EQ(Ch(3)->DtmfRcv.ucDtmfMinHits, c.hits) << int(c.b);
        EXPECT_EQ(Ch(3)->DtmfRcv.ucDtmfOffCount, c.off) << int(c.b);
    }
}

TEST_F(ToneDtmf, ToneTimesInTicks)
{
    TakeSpans(274, 1, 0, {7});
    Init();
    Cmd(pB, E_DLLCMD_SetSendToneTime, 0, {0xE8, 0x03, 15, 0});
    EXPECT_EQ(Ch(0)->ToneSend.wToneOnTicks, 125);
    EXPECT_EQ(Ch(0)->ToneSend.wToneOffTicks, 1);
    Cmd(pB, E_DLLCMD_SetSendToneTime, 0, {7, 0, 7, 0});
    EXPECT_EQ(Ch(0)->ToneSend.wToneOnTicks, 0);
    Cmd(pB, E_DLLCMD_SetSendTonePara, 0, {0x76, 0x89});
    EXPECT_EQ(Ch(0)->ToneSend.wToneSendPara, 0x8976);
}

TEST_F(ToneDtmf, ToneStartAndDtmfSwitchByLayout)
{
    TakeSpans(274, 1, 0, {7});
    Init();
    Ch(0)->ucDetectUsers = 0x01;
    Cmd(pB, E_DLLCMD_SendTone, 0, {5});
    Cmd(pB, E_DLLCMD_SendTone, 0, {16});
    Cmd(pB, DLLCMD_ENABLE_RCVDTMF, 0, {});
    EXPECT_EQ(Ch(0)->ucDetectUsers, 0x03);
    Cmd(pB, DLLCMD_DISABLE_RCVDTMF, 0, {});
    EXPECT_EQ(Ch(0)->ucDetectUsers, 0x01);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"ToneSend ch0 10,5", "DtmfRcv ch0 11,0", "DtmfRcv ch0 12,0"}));

    TakeSpans(278, 1, 0, {7}, 30);
    Init();
    g_calls.clear();
    Ch(0)->ucDetectUsers = 0x01;
    Cmd(pB, E_DLLCMD_SendTone, 0, {15});
    Cmd(pB, DLLCMD_ENABLE_RCVDTMF, 0, {});
    EXPECT_EQ(Ch(0)->ucDetectUsers, 0x01);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"HDCToneSend ch0 10,15", "DtmfRcv ch0 11,0"}));
    EXPECT_NE(kernel::debug_log_text().find("Ch=0 DLLCMD_ENABLE_RCVDTMF\n"), std::string::npos);
}

TEST_F(ToneDtmf, GainBytesOnTheHostPort)
{
    TakeSpans(274, 1, 0, {7});
    Init();
    InitHpiRegs(pB);
    PCHANNEL p = Ch(4);
    ASSERT_NE(p->wGainAddr, 0);
    ASSERT_NE(p->pHpiReg, nullptr);
    const uint64_t data =
        bringup_test::kBar2Phys + uint64_t(reinterpret_cast<PUCHAR>(p->pHpiReg->pData) - bar2);
    bus.bytes[data] = 0x56;
    bus.bytes[data + 1] = 0x34;
    Cmd(pB, E_DLLCMD_SetChGainHiByte, 4, {0x12});
    EXPECT_EQ(bus.writes.back().phys, data);
    EXPECT_EQ(bus.writes.back().value, 0x1256u);
    EXPECT_EQ(p->ucGainHi, 0x12);
    bus.bytes[data] = 0x56;
    bus.bytes[data + 1] = 0x34;
    Cmd(pB, E_DLLCMD_SetChGainLoByte, 4, {0x78});
    EXPECT_EQ(bus.writes.back().value, 0x3478u);
    // A channel whose gain word has no address: nothing is rewritten.
    p->wGainAddr = 0;
    const size_t writes = bus.writes.size();
    Cmd(pB, E_DLLCMD_SetChGainLoByte, 4, {0x99});
    EXPECT_EQ(bus.writes.size(), writes);
    EXPECT_EQ(p->ucGainLo, 0x99);
}

TEST_F(ToneDtmf, GainBytesOfTheVoiceDsp)
{
    TakeSpans(278, 1, 0, {7}, 30);
    Init();
    FakeDsp();
    PCHANNEL p = Ch(0);
    p->wHdcGainValue = 0x3456;
    Cmd(pB, E_DLLCMD_SetChGainHiByte, 0, {0x12});
    Cmd(pB, E_DLLCMD_SetChGainLoByte, 0, {0x78});
    const std::string sel = std::to_string(p->ucVoxDspSel) + " " + std::to_string(p->wHdcGainAddr);
    EXPECT_EQ(g_dspAccess,
              (std::vector<std::string>{"write " + sel + " 4694 1", "write " + sel + " 4728 1"}));
}

} // namespace
} // namespace isr_test
