// Recording on the DSP5502 boards: the record commands of the DSP5502 and
// monitoring classes, the 16E1 record pass, the delivery into the record
// FIFO, the gain control, and the walks of the record rings that the record
// DMA copies into the span's host buffer.
#include "services/Record.h"

#include "services/HdlcCapture.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "services/ServiceCores.h"

namespace
{

constexpr USHORT kRecField = 0x00F0; // record field of the command word
constexpr USHORT kAdpcmMask = 0x00E0, kAdpcmFramed = 0x0040;
constexpr USHORT kNoData = 0x1000;              // a command word that takes no record data
constexpr ULONG kBlocks = 12, kBlockBytes = 16; // the 16E1 record ring
constexpr ULONG kSpanRing = 4216;               // RECORD_QUEUE_LEN
constexpr ULONG kLfxxxRing = 4352;              // LFXXX_RECORD_QUEUE_LEN
constexpr ULONG kMonRing = 3072;
constexpr ULONG kMsuRingWords = 3072;
constexpr ULONG kRecordBytes = 34, kRecordData = 32;
constexpr ULONG kTimeslots = 31;
constexpr ULONG kMaxMsu = 274;
constexpr UCHAR kSs7 = 7;
constexpr ULONG kPairRows = 16, kPairEntries = 16;

BOOLEAN AdpcmFramed(PCHANNEL pCh)
{
    return (pCh->wHdcCtrlWord & kAdpcmMask) == kAdpcmFramed;
}

VOID WriteWord(PCHANNEL pCh, USHORT wAddr, USHORT* pW)
{
    PBOARD pB = pCh->pBoard;
    if (pB->ops.WriteDsp32 != nullptr)
        (void)pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, wAddr, pW, 1);
}

VOID WriteVoxCtrl(PCHANNEL pCh)
{
    WriteWord(pCh, pCh->wHdcCtrlAddr, &pCh->wHdcCtrlWord);
}

// The record gain word of a DSP5502 channel (command section word 3).
VOID WriteGain(PCHANNEL pCh)
{
    WriteWord(pCh, pCh->wHdcAgcAddr, &pCh->wHdcAgc);
}

PPCM SpanOf(PCHANNEL pCh)
{
    PBOARD pB = pCh->pBoard;
    return pB->pPcm != nullptr && pCh->ucPcmIdx < pB->ucMaxPcm ? &pB->pPcm[pCh->ucPcmIdx] : nullptr;
}

ULONG TsBit(PCHANNEL pCh)
{
    return pCh->ucTs >= 1 && pCh->ucTs <= kTimeslots ? ULONG(1) << (pCh->ucTs - 1) : 0;
}

VOID SetRecMask(PCHANNEL pCh, BOOLEAN bOn)
{
    PPCM pPcm = SpanOf(pCh);
    if (pPcm == nullptr)
        return;
    if (bOn)
        pPcm->dwRecTsMask |= TsBit(pCh);
    else
        pPcm->dwRecTsMask &= ~TsBit(pCh);
}

VOID ResetRecord(PCHANNEL pCh)
{
    REC_CTRL& R = pCh->Rec;
    FIFO_Reset(R.pQ);
    R.wAdpcmFill = 0;
    R.wAdpcmFrame = 0;
    R.dwDropped = 0;
    R.ucReadBlock = 0;
}

USHORT FieldOf(UCHAR f)
{
    switch (f)
    {
    case 6:
        return 0x10;
    case 7:
        return 0x30;
    case 17:
    case 23:
        return 0x50;
    default:
        return 0;
    }
}

VOID SetAgc5502(PCHANNEL pCh, UCHAR b)
{
    REC_CTRL& R = pCh->Rec;
    pCh->bRecAgc = b;
    if (b != 0)
    {
        R.wAgcGain = USHORT(pCh->wHdcAgc & 0xFF);
        R.wAgcGain100 = USHORT(R.wAgcGain * 100);
    }
    else
    {
        pCh->wHdcAgc = USHORT((pCh->wHdcAgc & 0xFF00) | (R.wManualGain & 0xFF));
        WriteGain(pCh);
    }
    UpdateDetectMode(pCh);
}

VOID EnableG729Record5502(PCHANNEL pCh, UCHAR b)
{
    PBOARD pB = pCh->pBoard;
    // A channel given no G.729 control word has none to change (word 0 of a
    // DSP is no control word).
    if (pB->ops.ReadDspBurstEx == nullptr || pB->ops.WriteDsp32 == nullptr || pCh->wG729CtrlAddr == 0)
        return;
    const USHORT at = USHORT(2 * pCh->wG729CtrlAddr);
    USHORT w = 0;
    (void)pB->ops.ReadDspBurstEx(pCh->pDevExt, pCh->pDspWin, pCh->ucG729Dsp, at, &w, 1);
    w = USHORT((w & 0x00FF) | (b << 8));
    (void)pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucG729Dsp, at, &w, 1);
    const USHORT twin = pCh->wG729CtrlAddr < 25872 ? USHORT(at + 32) : USHORT(at - 32);
    (void)pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucG729Dsp, twin, &w, 1);
}

// The channel's entry of the stream-pair table and its direction, or null.
MON_PAIR_ENTRY* PairEntry(PCHANNEL pCh, PUSHORT pDir)
{
    const ULONG p = pCh->ucPcmIdx, t = pCh->ucTs;
    const ULONG row = (p & ~ULONG(1)) + (t >= 16 ? 1 : 0);
    if (row >= kPairRows || t > kTimeslots)
        return nullptr;
    *pDir = (p & 1) ? 2 : 1;
    return &pCh->pBoard->MonPairTable[row][t % kPairEntries];
}

// Appends n staged bytes to the record FIFO; FALSE when they do not fit.
BOOLEAN Append(PCHANNEL pCh, ULONG n)
{
    return FIFO_QueryFreeBytes(pCh->Rec.pQ) >= n && FIFO_Append(pCh->Rec.pQ, n, pCh->Rec.ucStaging) != 0;
}

// Byte k of a ring of ringBytes bytes in a host buffer, from position pos.
VOID CopyFromRing(PUCHAR pDst, const UCHAR* pRing, ULONG ringBytes, ULONG pos, ULONG n)
{
    for (ULONG k = 0; k < n; ++k)
        pDst[k] = pRing[(pos + k) % ringBytes];
}

USHORT RingU16(const UCHAR* pRing, ULONG ringBytes, ULONG pos)
{
    return USHORT(pRing[pos % ringBytes] | (pRing[(pos + 1) % ringBytes] << 8));
}

// The bytes of a walk from start up to the end position: a block whose end
// equals its start is a whole ring.
ULONG WalkCount(ULONG start, ULONG end, ULONG ringBytes)
{
    return end > start ? end - start : ringBytes - start + end;
}

// The units (bytes or words) to walk from start up to end in a ring of
// ringUnits; 0 when the start lies beyond the ring (reported, with the
// ring's name) or the end does, or the host buffer is shorter than
// bufferBytes.
ULONG WalkBegin(PPCM pPcm, ULONG start, ULONG end, ULONG ringUnits, ULONG bufferBytes, PCSTR pszRing)
{
    if (start >= ringUnits)
    {
        DbgPrint("wBlock%04x >= %s", start, pszRing);
        return 0;
    }
    if (end >= ringUnits || pPcm->pRecDmaBuf == nullptr || pPcm->RecDmaMem.Size < bufferBytes)
        return 0;
    return WalkCount(start, end, ringUnits);
}

PCHANNEL BoardChannel(PBOARD pB, ULONG c)
{
    return pB->pBCh != nullptr && c < pB->wMaxBCh ? &pB->pBCh[c] : nullptr;
}

VOID Deliver(PCHANNEL pCh, ULONG n)
{
    RecDeliver(pCh, n, AdpcmFramed(pCh), TRUE);
}

VOID DumpWords(const UCHAR* pRing, ULONG ringBytes, ULONG pos, ULONG nWords)
{
    for (ULONG k = 0; k < nWords; ++k)
        DbgPrint("%04x - %02x", RingU16(pRing, ringBytes, pos + 2 * k), k);
}

VOID SpanRecordWalk(PPCM pPcm, ULONG start)
{
    PBOARD pB = pPcm->pBoard;
    const ULONG end = pPcm->wRecDmaPos;
    const ULONG count = WalkBegin(pPcm, start, end, kSpanRing, kSpanRing, "RECORD_QUEUE_LEN");
    const UCHAR* ring = pPcm->pRecDmaBuf;
    for (ULONG done = 0; done < count; done += kRecordBytes)
    {
        const USHORT h = RingU16(ring, kSpanRing, start);
        const ULONG i = h & 0x1FFF, c = h >> 13;
        if (i < kTimeslots)
        {
            PCHANNEL pCh = BoardChannel(pB, pPcm->wTsToCh[i + 1]);
            if (pCh != nullptr)
            {
                REC_CTRL& R = pCh->Rec;
                if (!AdpcmFramed(pCh))
                {
                    CopyFromRing(R.ucStaging, ring, kSpanRing, start + 2, kRecordData);
                    HDCRecordDataToFifo(pCh, kRecordData);
                }
                else if (c == R.wAdpcmFrame)
                {
                    R.wAdpcmFrame = USHORT((R.wAdpcmFrame + 1) % 8);
                    CopyFromRing(R.ucStaging + R.wAdpcmFill, ring, kSpanRing, start + 2, kRecordData);
                    HDCRecordDataToFifo(pCh, kRecordData);
                }
                else
                {
                    DbgPrint("Error Ch=%d,Error Record Data  Adpcm=%d AdpcmFrameCnt=%d Block=%d", pCh->wChNo,
                             c, R.wAdpcmFrame, start);
                    DumpWords(ring, kSpanRing, start + 2, kRecordData / 2);
                }
            }
        }
        else
        {
            DbgPrint("%04x", h);
            DumpWords(ring, kSpanRing, start, kRecordBytes / 2);
        }
        start = (start + kRecordBytes) % kSpanRing;
        if (start == end)
            break;
    }
}

// The monitored channel of a frame: the entry's recording direction, the
// timeslot on that direction's span.
PCHANNEL MonitorTarget(PPCM pPcm, ULONG e)
{
    PBOARD pB = pPcm->pBoard;
    if (pPcm->ucPcmId >= kPairRows)
        return nullptr;
    const MON_PAIR_ENTRY& E = pB->MonPairTable[pPcm->ucPcmId][e];
    if (E.wDir != 1 && E.wDir != 2)
        return nullptr;
    const ULONG span = E.wDir == 1 ? E.wPcm1 : E.wPcm2;
    const ULONG ts = e + 16 * (pPcm->ucPcmId & 1);
    if (pB->pPcm == nullptr || span >= pB->ucMaxPcm)
        return nullptr;
    return BoardChannel(pB, pB->pPcm[span].wTsToCh[ts]);
}

VOID MonitorWalk(PPCM pPcm, ULONG start)
{
    const ULONG end = pPcm->wRecDmaPos;
    const ULONG count = WalkBegin(pPcm, start, end, kMonRing, kMonRing, "0c00");
    const UCHAR* ring = pPcm->pRecDmaBuf;
    ULONG pos = start;
    for (ULONG done = 0; done < count;)
    {
        const USHORT h = RingU16(ring, kMonRing, pos);
        const ULONG e = h & 15, k = h >> 8;
        if (k != 1 && k != 3)
            break;
        const ULONG n = k == 1 ? 80 : 10;
        PCHANNEL pCh = MonitorTarget(pPcm, e);
        if (pCh != nullptr && pCh->ucRecState == 1 && pCh->wHdcCtrlWord == k)
        {
            CopyFromRing(pCh->Rec.ucStaging, ring, kMonRing, pos + 2, n);
            if (Append(pCh, n))
                (void)RecPostU16(pCh, SYS_REC_DATALEN, USHORT(n));
        }
        pos = (pos + 2 + n) % kMonRing;
        done += 2 + n;
        if (pos == end)
            break;
    }
}

VOID MsuWalk(PPCM pPcm, ULONG start)
{
    PBOARD pB = pPcm->pBoard;
    // The end is the receive-ring position of the span's signalling DSP.
    const ULONG end = pPcm->ucPcmId < SSX_DSP_COUNT ? pB->pSsxDsp[pPcm->ucPcmId].wRxRdPntr : kMsuRingWords;
    const ULONG ringBytes = 2 * kMsuRingWords;
    const ULONG count = WalkBegin(pPcm, start, end, kMsuRingWords, ringBytes, "RECORD_QUEUE_LEN");
    const UCHAR* ring = pPcm->pRecDmaBuf;
    ULONG pos = start;
    for (ULONG done = 0; done < count;)
    {
        const USHORT h = RingU16(ring, ringBytes, 2 * pos);
        if (h >> 12)
            break;
        const ULONG len = h & 0x1FF;
        if (len > kMaxMsu)
        {
            DbgPrint("$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu wMsuLen %d > 274", len);
            break;
        }
        if (pPcm->ucSsx != kSs7 || pPcm->nTs16AsCircuit != 0)
            break;
        pos = (pos + 1) % kMsuRingWords;
        UCHAR msg[2 + kMaxMsu];
        msg[0] = UCHAR(len);
        msg[1] = UCHAR(len >> 8);
        CopyFromRing(msg + 2, ring, ringBytes, 2 * pos, len);
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMsu, USHORT(len + 2), msg))
        {
            if (pPcm->Ss7Link[0].wRcvMsuCredit != 0)
                --pPcm->Ss7Link[0].wRcvMsuCredit;
        }
        else
        {
            DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!", pPcm->ucPcmId);
        }
        pos = (pos + (len + 1) / 2) % kMsuRingWords;
        done += 1 + (len + 1) / 2;
        if (pos == end)
            break;
    }
}

} // namespace

VOID DllCmd_Record5502(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    const UCHAR b = RecByte0(pCmd);
    switch (pCmd->Head.ucCmd)
    {
    case DLLCMD_StartRecord:
        ResetRecord(pCh);
        pCh->wHdcCtrlWord = USHORT((pCh->wHdcCtrlWord & ~kRecField) | FieldOf(b));
        WriteVoxCtrl(pCh);
        pCh->ucRecState = 1;
        SetRecMask(pCh, TRUE);
        DbgPrint("StartRec:---dsp=%d,ch=%d", pCh->ucVoxDspSel, pCh->wChNo);
        break;
    case E_DLLCMD_StopRecord:
        // On the HDLC board (289) and in work mode 3 the stop ends the HDLC
        // capture, which is not a record of this service.
        if (pB->dwWorkMode == 3 || BoardCodeRow(pB->wBoardMode)->ucSpanDma == SPAN_DMA_HDLC)
        {
            HdlcCaptureOff(pCh);
            break;
        }
        if (pCh->ucRecState == 0)
            break;
        pCh->wHdcCtrlWord = USHORT(pCh->wHdcCtrlWord & ~kRecField);
        WriteVoxCtrl(pCh);
        pCh->ucRecState = 0;
        SetRecMask(pCh, FALSE);
        (void)ISR_SendChMsgToDll(pCh, SYS_REC_END, 0, nullptr);
        break;
    case E_DLLCMD_SetRecordTermDigits:
        RecSetTermDigits(pCh, pCmd);
        break;
    case E_DLLCMD_SetRecordAgc:
        SetAgc5502(pCh, b);
        break;
    case E_DLLCMD_SetRecordGain:
        pCh->wHdcAgc = USHORT((pCh->wHdcAgc & 0xFF00) | b);
        WriteGain(pCh);
        pCh->Rec.wManualGain = b;
        break;
    case E_DLLCMD_SetRecordGainHiByte:
        pCh->wHdcAgc = USHORT((pCh->wHdcAgc & 0x00FF) | (b << 8));
        WriteGain(pCh);
        break;
    case E_DLLCMD_EnableG729Record:
        EnableG729Record5502(pCh, b);
        break;
    default:
        break;
    }
}

VOID DllCmd_RecordMonitor(PBOARD, PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    const UCHAR b = RecByte0(pCmd);
    USHORT dir = 0;
    MON_PAIR_ENTRY* pE = PairEntry(pCh, &dir);
    switch (pCmd->Head.ucCmd)
    {
    case DLLCMD_StartRecord:
        DbgPrint("DLLCMD_StartRecord ch=%d %02x", pCh->wChNo, b);
        ResetRecord(pCh);
        pCh->wHdcCtrlWord = USHORT(pCh->wHdcCtrlWord & ~kRecField);
        if (b == 6)
            pCh->wHdcCtrlWord = 1;
        else if (b == 0x83)
            pCh->wHdcCtrlWord = 3;
        pCh->ucRecState = 1;
        if (pE != nullptr)
        {
            pE->wDir = dir;
            WriteWord(pCh, pCh->wHdcAgcAddr, &pE->wGain);
        }
        WriteVoxCtrl(pCh);
        DbgPrint("io_WriteDsp5502 ch=%d Dsp=%d Addr=%04x Data=%04x", pCh->wChNo, pCh->ucVoxDspSel,
                 pCh->wHdcCtrlAddr, pCh->wHdcCtrlWord);
        break;
    case E_DLLCMD_StopRecord:
        if (pCh->ucRecState == 0)
            break;
        pCh->wHdcCtrlWord = 0;
        WriteVoxCtrl(pCh);
        pCh->ucRecState = 0;
        (void)ISR_SendChMsgToDll(pCh, SYS_REC_END, 0, nullptr);
        break;
    case E_DLLCMD_SetRecordGain:
        pCh->wHdcAgc = b;
        pCh->Rec.wManualGain = b;
        if (pE != nullptr)
        {
            pE->wGain = dir == 2 ? USHORT((pE->wGain & 0x00FF) | (b << 8)) : USHORT((pE->wGain & 0xFF00) | b);
            WriteWord(pCh, pCh->wHdcAgcAddr, &pE->wGain);
        }
        break;
    default:
        break;
    }
}

VOID HDCRecordStopOnDtmf(PCHANNEL pCh, UCHAR ucDigit, USHORT wValue)
{
    if (pCh->ucRecState == 0 || !RecIsTermDigit(pCh, ucDigit))
        return;
    pCh->wHdcCtrlWord = USHORT(pCh->wHdcCtrlWord & ~kRecField);
    WriteVoxCtrl(pCh);
    (void)RecPostU16(pCh, SYS_REC_STOPBYDTMF, wValue);
    SetRecMask(pCh, FALSE);
    pCh->ucRecState = 0;
}

VOID HDCRecordDataToFifo(PCHANNEL pCh, USHORT n)
{
    if (pCh->wHdcCtrlWord != kNoData)
        Deliver(pCh, n);
}

VOID ISR_HDCRecordHandler(PCHANNEL pCh)
{
    PBOARD pB = pCh->pBoard;
    REC_CTRL& R = pCh->Rec;
    const ULONG d = pCh->ucRecBlk;
    if (d >= kBlocks)
    {
        DbgPrint("$16E1 @ISR_HDCRecordHandler fatal error: <ch=%u>: DSP record block %u out of range!",
                 pCh->wChNo, d);
        return;
    }
    if (R.ucReadBlock >= kBlocks)
        R.ucReadBlock = 0;
    const ULONG r = R.ucReadBlock;
    if (d == r || pB->ops.ReadDspBurst == nullptr)
        return;
    const ULONG first = d < r ? kBlocks - r : d - r;
    const ULONG second = d < r ? d : 0;
    USHORT buf[kBlocks * kBlockBytes / 2];
    (void)pB->ops.ReadDspBurst(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel,
                               USHORT(pCh->wHdcRecRingAddr + kBlockBytes * r), buf, first * kBlockBytes / 2);
    if (second != 0)
    {
        (void)pB->ops.ReadDspBurst(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcRecRingAddr,
                                   buf + first * kBlockBytes / 2, second * kBlockBytes / 2);
        R.ucReadBlock = UCHAR(second);
    }
    else
    {
        R.ucReadBlock = UCHAR(r + first == kBlocks ? 0 : r + first);
    }
    const ULONG n = (first + second) * kBlockBytes;
    const ULONG at = AdpcmFramed(pCh) ? R.wAdpcmFill : 0;
    RtlCopyMemory(R.ucStaging + at, buf, n);
    Deliver(pCh, n);
}

VOID ISR_HDCRecordAgc(PCHANNEL pCh, ULONG dwEnergy)
{
    const LONG g = RecAgcStep(pCh, dwEnergy);
    if (g < 0)
        return;
    pCh->wHdcAgc = USHORT((pCh->wHdcAgc & 0xFF00) | ULONG(g));
    WriteGain(pCh);
}

VOID LFXXXRecord_TransferOK(PPCM pPcm, USHORT wStart)
{
    PBOARD pB = pPcm->pBoard;
    ULONG start = wStart;
    const ULONG end = pPcm->wRecDmaPos;
    const ULONG count = WalkBegin(pPcm, start, end, kLfxxxRing, kLfxxxRing, "LFXXX_RECORD_QUEUE_LEN");
    if (count == 0)
        return;
    const UCHAR* ring = pPcm->pRecDmaBuf;
    for (ULONG done = 0;; done += kRecordBytes)
    {
        if (done >= count)
        {
            DbgPrint("wJ >= wRcvPackeLength: %x", done);
            break;
        }
        const USHORT h = RingU16(ring, kLfxxxRing, start);
        const ULONG i = h & 0x1FFF;
        PCHANNEL pCh = i < 32 ? BoardChannel(pB, i) : nullptr;
        if (pCh != nullptr)
        {
            CopyFromRing(pCh->Rec.ucStaging, ring, kLfxxxRing, start + 2, kRecordData);
            if (Append(pCh, kRecordData))
                (void)RecPostU16(pCh, SYS_REC_DATALEN, USHORT(kRecordData));
        }
        else if (i >= 32)
        {
            DbgPrint("ERROR -%4x -%x -%x -%x -%x -%x ", h, RingU16(ring, kLfxxxRing, start + 2),
                     RingU16(ring, kLfxxxRing, start + 4), RingU16(ring, kLfxxxRing, start + 6),
                     RingU16(ring, kLfxxxRing, start + 8), RingU16(ring, kLfxxxRing, start + 10));
        }
        start = (start + kRecordBytes) % kLfxxxRing;
        if (start == end)
            break;
    }
}

VOID HDCRecord_TransferOK(PPCM pPcm, USHORT wStart)
{
    PBOARD pB = pPcm->pBoard;
    if (pB == nullptr)
        return;
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_DMA_9050))
        LFXXXRecord_TransferOK(pPcm, wStart);
    else if (RecordClass(pB) == REC_CLASS_MONITOR)
    {
        if (pB->dwWorkMode == 1)
            MonitorWalk(pPcm, wStart);
    }
    else if (pB->dwWorkMode == 2)
        MsuWalk(pPcm, wStart);
    else
        SpanRecordWalk(pPcm, wStart);
}
