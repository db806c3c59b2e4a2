// A brought-up board whose tick routines are recorded: every slot of the
// core's call table is replaced by a recorder that notes the routine and its
// channel or span, so that a test reads which routine ran at which tick.
#pragma once

#include "channel_fixture.h"

#include "services/IsrCore.h"
#include "services/ServiceCores.h"

#include <map>
#include <string>
#include <vector>

namespace isr_test
{

inline std::vector<std::string> g_calls;
// The value the recorded status-word read returns.
inline USHORT g_statusWord = 0;
inline USHORT g_detectorWord = 0;
inline ULONG g_eventFirst = 0;
inline ULONG g_eventSecond = 0;

// The voice DSP memory that the fake DSP methods read and write, by byte
// address, and the reads and writes they were asked for.
inline std::map<USHORT, USHORT> g_dsp;
inline std::vector<std::string> g_dspAccess;

inline ULONG FakeReadDsp(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    g_dspAccess.push_back("read " + std::to_string(wAddr) + " " + std::to_string(n));
    for (ULONG i = 0; i < n; ++i)
        pBuf[i] = g_dsp[USHORT(wAddr + 2 * i)];
    return n;
}
inline ULONG FakeWriteDsp(PDEVICE_EXTENSION, PDSP_WINDOW, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    g_dspAccess.push_back("write " + std::to_string(ucDsp) + " " + std::to_string(wAddr) + " " +
                          std::to_string(pBuf[0]) + " " + std::to_string(n));
    for (ULONG i = 0; i < n; ++i)
        g_dsp[USHORT(wAddr + 2 * i)] = pBuf[i];
    return n;
}

inline std::string Ch(const char* name, PCHANNEL pCh, const std::string& more = "")
{
    return std::string(name) + " ch" + std::to_string(pCh->wChNo) + more;
}
inline std::string Span(const char* name, PPCM pPcm)
{
    return std::string(name) + " span" + std::to_string(pPcm->ucPcmId);
}
inline std::string Args(ULONG a, ULONG b)
{
    return " " + std::to_string(a) + "," + std::to_string(b);
}

inline ISR_CALLS Recorders()
{
    ISR_CALLS c = IsrCallsDefault;
    c.ReadChStatusWord = [](PCHANNEL p) -> USHORT
    {
        g_calls.push_back(Ch("ReadChStatusWord", p));
        return g_statusWord;
    };
    c.ClearChStatusWord = [](PCHANNEL p) { g_calls.push_back(Ch("ClearChStatusWord", p)); };
    c.ReadChStatus = [](PCHANNEL p, USHORT) -> USHORT
    {
        g_calls.push_back(Ch("ReadChStatus", p));
        return g_detectorWord;
    };
    c.ReadChEvent = [](PCHANNEL p, UCHAR bFirst, PULONG pFirst) -> ULONG
    {
        g_calls.push_back(Ch("ReadChEvent", p, " " + std::to_string(bFirst)));
        if (pFirst != nullptr)
            *pFirst = g_eventFirst;
        return g_eventSecond;
    };
    c.ReadChLevel = [](PCHANNEL p, USHORT) { g_calls.push_back(Ch("ReadChLevel", p)); };
    c.GetTAPara = [](PCHANNEL p, USHORT, SHORT e)
    { g_calls.push_back(Ch("GetTAPara", p, Args(ULONG(USHORT(e)), 0))); };
    c.WriteChCtrlWord = [](PCHANNEL p) { g_calls.push_back(Ch("WriteChCtrlWord", p)); };
    c.WriteChDeferredCtrl = [](PCHANNEL p, UCHAR v)
    { g_calls.push_back(Ch("WriteChDeferredCtrl", p, Args(v, 0))); };
    c.HDCGetTAPara = [](PCHANNEL p) { g_calls.push_back(Ch("HDCGetTAPara", p)); };
    c.HDCPostChEvent = [](PCHANNEL p, USHORT a, USHORT b)
    { g_calls.push_back(Ch("HDCPostChEvent", p, Args(a, b))); };
    c.ToneSendHandler = [](PCHANNEL p, USHORT e, USHORT v)
    { g_calls.push_back(Ch("ToneSend", p, Args(e, v))); };
    c.HDCToneSendHandler = [](PCHANNEL p, USHORT e, USHORT v)
    { g_calls.push_back(Ch("HDCToneSend", p, Args(e, v))); };
    c.UserToneHandler = [](PCHANNEL p, USHORT e, USHORT v)
    { g_calls.push_back(Ch("UserTone", p, Args(e, v))); };
    c.HDCUserToneHandler = [](PCHANNEL p, USHORT e, USHORT v)
    { g_calls.push_back(Ch("HDCUserTone", p, Args(e, v))); };
    c.DtmfRcvHandler = [](PCHANNEL p, USHORT e, USHORT d)
    { g_calls.push_back(Ch("DtmfRcv", p, Args(e, d))); };
    c.FskRcvTick = [](PBOARD, PCHANNEL p, USHORT) { g_calls.push_back(Ch("FskRcvTick", p)); };
    c.HDCFskRcvHandler = [](PCHANNEL p, USHORT, UCHAR n, const UCHAR* b)
    {
        std::string s = " n" + std::to_string(n);
        for (UCHAR i = 0; i < n; ++i)
            s += " " + std::to_string(b[i]);
        g_calls.push_back(Ch("HDCFskRcv", p, s));
    };
    c.DspFskRcvHandler = [](PCHANNEL p) { g_calls.push_back(Ch("DspFskRcv", p)); };
    c.Ss1RcvR2Handler = [](PCHANNEL p, USHORT) { g_calls.push_back(Ch("Ss1RcvR2", p)); };
    c.Ss1SpyRcvR2Handler = [](PCHANNEL p, USHORT) { g_calls.push_back(Ch("Ss1SpyRcvR2", p)); };
    c.BIHandlerClass1 = [](PCHANNEL p, ULONG e, ULONG n)
    { g_calls.push_back(Ch("BIClass1", p, Args(e, n))); };
    c.BIHandlerClass2 = [](PCHANNEL p, ULONG e, ULONG n)
    { g_calls.push_back(Ch("BIClass2", p, Args(e, n))); };
    c.BIHandlerPcm = [](PCHANNEL p, ULONG e, ULONG n) { g_calls.push_back(Ch("BIPcm", p, Args(e, n))); };
    c.RecordAgc = [](PCHANNEL p, ULONG e) { g_calls.push_back(Ch("RecordAgc", p, Args(e, 0))); };
    c.HDCRecordAgc = [](PCHANNEL p, ULONG e) { g_calls.push_back(Ch("HDCRecordAgc", p, Args(e, 0))); };
    c.ReadRecData = [](PBOARD, PCHANNEL p) { g_calls.push_back(Ch("ReadRecData", p)); };
    c.HDCRecordHandler = [](PCHANNEL p) { g_calls.push_back(Ch("HDCRecord", p)); };
    c.PlayHandler = [](PCHANNEL p, USHORT e, UCHAR) { g_calls.push_back(Ch("PlayHandler", p, Args(e, 0))); };
    c.FaxTransmit = [](PCHANNEL p) { g_calls.push_back(Ch("FaxTransmit", p)); };
    c.FaxReceive = [](PCHANNEL p) { g_calls.push_back(Ch("FaxReceive", p)); };
    c.PollChDspWord = [](PCHANNEL p) { g_calls.push_back(Ch("PollChDspWord", p)); };
    c.IPHandler = [](PCHANNEL p, USHORT e, UCHAR up) { g_calls.push_back(Ch("IPHandler", p, Args(e, up))); };
    c.IPWriteDwnCtrl = [](PCHANNEL p) { g_calls.push_back(Ch("IPWriteDwnCtrl", p)); };
    c.SS7LinkHandler = [](PPCM p) { g_calls.push_back(Span("SS7Link", p)); };
    c.HDCSS7LinkHandler = [](PBOARD) { g_calls.push_back("HDCSS7Link"); };
    c.ISDNLinkHandler = [](PPCM p) { g_calls.push_back(Span("ISDNLink", p)); };
    c.ISDNPollLinkUp = [](PPCM p) { g_calls.push_back(Span("ISDNPollLinkUp", p)); };
    c.Ss1ScanCasTs16 = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1ScanCas", p)); };
    c.Ss1SpyScanCasTs16 = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1SpyScanCas", p)); };
    c.SpyRcvMsg = [](PPCM p) { g_calls.push_back(Span("SpyRcvMsg", p)); };
    c.PcmStatus9075 = [](PBOARD, PPCM p) { g_calls.push_back(Span("PcmStatus9075", p)); };
    c.PcmStatusDS21Q50 = [](PPCM p) { g_calls.push_back(Span("PcmStatusDS21Q50", p)); };
    c.HwIsrCard400 = [](PDEVICE_EXTENSION) -> UCHAR
    {
        g_calls.push_back("HwIsrCard400");
        return 1;
    };
    c.HwIsrCard325 = [](PDEVICE_EXTENSION) -> UCHAR
    {
        g_calls.push_back("HwIsrCard325");
        return 1;
    };
    c.SS7_31LinkHandler = [](PBOARD) { g_calls.push_back("SS7_31Link"); };
    c.IpHandler = [](PBOARD, PPCM p) { g_calls.push_back(Span("IpHandler", p)); };
    c.Ss1ScanCasAbcd = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1ScanCasAbcd", p)); };
    c.Ss1ScanCasCosi = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1ScanCasCosi", p)); };
    c.Ss1SpyScanCasIdt = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1SpyScanCasIdt", p)); };
    c.Ss1ScanCasVL30 = [](PBOARD, PPCM p) { g_calls.push_back(Span("Ss1ScanCasVL30", p)); };
    c.Ss1SpyRcvR2FromDtmfMsg = [](PCHANNEL p, USHORT d)
    { g_calls.push_back(Ch("Ss1SpyRcvR2Dtmf", p, Args(d, 0))); };
    c.G729ARecordHandler = [](PCHANNEL p) { g_calls.push_back(Ch("G729ARecord", p)); };
    c.PcmStatusIDT82P = [](PPCM p) { g_calls.push_back(Span("PcmStatusIDT82P", p)); };
    c.PcmStatusVL30 = [](PPCM p) { g_calls.push_back(Span("PcmStatusVL30", p)); };
    c.ModuleLineMonitor = [](PBOARD) { g_calls.push_back("ModuleLineMonitor"); };
    c.RingCadenceTick = [](PBOARD) { g_calls.push_back("RingCadenceTick"); };
    c.WriteCpldChip = [](PDEVICE_EXTENSION, UCHAR sel, UCHAR, UCHAR, USHORT v)
    { g_calls.push_back("WriteCpldChip" + Args(sel, v)); };
    c.WriteCpldChip2 = [](PDEVICE_EXTENSION, UCHAR sel, UCHAR, UCHAR, USHORT v)
    { g_calls.push_back("WriteCpldChip2" + Args(sel, v)); };
    c.HDCHDLC_TransferOK = [](PPCM p, USHORT v)
    { g_calls.push_back(Span("HDCHDLC_TransferOK", p) + Args(v, 0)); };
    c.EmPollCas = [](PBOARD, PPCM p) { g_calls.push_back(Span("EmPollCas", p)); };
    return c;
}

struct IsrBoard : bringup_test::ChannelBoard
{
    IsrBoard()
    {
        g_IsrCalls = Recorders();
        g_calls.clear();
        g_statusWord = g_detectorWord = 0;
        g_eventFirst = g_eventSecond = 0;
        g_dsp.clear();
        g_dspAccess.clear();
    }

    // The DSP5502 methods of the board on the fake DSP memory.
    void FakeDsp()
    {
        pB->ops.ReadDspBurst = FakeReadDsp;
        pB->ops.WriteDsp32 = FakeWriteDsp;
    }
    ~IsrBoard() override { g_IsrCalls = IsrCallsDefault; }

    // A 16E1 board (code 278) of one span of 30 channels whose signalling is
    // ssx, its channels idle on the fake DSP memory; no timeslot of the span
    // has a channel yet.
    PPCM HdcSpan(uint8_t ssx)
    {
        TakeSpans(278, 1, 0, {ssx}, 30);
        Init();
        Idle();
        FakeDsp();
        PPCM s = &pB->pPcm[0];
        for (USHORT& e : s->wTsToCh)
            e = 0xFFFF;
        return s;
    }

    // Every channel idle: no service state, no detector, nothing polled.
    void Idle()
    {
        for (ULONG c = 0; c < pB->wMaxBCh; ++c)
        {
            PCHANNEL p = &pB->pBCh[c];
            p->ucDetectUsers = 0;
            p->ucDetectMode = 0;
            p->ucBIEnableCfg = 0;
            p->bTaEnable = 0;
            p->ucDtmfState = 0;
            p->ucChType = p->ucChType == 11 ? 0 : p->ucChType;
        }
    }

    // One tick numbered n; the calls it made.
    std::vector<std::string> Tick(ULONG n)
    {
        g_calls.clear();
        dev->dwIntCount = n;
        EXPECT_EQ(HwIsr(dev.get()), 1);
        return g_calls;
    }

    // The calls of tick n on channels only.
    std::vector<std::string> ChTick(ULONG n)
    {
        std::vector<std::string> out;
        for (const std::string& c : Tick(n))
            if (c.find(" ch") != std::string::npos)
                out.push_back(c);
        return out;
    }

    // The messages waiting in the board's queue to the library: code, para
    // and payload bytes.
    std::vector<std::vector<uint32_t>> Messages()
    {
        std::vector<std::vector<uint32_t>> out;
        PFIFO_CTRL q = pB->pQ_SysToDll;
        while (PFIFO_ITEM it = FIFO_PeekMsg(q))
        {
            std::vector<uint32_t> m = {it->Head.ucCmd, it->Head.wPara};
            const UCHAR* data = reinterpret_cast<const UCHAR*>(it) + FIFO_ITEM_HEAD_SIZE;
            for (ULONG i = 0; i < it->Head.wLen; ++i)
                m.push_back(data[i]);
            out.push_back(m);
            FIFO_RemoveMsg(q);
        }
        return out;
    }
};

} // namespace isr_test
