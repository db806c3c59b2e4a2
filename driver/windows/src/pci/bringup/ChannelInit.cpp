// Channel initialisation.
#include "bringup/ChannelInit.h"

#include "bringup/BringUp.h"

#include "core/BoardCodes.h"
#include "core/LastError.h"
#include "hw/ChDspAddr.h"
#include "hw/ChDspWords.h"
#include "services/ChannelFifo.h"
#include "services/ChannelSetup.h"
#include "services/ServiceCores.h"

namespace
{

ULONG Fail(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}

ULONG KindOf(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode)->ucChInit;
}

// The kinds whose channels take their voice DSP from their span.
BOOLEAN SpanServed(ULONG kind)
{
    return kind == CH_INIT_5502 || kind == CH_INIT_5502_PAIRS || kind == CH_INIT_MODULE ||
           kind == CH_INIT_MONITOR;
}

// The channel's span record; null when the board has none for it.
PPCM SpanOf(PBOARD pB, PCHANNEL pCh)
{
    if (pB->pPcm == nullptr || pCh->ucPcmIdx >= pB->ucMaxPcm)
        return nullptr;
    return &pB->pPcm[pCh->ucPcmIdx];
}

PUCHAR PlaySlot(PBOARD pB, ULONG n)
{
    return pB->pPlayFifoBase + FIFO_SLOT_SIZE(ULONG(pB->wPlayBufSize)) * n;
}

PUCHAR RecSlot(PBOARD pB, ULONG n)
{
    return pB->pRecFifoBase + FIFO_SLOT_SIZE(ULONG(pB->wRecBufSize)) * n;
}

// The states of the channel services: DTMF receive armed, every other off.
VOID ResetStates(PCHANNEL pCh)
{
    pCh->ucDtmfState = 1;
    pCh->UserTone.ucUserToneState = 0;
    pCh->bTaEnable = 0;
    pCh->wLastStatus = 0;
    pCh->bR2RcvOn = 0;
    pCh->ucFskState = 0;
    pCh->ucPlayState = 0;
    pCh->ucRecState = 0;
    pCh->ucToneSendState = 0;
}

VOID SetBoardPointers(PBOARD pB, PCHANNEL pCh)
{
    pCh->pHpiReg = &pB->pHpiReg;
    pCh->pQ_SysToDll = pB->pQ_SysToDll;
    pCh->pRecAgcTable = pB->RecAgcTable;
    pCh->pdwIntCount = &pB->dwIntCount;
    pCh->pToneTable = pB;
    pCh->pR2FwdToneTable = pB->R2FwdTone;
    pCh->pR2BwdToneTable = pB->R2BwdTone;
    pCh->pEnergyTable = pB->dwEnergyTable;
    pCh->pLevelTable = pB->wLevelTable;
    pCh->pDigitMap = pB->szDigitMap;
    pCh->pR2DigitMap = pB->ucR2DigitMap;
}

// The SS1 CAS scan, record gain control and caller-ID receive off.
VOID ResetScanAndCid(PCHANNEL pCh)
{
    pCh->ucCasScan = 0;
    pCh->bRecAgc = 0;
    pCh->ucDspCidState = 0;
    pCh->CidRcv.ucState = 0;
}

VOID CommonReset(PBOARD pB, PCHANNEL pCh)
{
    pCh->pCtIfRegs = &pB->bCTInterface;
    pCh->pDspWin = &pB->DspWin;
    pCh->ucLineCmd = 0;
    pCh->wLineCmd1 = 0;
    pCh->wLineCmd2 = 0;
    pCh->ucEnergyCmd = 0;
    ResetStates(pCh);
    SetBoardPointers(pB, pCh);
    ResetScanAndCid(pCh);
    pCh->ucCtrlBit0 = 0;
    pCh->bLineFirst = 1;
    pCh->wIsr9054Word = 0;
}

// d = n / 15, one more from channel 60 on; from the DSP `from` on the
// selection skips to 8.
UCHAR SelBy15(ULONG n, ULONG from)
{
    ULONG d = n / 15 + (n >= 60 ? 1 : 0);
    if (d >= from)
        d += 8 - from;
    return UCHAR(d);
}

// The span-served kinds: the voice DSP, the device and the detector cache.
ULONG SelFromSpan(PBOARD pB, PCHANNEL pCh, ULONG kind)
{
    PPCM pPcm = SpanOf(pB, pCh);
    if (pPcm == nullptr)
        return Fail(pB, CH_ERR_SPAN);
    const BOOLEAN wm3 = pB->dwWorkMode == 3;
    UCHAR vox = pPcm->ucVoxDspSel;
    if (kind == CH_INIT_5502_PAIRS && !wm3 && pCh->ucTs >= 16)
        vox = pPcm->ucVoxDspSelHi;
    if (kind == CH_INIT_MODULE || ((kind == CH_INIT_5502 || kind == CH_INIT_5502_PAIRS) && !wm3))
        pCh->ucDspSel = vox;
    pCh->pDevExt = pB->pDevExt;
    pCh->ucVoxDspSel = vox;
    pCh->ucRecBlk = 0;
    pCh->ucPlayBlk = 0;
    pCh->wHdcEvent[0] = 0;
    pCh->wHdcEvent[1] = 0;
    if (!wm3 && kind != CH_INIT_MONITOR)
    {
        RtlZeroMemory(pCh->wHdcTaCache, sizeof(pCh->wHdcTaCache));
        pCh->ucHdcDtmf = 0;
    }
    if (kind == CH_INIT_MONITOR)
        DbgPrint("InitChDspSel:ch=%d,ucVoxDspSel=%d,ucPcmId=%d,ucPcmIdx=%d\n", pCh->wChNo, pCh->ucVoxDspSel,
                 pPcm->ucPcmId, pCh->ucPcmIdx);
    return 1;
}

// The channel type of a trunk channel from its span's signalling.
VOID TypeFromSsx(PCHANNEL pCh, UCHAR ssx, BOOLEAN bDsp5502)
{
    switch (ssx)
    {
    case 0:
        pCh->ucChType = 0;
        break;
    case 1:
        pCh->ucChType = 2;
        break;
    case 2:
        pCh->ucChType = 1;
        break;
    case 7:
        pCh->ucChType = 3;
        break;
    case 8:
        if (bDsp5502)
            pCh->ucChType = 5;
        break;
    case 9:
        if (bDsp5502)
            pCh->ucChType = 22;
        break;
    default:
        break;
    }
}

// The module board's channel types.
VOID ModuleType(PBOARD pB, PCHANNEL pCh, UCHAR ssx)
{
    if (ssx == 9)
        pCh->ucChType = 22;
    else if (ssx == 10 && pB->ucModuleKind == 5)
        pCh->ucChType = 23;
    else if (ssx == 10 && ModuleLineType(pB->ucModuleKind, pCh->wChNo) != 0)
        pCh->ucChType = ModuleLineType(pB->ucModuleKind, pCh->wChNo);
}

// The command-section words of the channel's timeslot. A channel that span
// set-up left without a timeslot has no section: in work mode 4 no channel
// is placed and none carries voice, so its words stay 0; elsewhere it is a
// channel the board cannot serve.
ULONG TimeslotWords(PBOARD pB, PCHANNEL pCh)
{
    if (pCh->ucTs == 0)
        return pB->dwWorkMode == 4 ? 1 : Fail(pB, CH_ERR_TS);
    ChSetDsp5502Addr(pCh, &pB->DspLayout);
    pCh->bCallerIdMode = 0;
    return 1;
}

// An IP channel's DSP words and rings: number k among the board's IP
// channels, within the IP block.
ULONG IpChannel(PBOARD pB, PCHANNEL pCh, PPCM pPcm, PULONG pk)
{
    const ULONG k = *pk;
    if (!pB->ucIpEnable || k >= pB->wIpChNum || pB->pIpDllToSysBase == nullptr ||
        pB->pIpSysToDllBase == nullptr)
        return Fail(pB, CH_ERR_IP);
    pCh->ucIpDspSel = pPcm->ucIpDspSel;
    pCh->dwIpChNo = k;
    pCh->wRcvCmdAddr = Dsp5502IpRcvCmdAddr(pCh->nIpDspCh);
    pCh->wSndCmdAddr = Dsp5502IpSndCmdAddr(pCh->nIpDspCh);
    pCh->wRcvCmd = 0;
    pCh->wSndCmd = 0;
    InitIPDllToSysFIFO(pCh, pB->pIpDllToSysBase + FIFO_SLOT_SIZE(ULONG(pB->wIpPlayBufSize)) * k,
                       pB->wIpPlayBufSize);
    InitIPSysToDllFIFO(pCh, pB->pIpSysToDllBase + FIFO_SLOT_SIZE(ULONG(pB->wIpRecBufSize)) * k,
                       pB->wIpRecBufSize);
    *pk = k + 1;
    return 1;
}

// The host-port words, and on the digital boards the G.729 slot and the
// trunk type.
VOID HpiWords(PBOARD pB, PCHANNEL pCh, ULONG column)
{
    ChSetHpiDspAddr(pCh, column);
    if (column == HPI_ADDR_RSERIES)
    {
        DbgPrint("ch=%d wChStartAddr = %4x", pCh->wChNo, pCh->wCtrlWordAddr);
        DbgPrint("ch=%d state space wChStartAddr = %4x", pCh->wChNo, pCh->wStatusAddr);
    }
    if (column != HPI_ADDR_DIGITAL)
        return;
    ULONG slot[2];
    GetVoiceDspSlot(pCh, slot);
    pCh->Rec.wG729SlotAddr = ChG729SlotAddr(slot[1]);
    PPCM pPcm = SpanOf(pB, pCh);
    if (pPcm != nullptr && pCh->ucChType <= 3) // a trunk channel
        TypeFromSsx(pCh, pPcm->ucSsx, FALSE);
}

// The family's DSP words and the channel type; *pk counts the IP channels.
ULONG ChannelWords(PBOARD pB, PCHANNEL pCh, ULONG kind, PULONG pk)
{
    PPCM pPcm = SpanOf(pB, pCh); // present on the span-served kinds
    switch (kind)
    {
    case CH_INIT_RSERIES:
        HpiWords(pB, pCh, HPI_ADDR_RSERIES);
        return 1;
    case CH_INIT_VESXTK:
        HpiWords(pB, pCh, HPI_ADDR_VESXTK);
        return 1;
    case CH_INIT_284:
        HpiWords(pB, pCh, HPI_ADDR_284);
        return 1;
    case CH_INIT_5502:
        if (pB->dwWorkMode == 3)
        {
            ChSetMonitorAddr(pCh, DSP5502_MON_PARAM_BLOCK);
            pCh->ucChType = 9;
            return 1;
        }
        TypeFromSsx(pCh, pPcm->ucSsx, TRUE);
        if (!TimeslotWords(pB, pCh))
            return 0;
        return pCh->ucChType == 5 ? IpChannel(pB, pCh, pPcm, pk) : 1;
    case CH_INIT_MODULE:
        ModuleType(pB, pCh, pPcm->ucSsx);
        return TimeslotWords(pB, pCh);
    case CH_INIT_5502_PAIRS:
        if (pB->dwWorkMode == 1)
        {
            TypeFromSsx(pCh, pPcm->ucSsx, FALSE);
            pCh->wHdcCtrlAddr = Dsp5502PairCtrlAddr(pCh->ucTs);
            pCh->wHdcAgcAddr = Dsp5502PairAgcAddr(pCh->ucTs);
        }
        else if (pB->dwWorkMode == 3)
        {
            ChSetMonitorAddr(pCh, DSP5502_MON_PARAM_BLOCK);
            pCh->ucChType = 9;
        }
        return 1;
    case CH_INIT_MONITOR:
        ChSetMonitorAddr(pCh, DSP5502_MON_PARAM_BLOCK_SPAN_MAP);
        pCh->ucChType = 9;
        return 1;
    default:
        HpiWords(pB, pCh, HPI_ADDR_DIGITAL);
        return 1;
    }
}

// The code-284 IP streams of channel n, by its function block.
VOID IpStreams(PBOARD pB, PCHANNEL pCh, ULONG n)
{
    const ULONG id = pCh->wDspChFuncBlockId;
    for (ULONG dir = IP_STREAM_DOWN; dir <= IP_STREAM_UP; ++dir)
    {
        IP_STREAM* s = &pCh->IpStream[dir];
        s->wRingStart = IpStreamRingBase(dir, id);
        s->wRdPtr = s->wRingStart;
        s->wWrPtr = s->wRingStart;
        s->wRingEnd = USHORT(s->wRingStart + IP_STREAM_RING_WORDS);
        s->wRdPtrAddr = IpStreamRdPntrAddr(dir, id);
        s->wWrPtrAddr = IpStreamWrPntrAddr(dir, id);
    }
    const USHORT down = pB->Strm284.wDwnStrmSize, up = pB->Strm284.wUpStrmSize;
    InitIPStreamFIFO(pCh, pB->Strm284.pDwnStrmBase + FIFO_SLOT_SIZE(ULONG(down)) * n, down, 1);
    InitIPStreamFIFO(pCh, pB->Strm284.pUpStrmBase + FIFO_SLOT_SIZE(ULONG(up)) * n, up, 0);
}

ULONG VoiceChannel(PBOARD pB, PCHANNEL pCh, USHORT n, ULONG kind, PULONG pk)
{
    if (!InitChDspSel(pB, pCh, n))
        return 0;
    // The DTMF receive and FSK blocks need nothing here.
    InitToneSend(pCh);
    InitSs1Channel(pB, pCh);
    InitEmChannel(pCh);
    InitSs1SpyChannel(pCh);
    InitBIHandler(pCh);
    InitUserTone(pCh);
    InitRecordFIFO(pCh, RecSlot(pB, n), pB->wRecBufSize);
    InitPlayFIFO(pCh, PlaySlot(pB, n), pB->wPlayBufSize);
    if (kind == CH_INIT_284)
        IpStreams(pB, pCh, n);
    if (!ChannelWords(pB, pCh, kind, pk))
        return 0;
    UpdateDetectMode(pCh);
    return 1;
}

// A fax ring laid in place, its data zeroed.
PFIFO_CTRL FaxFifo(PFIFO_CTRL pQ, PUCHAR pSlot, USHORT wSize, PCWSTR pszFormat, USHORT n)
{
    ChFifoLay(pQ, pSlot, wSize, pszFormat, n);
    RtlZeroMemory(pSlot + FIFO_HEADER_SIZE, ULONG(wSize) + 1);
    return pQ;
}

// A fax channel: one of the board's last nMaxFaxChNum channels, four a DSP
// after the voice DSPs where the family has fax DSPs.
ULONG FaxChannel(PBOARD pB, PCHANNEL pCh, USHORT n, ULONG kind)
{
    const ULONG fax = pB->nMaxFaxChNum;
    if (fax > pB->wMaxBCh || n < pB->wMaxBCh - fax)
        return Fail(pB, CH_ERR_FAX);
    const ULONG voice = pB->wMaxBCh - fax;
    const ULONG f = n - voice;
    if (kind == CH_INIT_HPI_16_FAX)
    {
        ULONG d = voice / 15 + f / 4;
        if (d >= 4)
            d += 4;
        pCh->wDspChFuncBlockId = USHORT(f % 4);
        pCh->ucDspSel = UCHAR(d);
    }
    else if (kind == CH_INIT_VESXTK)
    {
        pCh->wDspChFuncBlockId = USHORT(f % 4);
        pCh->ucDspSel = UCHAR(voice / 8 + f / 4);
    }
    ResetStates(pCh);
    SetBoardPointers(pB, pCh);
    ResetScanAndCid(pCh);
    pCh->pFaxRxQ = FaxFifo(&pCh->Rec.Q, RecSlot(pB, n), pB->wRecBufSize, u"FaxRxQ%d", n);
    pCh->pFaxTxQ = FaxFifo(&pCh->Play.Q, PlaySlot(pB, n), pB->wPlayBufSize, u"FaxTxQ%d", n);
    return 1;
}

// An analog port of type 16: 30 a DSP on the Shv boards.
VOID PortChannel(PBOARD pB, PCHANNEL pCh, USHORT n, ULONG kind)
{
    if (kind == CH_INIT_SHV)
    {
        ULONG d = n / 30;
        if (d >= 4)
            d += 4;
        pCh->wDspChFuncBlockId = USHORT(n % 30);
        pCh->ucDspSel = UCHAR(d);
    }
    pCh->pHpiReg = &pB->pHpiReg;
    pCh->pQ_SysToDll = pB->pQ_SysToDll;
    pCh->wInitWordAddr = ChPortInitWordAddr(pCh->wDspChFuncBlockId);
}

} // namespace

ULONG InitChDspSel(PBOARD pB, PCHANNEL pCh, USHORT n)
{
    const ULONG kind = KindOf(pB);
    pCh->wChNo = n;
    switch (kind)
    {
    case CH_INIT_HPI_15:
    case CH_INIT_HPI_16:
    case CH_INIT_HPI_16_FAX:
        pCh->ucDspSel = SelBy15(n, kind == CH_INIT_HPI_15 ? 2 : 5);
        pCh->wDspChFuncBlockId = USHORT(n % 15 + 1);
        pCh->ucOpBIEnable = pCh->ucBIEnableCfg != 0 ? 1 : 0;
        break;
    case CH_INIT_284:
    case CH_INIT_RSERIES:
        // Two banks of 16 channels.
        if (n >= 32)
        {
            DbgPrint("Channelnumberoutofrange:%d", n);
            return Fail(pB, CH_ERR_RANGE);
        }
        if (kind == CH_INIT_284)
        {
            pCh->ucDspSel = UCHAR(n < 16 ? n / 4 : n / 4 + 4);
            pCh->wDspChFuncBlockId = USHORT(n % 4);
        }
        else
        {
            pCh->ucDspSel = n < 16 ? 0 : 1;
            pCh->wDspChFuncBlockId = USHORT(n < 16 ? n : n - 16);
        }
        pCh->ucOpBIEnable = 1;
        break;
    case CH_INIT_VESXTK:
        pCh->ucDspSel = UCHAR(n / 8);
        pCh->wDspChFuncBlockId = USHORT(n % 8);
        pCh->ucOpBIEnable = (pCh->ucBIEnableCfg != 0 || pCh->ucBIEnable2 != 0) ? 1 : 0;
        break;
    default:
        if (SpanServed(kind) && !SelFromSpan(pB, pCh, kind))
            return 0;
        break;
    }
    CommonReset(pB, pCh);
    return 1;
}

ULONG InitBCh(PBOARD pB)
{
    if (pB->wMaxBCh == 0)
        return 1;
    const ULONG kind = KindOf(pB);
    if (pB->pBCh == nullptr || pB->pPlayFifoBase == nullptr || pB->pRecFifoBase == nullptr ||
        (kind == CH_INIT_284 && (pB->Strm284.pDwnStrmBase == nullptr || pB->Strm284.pUpStrmBase == nullptr)))
        return Fail(pB, CH_ERR_BLOCKS);
    ULONG k = 0;
    for (USHORT n = 0; n < pB->wMaxBCh; ++n)
    {
        PCHANNEL pCh = &pB->pBCh[n];
        pCh->wChNo = n;
        pCh->pBoard = pB;
        pCh->ucDetectUsers = 0;
        pCh->ucLastHookCas = 255;
        pCh->wLineTick = 0;
        pCh->ucLineCount = 5;
        pCh->dwLineTick = 0;
        pCh->wCtrlBitWord = 0;
        ULONG ok = 1;
        if (pCh->ucChType == 11)
            ok = FaxChannel(pB, pCh, n, kind);
        else if (pCh->ucChType == 16)
            PortChannel(pB, pCh, n, kind);
        else
            ok = VoiceChannel(pB, pCh, n, kind, &k);
        if (!ok)
            return 0;
    }
    return 1;
}
