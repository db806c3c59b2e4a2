// The board tick of the boards behind a 9030, 9050 or 9052: acknowledge, the
// command pump, the hook poll or line scan, the service pass of the family
// and the tail that ends with SYS_TICK.
#include "services/IsrCore.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/ChDspAddr.h"
#include "hw/ChDspWords.h"
#include "hw/Cpld.h"
#include "hw/Ds21q50.h"
#include "hw/HdcCtrlWords.h"
#include "hw/Idt82p.h"
#include "hw/Mt9075.h"
#include "hw/Vl30.h"
#include "services/ChannelServices.h"
#include "services/DllCmdTable.h"
#include "services/EandM.h"
#include "services/ServiceCores.h"

namespace
{

// The bus region descriptor of local space 0 that the DSP reads of the 16E1
// boards need (the framer access writes a value of its own there).
constexpr ULONG kSpace0Region16E1 = 0x40406162;

enum PASS_KIND
{
    PASS_GENERAL,
    PASS_284,
    PASS_16E1,
    PASS_RECORDER, // the recording boards 400 to 402: the general pass without R2
};

BOOLEAN Is16E1(PBOARD pB)
{
    return pB->ucOpsFamily == BOARD_FAMILY_16E1_TS || pB->ucOpsFamily == BOARD_FAMILY_16E1_CH;
}

// The channel of a number the board has; null otherwise.
PCHANNEL ChannelAt(PBOARD pB, ULONG n)
{
    if (pB->pBCh == nullptr || n >= pB->wMaxBCh)
        return nullptr;
    return &pB->pBCh[n];
}

// The span records the board has (none when the array is missing).
ULONG SpanCount(PBOARD pB)
{
    return pB->pPcm == nullptr ? 0 : pB->ucMaxPcm;
}

BOOLEAN IsIsdnSpan(PPCM pPcm)
{
    return pPcm->ucSsx == 0 || pPcm->ucSsx == 2;
}

// The DTMF detector word of this tick: event 13 with a digit (when the
// channel level passes the board's minimum), 14 without one.
VOID DtmfStep(PBOARD pB, PCHANNEL pCh, USHORT wDetector, BOOLEAN bDigit)
{
    if (!bDigit)
        g_IsrCalls.DtmfRcvHandler(pCh, 14, wDetector);
    else if (pB->dwDtmfMinLevel == 0 || pCh->dwLevel > pB->dwDtmfMinLevel)
        g_IsrCalls.DtmfRcvHandler(pCh, 13, wDetector);
}

VOID BargeIn(UCHAR cls, PASS_KIND kind, PCHANNEL pCh, ULONG energy, ULONG noise)
{
    if (kind == PASS_284)
        g_IsrCalls.BIHandlerPcm(pCh, energy, noise);
    else if (cls == 1)
        g_IsrCalls.BIHandlerClass1(pCh, energy, noise);
    else if (cls == 2 || cls == 8)
        g_IsrCalls.BIHandlerClass2(pCh, energy, noise);
}

// The consumers of one channel's status word w (general pass and 284).
VOID StatusProcessing(PBOARD pB, PCHANNEL pCh, USHORT w, UCHAR cls, PASS_KIND kind)
{
    if (pCh->bTaEnable)
    {
        const USHORT e = pCh->bNoEnergyGate == 0 ? g_IsrCalls.ReadChStatus(pCh, w) : 0;
        g_IsrCalls.GetTAPara(pCh, w, SHORT(e));
    }
    else if (pB->dwDtmfMinLevel != 0)
    {
        g_IsrCalls.ReadChLevel(pCh, w);
    }

    if (kind == PASS_GENERAL && pCh->bR2RcvOn)
    {
        if (pB->dwWorkMode == 0)
            g_IsrCalls.Ss1RcvR2Handler(pCh, g_IsrCalls.ReadChStatus(pCh, w));
        else if (pB->dwWorkMode == 1)
            g_IsrCalls.Ss1SpyRcvR2Handler(pCh, g_IsrCalls.ReadChStatus(pCh, w));
    }

    if (pCh->ucDtmfState != 0 && (kind != PASS_284 || pCh->ucIpDtmfMode == 0 || pCh->ucIpDtmfMode == 2))
    {
        const USHORT d = g_IsrCalls.ReadChStatus(pCh, w);
        DtmfStep(pB, pCh, d, (d & 0x8000) != 0);
    }

    if (pCh->ucDetectMode != 1 && pCh->ucDetectMode != 2)
        return;
    ULONG first = 0;
    ULONG energy = 0;
    ULONG noise = 0;
    if (pCh->ucBIEnableCfg)
    {
        (void)g_IsrCalls.ReadChEvent(pCh, 1, &first);
        energy = first;
    }
    else if (pCh->ucDetectMode == 2)
    {
        energy = g_IsrCalls.ReadChEvent(pCh, 1, &first);
        noise = first;
    }
    else
    {
        energy = g_IsrCalls.ReadChEvent(pCh, 0, nullptr);
    }
    pCh->dwEnergy = energy;
    if (pCh->bRecAgc && pCh->ucRecState != 0)
        g_IsrCalls.RecordAgc(pCh, energy);
    if (pCh->ucDetectMode != 2)
        return;
    pCh->BiCtrl.bHit = 0;
    if (cls == 4 && kind != PASS_284)
        return;
    if (pCh->bNoEnergyGate || g_IsrCalls.ReadChStatus(pCh, w) < 0x80)
        BargeIn(cls, kind, pCh, energy, noise);
}

// The control word of the 16E1 forms: one word to the voice DSP.
VOID WriteHdcCtrlWord(PBOARD pB, PCHANNEL pCh)
{
    if (pB->ops.WriteDsp32 != nullptr)
        pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCtrlAddr,
                           &pCh->wHdcCtrlWord, 1);
}

ULONG TsBit(ULONG ts)
{
    return ULONG(1) << (ts - 1);
}

VOID PlayKick(PBOARD pB, PCHANNEL pCh, PASS_KIND kind, PPCM pPcm, ULONG ts)
{
    const UCHAR st = pCh->ucPlayState;
    if (st == 0)
        return;
    if (st == 6)
    {
        pCh->ucPlayState = 5;
        return;
    }
    if (st == 5)
    {
        if (kind == PASS_16E1)
        {
            WriteHdcCtrlWord(pB, pCh);
            pCh->ucPlayState = 1;
            pPcm->dwPlayTsMask |= TsBit(ts);
            return;
        }
        ISR_ScheduleChAction(pCh, 0, 0);
        g_IsrCalls.WriteChCtrlWord(pCh);
        if (kind == PASS_GENERAL && pCh->bKeepPlaying)
        {
            pCh->bKeepPlaying = 0;
            pCh->ucPlayState = (pCh->Play.ucFormat == 6 || pCh->Play.ucFormat == 7) ? 2 : 3;
        }
        else
        {
            pCh->ucPlayState = 1;
        }
        return;
    }
    if (kind == PASS_284)
        g_IsrCalls.PlayHandler(pCh, 0, 0);
    else if (pB->ops.PlayHandler != nullptr)
        pB->ops.PlayHandler(pCh, 0, 0);
}

VOID RecordKick(PBOARD pB, PCHANNEL pCh, PASS_KIND kind, PPCM pPcm, ULONG ts)
{
    const UCHAR st = pCh->ucRecState;
    if (st > 1)
    {
        if (st == 2)
        {
            if (kind == PASS_16E1)
            {
                WriteHdcCtrlWord(pB, pCh);
                pPcm->dwRecTsMask |= TsBit(ts);
            }
            else
            {
                g_IsrCalls.WriteChCtrlWord(pCh);
            }
        }
        pCh->ucRecState = UCHAR(st - 1);
    }
    else if (st == 1)
    {
        if (kind == PASS_16E1)
            g_IsrCalls.HDCRecordHandler(pCh);
        else
            g_IsrCalls.ReadRecData(pB, pCh);
    }
}

VOID FskEventRead(PBOARD pB, PCHANNEL pCh, ULONG n)
{
    if (pCh->ucFskState != 0 && pB->bFskEventPoll && n % 2 == 0)
        (void)g_IsrCalls.ReadChEvent(pCh, 0, nullptr);
}

// The caller-ID receive, the tone send, the FSK receive (every fourth tick)
// and the user tone of a host-port channel.
VOID ToneAndFskTicks(PBOARD pB, PCHANNEL pCh, ULONG n)
{
    if (pCh->ucDspCidState != 0 && pCh->ucFskState == 0)
        g_IsrCalls.DspFskRcvHandler(pCh);
    if (pCh->ucToneSendState != 0)
        g_IsrCalls.ToneSendHandler(pCh, 0, 0);
    if (pCh->ucFskState != 0 && n % 4 == 0)
        g_IsrCalls.FskRcvTick(pB, pCh, 0);
    if (pCh->UserTone.ucUserToneState != 0)
        g_IsrCalls.UserToneHandler(pCh, 0, 0);
}

VOID GeneralPass(PBOARD pB, UCHAR cls)
{
    const ULONG n = pB->dwIntCount;
    for (ULONG c = 0; c < pB->wMaxBCh && pB->pBCh != nullptr; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucChType == 11)
        {
            g_IsrCalls.FaxTransmit(pCh);
            g_IsrCalls.FaxReceive(pCh);
            if (n % 8 == 0)
                g_IsrCalls.PollChDspWord(pCh);
            continue;
        }
        ToneAndFskTicks(pB, pCh, n);
        if (!(cls == 1 && pCh->ucDetectUsers == 0))
        {
            const USHORT w = g_IsrCalls.ReadChStatusWord(pCh);
            BOOLEAN changed;
            if (cls == 8)
            {
                pCh->wLastStatus = USHORT(w & 0x8000);
                changed = pCh->wLastStatus != 0;
            }
            else
            {
                changed = w != pCh->wLastStatus;
                pCh->wLastStatus = w;
            }
            if (changed || pCh->ucBIEnableCfg)
            {
                StatusProcessing(pB, pCh, w, cls, PASS_GENERAL);
                if (cls == 8)
                    g_IsrCalls.ClearChStatusWord(pCh);
            }
            FskEventRead(pB, pCh, n);
        }
        PlayKick(pB, pCh, PASS_GENERAL, nullptr, 0);
        RecordKick(pB, pCh, PASS_GENERAL, nullptr, 0);
    }
}

VOID ChannelPass284(PBOARD pB, UCHAR cls)
{
    const ULONG n = pB->dwIntCount;
    for (ULONG c = 0; c < pB->wMaxBCh && pB->pBCh != nullptr; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        IP_STREAM& up = pCh->IpStream[IP_STREAM_UP];
        if (up.ucState == 5)
            up.ucState = 1;
        else if (up.ucState == 1)
            g_IsrCalls.IPHandler(pCh, 0, 1);
        IP_STREAM& down = pCh->IpStream[IP_STREAM_DOWN];
        if (down.ucState == 4)
        {
            down.ucState = 3;
        }
        else if (down.ucState == 3)
        {
            g_IsrCalls.IPWriteDwnCtrl(pCh);
            down.ucState = 1;
        }
        else if (down.ucState == 1)
        {
            g_IsrCalls.IPHandler(pCh, 0, 0);
        }
        PlayKick(pB, pCh, PASS_284, nullptr, 0);
        RecordKick(pB, pCh, PASS_284, nullptr, 0);
        if (pCh->ucToneSendState != 0)
            g_IsrCalls.ToneSendHandler(pCh, 0, 0);
        if (pCh->UserTone.ucUserToneState != 0)
            g_IsrCalls.UserToneHandler(pCh, 0, 0);
        const USHORT w = g_IsrCalls.ReadChStatusWord(pCh);
        pCh->wLastStatus = USHORT(w & 0x8000);
        if (pCh->wLastStatus == 0)
            continue;
        StatusProcessing(pB, pCh, w, cls, PASS_284);
        g_IsrCalls.ClearChStatusWord(pCh);
        FskEventRead(pB, pCh, n);
    }
}

VOID SpanPass16E1(PDEVICE_EXTENSION pdx, PBOARD pB)
{
    const ULONG n = pB->dwIntCount;
    (void)PlxRegisterWrite(pdx, PCI905X_SPACE0_BUS_REGION, kSpace0Region16E1);
    KeStallExecutionProcessor(2);
    for (ULONG s = 0; s < SpanCount(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        ISR_HdcStatusQueue(pdx, pB, pPcm);
        for (ULONG t = 1; t <= 31; ++t)
        {
            if (t == pPcm->nSs7SignalingTS)
                continue;
            PCHANNEL pCh = ChannelAt(pB, pPcm->wTsToCh[t]);
            if (pCh == nullptr)
                continue;
            pCh->ucPlayBlk = pB->ucTsPlayBlk[t - 1];
            pCh->ucRecBlk = pB->ucTsRecBlk[t - 1];
            if (pCh->ucToneSendState != 0)
                g_IsrCalls.HDCToneSendHandler(pCh, 0, 0);
            if (pCh->ucFskState != 0)
                g_IsrCalls.HDCFskRcvHandler(pCh, 0, pB->ucTsFskCnt[t - 1], pB->ucTsFskData[t - 1]);
            if (pCh->UserTone.ucUserToneState != 0)
                g_IsrCalls.HDCUserToneHandler(pCh, 0, 0);
            if (n % 2 == 0)
                ISR_HdcDetectorStep(pB, pCh, FALSE);
            PlayKick(pB, pCh, PASS_16E1, pPcm, t);
            RecordKick(pB, pCh, PASS_16E1, pPcm, t);
        }
        if (IsIsdnSpan(pPcm))
            g_IsrCalls.ISDNLinkHandler(pPcm);
    }
    g_IsrCalls.HDCSS7LinkHandler(pB);
}

VOID DeferredWrites(PBOARD pB)
{
    for (ULONG c = 0; c < pB->wMaxBCh && pB->pBCh != nullptr; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->dwDeferCount == 0)
            continue;
        if (pCh->dwDeferCount == 1)
            g_IsrCalls.WriteChDeferredCtrl(pCh, pCh->ucDeferCtrlPending);
        pCh->dwDeferCount -= 1;
    }
}

VOID SpanTailClass1(PBOARD pB)
{
    const ULONG n = pB->dwIntCount;
    for (ULONG s = 0; s < SpanCount(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        if (n % 8 == 0)
        {
            g_IsrCalls.PcmStatus9075(pB, pPcm);
            if (IsIsdnSpan(pPcm))
                g_IsrCalls.ISDNPollLinkUp(pPcm);
        }
        if (pPcm->pHpiReg != nullptr && pPcm->pHpiReg->pSel != nullptr)
        {
            WRITE_REGISTER_UCHAR(pPcm->pHpiReg->pSel, pPcm->ucDspSel);
            pB->ucCurDspSel = pPcm->ucDspSel;
        }
        if (pPcm->ucSsx == 1)
        {
            if (pB->dwWorkMode == 0)
                g_IsrCalls.Ss1ScanCasTs16(pB, pPcm);
            else if (pB->dwWorkMode == 1)
                g_IsrCalls.Ss1SpyScanCasTs16(pB, pPcm);
        }
        const BOOLEAN ss7 = pPcm->ucSsx == 7 && pPcm->nTs16AsCircuit == 0;
        if (pB->dwWorkMode == 0)
        {
            if (ss7)
                g_IsrCalls.SS7LinkHandler(pPcm);
            else if (IsIsdnSpan(pPcm))
                g_IsrCalls.ISDNLinkHandler(pPcm);
        }
        else if (pB->dwWorkMode == 1 && (ss7 || IsIsdnSpan(pPcm)))
        {
            g_IsrCalls.SpyRcvMsg(pPcm);
        }
    }
}

VOID TailClass8(PBOARD pB)
{
    const ULONG n = pB->dwIntCount;
    for (ULONG c = 0; c < pB->wMaxBCh && pB->pBCh != nullptr; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        if (pCh->ucFlashState != 2 || n - pCh->dwFlashStart <= pCh->wFlashTicks)
            continue;
        if (c < 16)
            pB->wLineRelayMask = USHORT(pB->wLineRelayMask | (1u << c));
        pB->bLineRelayDirty = 1;
        pCh->ucFlashState = 1;
        (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_FLASH_END, USHORT(c), 0, nullptr);
    }
    if (n % 128 == 0)
        ISR_RingCadenceTickReg(pB);
    if (pB->pCtrlReg != nullptr)
        WRITE_REGISTER_UCHAR(pB->pCtrlReg, pB->ucCtrlShadow);
    if (pB->bLineRelayDirty && pB->pLineRelayReg != nullptr)
    {
        WRITE_REGISTER_USHORT(pB->pLineRelayReg, pB->wLineRelayMask);
        pB->bLineRelayDirty = 0;
    }
    if (pB->bAuxRelayDirty && pB->pAuxRelayReg != nullptr)
    {
        WRITE_REGISTER_USHORT(pB->pAuxRelayReg, pB->wAuxRelayMask);
        pB->bAuxRelayDirty = 0;
    }
}

VOID Tail(PBOARD pB, UCHAR cls)
{
    const ULONG n = pB->dwIntCount;
    const BOOLEAN e16 = Is16E1(pB);
    if (cls == 2 || cls == 4 || (cls == 1 && !e16))
        DeferredWrites(pB);
    if (cls == 4 && pB->ucRingMode == 1)
        for (ULONG s = 0; s < SpanCount(pB); ++s)
            g_IsrCalls.EmPollCas(pB, &pB->pPcm[s]);
    if (cls == 1 && e16)
    {
        if (n % 8 == 0)
            for (ULONG s = 0; s < SpanCount(pB); ++s)
                g_IsrCalls.PcmStatusDS21Q50(&pB->pPcm[s]);
    }
    else if (cls == 1)
    {
        SpanTailClass1(pB);
    }
    if (cls == 8)
        TailClass8(pB);
    const UCHAR count[SYS_TICK_LEN] = {UCHAR(n), UCHAR(n >> 8), UCHAR(n >> 16), UCHAR(n >> 24)};
    (void)ISR_PostMsg(pB->pQ_SysToDll, SYS_TICK, 0, SYS_TICK_LEN, count);
}

} // namespace

extern const ISR_CALLS IsrCallsDefault = {
    io_ReadChStatusWord,    io_ClearChStatusWord,   io_ReadChStatus,      io_ReadChEvent,
    io_ReadChLevel,         io_GetTAPara,           io_WriteChCtrlWord,   io_WriteChDeferredCtrl,
    io_HDCGetTAPara,        io_HDCPostChEvent,      ISR_ToneSendHandler,  ISR_HDCToneSendHandler,
    ISR_UserToneHandler,    ISR_HDCUserToneHandler, ISR_DtmfRcvHandler,   ISR_FskRcvTick,
    ISR_HDCFskRcvHandler,   ISR_DspFskRcvHandler,   ISR_Ss1RcvR2Handler,  ISR_Ss1SpyRcvR2Handler,
    BIHandlerClass1,        BIHandlerClass2,        BIHandlerPcm,         ISR_RecordAgc,
    ISR_HDCRecordAgc,       io_ReadRecData,         ISR_HDCRecordHandler, ISR_PlayHandler,
    ISR_FaxTransmit,        ISR_FaxReceive,         ISR_PollChDspWord,    ISR_IPHandler,
    io_IPWriteDwnCtrl,      ISR_SendChladResult,    ISR_SS7LinkHandler,   ISR_HDCSS7LinkHandler,
    ISR_ISDNLinkHandler,    ISR_ISDNPollLinkUp,     ISR_Ss1ScanCasTs16,   ISR_Ss1SpyScanCasTs16,
    ISR_SpyRcvMsg,          ISR_PcmStatus9075,      ISR_PcmStatusDS21Q50, HwIsrCard400,
    HwIsrCard325,           ISR_SS7_31_LinkHandler, ISR_Ip_Handler,       ISR_Ss1ScanCasAbcd,
    ISR_Ss1ScanCasCosi,     ISR_Ss1SpyScanCasIdt,   ISR_Ss1ScanCasVL30,   ISR_Ss1SpyRcvR2FromDtmfMsg,
    ISR_G729ARecordHandler, ISR_PcmStatusIDT82P,    ISR_PcmStatusVL30,    ISR_ModuleLineMonitor,
    ISR_RingCadenceTick,    io_WriteCpldChip,       io_WriteCpldChip2,    HDCHDLC_TransferOK,
    ISR_EmPollCas,
};

ISR_CALLS g_IsrCalls = IsrCallsDefault;

VOID ISR_HdcDetectorStep(PBOARD pB, PCHANNEL pCh, BOOLEAN bR2)
{
    if (pCh->bTaEnable)
        g_IsrCalls.HDCGetTAPara(pCh);
    else if (pB->dwDtmfMinLevel != 0)
        pCh->dwLevel = ULONG(pCh->wHdcTaCache[0]) << 16;
    if (bR2 && pCh->bR2RcvOn)
    {
        if (pB->dwWorkMode == 0)
            g_IsrCalls.Ss1RcvR2Handler(pCh, pCh->ucHdcDtmf);
        else if (pB->dwWorkMode == 1)
            g_IsrCalls.Ss1SpyRcvR2FromDtmfMsg(pCh, pCh->ucHdcDtmf);
    }
    const BOOLEAN digit = (pCh->ucHdcDtmf & 0x40) != 0;
    if (pCh->ucDtmfState != 0)
        DtmfStep(pB, pCh, pCh->ucHdcDtmf, digit);
    if (pCh->ucDetectMode != 1 && pCh->ucDetectMode != 2)
        return;
    const USHORT e = pCh->wHdcEvent[0];
    const USHORT nz = pCh->wHdcEvent[1];
    g_IsrCalls.HDCPostChEvent(pCh, e, nz);
    pCh->dwEnergy = ULONG(e) << 16;
    if (pCh->bRecAgc && pCh->ucRecState != 0)
        g_IsrCalls.HDCRecordAgc(pCh, pCh->dwEnergy);
    pCh->BiCtrl.bHit = 0;
    if (pCh->ucDetectMode == 2 && (!digit || pCh->bNoEnergyGate))
        g_IsrCalls.BIHandlerClass1(pCh, ULONG(e) << 16, ULONG(nz) << 16);
}

VOID ISR_RecorderChannelPass(PBOARD pB)
{
    const ULONG n = pB->dwIntCount;
    const UCHAR cls = IsrBoardClass(pB);
    for (ULONG c = 0; c < pB->wMaxBCh && pB->pBCh != nullptr; ++c)
    {
        PCHANNEL pCh = &pB->pBCh[c];
        // The tone send, the FSK receive and the user tone that these boards'
        // commands start are timed and served as on the other analog boards.
        ToneAndFskTicks(pB, pCh, n);
        const USHORT w = g_IsrCalls.ReadChStatusWord(pCh);
        const BOOLEAN changed = w != pCh->wLastStatus;
        pCh->wLastStatus = w;
        if (changed || pCh->ucBIEnableCfg)
            StatusProcessing(pB, pCh, w, cls, PASS_RECORDER);
        FskEventRead(pB, pCh, n);
        PlayKick(pB, pCh, PASS_GENERAL, nullptr, 0);
    }
    DeferredWrites(pB);
}

UCHAR IsrBoardClass(PBOARD pB)
{
    if (pB->ucBoardCaps == 0xAA)
        return 10;
    if (pB->ucBoardCaps == 0xAB)
        return 11;
    return UCHAR(pB->ucBoardCaps & 0x0F);
}

UCHAR HwIsr(PDEVICE_EXTENSION pDevExt)
{
    PBOARD pB = pDevExt->pBoard;
    if (pB == nullptr)
        return 1;
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_DMA_9050))
        return g_IsrCalls.HwIsrCard400(pDevExt);
    pB->dwIntCount = pDevExt->dwIntCount;
    ISR_AckBoardInt(pDevExt);
    ISR_ProcessDllCmd(pDevExt);
    const UCHAR cls = IsrBoardClass(pB);
    if (cls == 4)
        ISR_PollHookState(pB);
    else if (cls == 2 || cls == 8)
        ISR_ScanLineStatus(pB);
    if (Is16E1(pB))
        SpanPass16E1(pDevExt, pB);
    else if (cls == 11)
        ChannelPass284(pB, cls);
    else if (cls != 10)
        GeneralPass(pB, cls);
    Tail(pB, cls);
    return 1;
}
