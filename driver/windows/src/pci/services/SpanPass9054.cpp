// The span voice pass and the capture fetches of the DSP5502 boards behind a
// 9054: the status block of each span, the play blocks built from the
// channels' play FIFOs into the host copy of the play ring, the record and
// capture rings fetched from the DSPs, the status queue and the channel
// services of every timeslot.
#include "services/SpanPass9054.h"

#include "core/BoardCodes.h"
#include "core/Dma.h"
#include "core/Message.h"
#include "services/IsrCore.h"

namespace
{

constexpr ULONG kTimeslots = 31;
constexpr ULONG kStatusWords = 5;
constexpr UCHAR kFormatAdpcm = 17;
constexpr UCHAR kFormat16 = 23;
constexpr ULONG kChunk16 = 16;
// A block's length lives in six bits of its first header byte.
constexpr ULONG kMaxBlockUnits = 63;
constexpr UCHAR kFormatALaw = 6;
constexpr UCHAR kFormatULaw = 7;
constexpr UCHAR kAdpcmFill = 0xA5;
// The silence byte of the formats other than A-law.
constexpr UCHAR kSilence = 0xFF;
constexpr UCHAR kPlayDraining = 3;
constexpr UCHAR kPlayCountdown = 4;
constexpr USHORT kRecordBytes = 68;

PCHANNEL TsChannel(PBOARD pB, PPCM pPcm, ULONG ts)
{
    if (pB->pBCh == nullptr || ts > kTimeslots || ts == pPcm->nSs7SignalingTS)
        return nullptr;
    const ULONG c = pPcm->wTsToCh[ts];
    return c < pB->wMaxBCh ? &pB->pBCh[c] : nullptr;
}

ULONG ReadWords(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, UCHAR dsp, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    if (pB->ops.ReadDspBurst == nullptr)
        return 0;
    return pB->ops.ReadDspBurst(pdx, pPcm->pDspWin, dsp, wAddr, pBuf, n);
}

VOID WriteWords(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, UCHAR dsp, USHORT wAddr, PUSHORT pBuf, ULONG n)
{
    if (pB->ops.WriteDsp32 != nullptr)
        (void)pB->ops.WriteDsp32(pdx, pPcm->pDspWin, dsp, wAddr, pBuf, n);
}

// The byte position in a ring that a DSP word address gives; a word below the
// ring's start gives a position past every ring.
ULONG RingPos(USHORT w, ULONG ringAddr)
{
    return ULONG(w) * 2 - ringAddr;
}

ULONG LocalBase(UCHAR dsp, ULONG ringAddr)
{
    return (ULONG(dsp + 1) << 16) + ringAddr;
}

// Copies n bytes into the ring at pos, wrapping at its end.
VOID RingWrite(PUCHAR ring, ULONG ringBytes, ULONG pos, const UCHAR* p, ULONG n)
{
    const ULONG first = n < ringBytes - pos ? n : ringBytes - pos;
    RtlCopyMemory(ring + pos, p, first);
    RtlCopyMemory(ring, p + first, n - first);
}

// ---- play pass ----------------------------------------------------------------

enum CHUNK
{
    CHUNK_NONE,  // nothing of this channel in this block
    CHUNK_TAKEN, // a chunk was written
    CHUNK_STOP,  // the block ends here: no room left in the ring
    CHUNK_FULL,  // the block ends here: its length would not fit its header
};

// The block being built: its start, cursor, header, data offset and the
// room left in the ring.
struct PLAY_BLOCK
{
    ULONG dwStart;
    ULONG dwCursor;
    ULONG dwOffset;
    ULONG dwRoom;
    ULONG dwChunks;
    UCHAR ucHeader[HDC_PLAY_HEADER_BYTES];
};

CHUNK DryFifo(PCHANNEL pCh)
{
    if (pCh->ucPlayState == kPlayDraining)
    {
        pCh->Play.ucDrainTicks = 2;
        pCh->ucPlayState = kPlayCountdown;
    }
    else if (pCh->ucPlayState != kPlayCountdown || pCh->Play.ucFormat == kFormat16)
    {
        if (pCh->Play.ucFormat == kFormat16)
            DbgPrint("FIFO_QueryBytes Play.pQ<16");
        else
            DbgPrint("<ch=%u> FIFO_QueryBytes Play.pQ<32 %u", ULONG(pCh->wChNo), ULONG(pCh->ucPlayState));
    }
    return CHUNK_NONE;
}

// One channel's chunk of the block.
CHUNK TakeChunk(PPCM pPcm, PCHANNEL pCh, ULONG ts, PLAY_BLOCK* pBlk)
{
    const UCHAR format = pCh->Play.ucFormat;
    const BOOLEAN adpcm = format == kFormatAdpcm;
    ULONG size = HDC_PLAY_CHUNK_BYTES;
    if (format == kFormat16)
    {
        if (pBlk->dwRoom < kChunk16)
        {
            DbgPrint("dsp space <16");
            return CHUNK_STOP;
        }
        size = kChunk16;
    }
    else if (pBlk->dwRoom < HDC_PLAY_CHUNK_BYTES)
    {
        return CHUNK_STOP;
    }
    // A chunk that would carry the block's length past six bits waits for
    // the next block.
    if ((pBlk->dwOffset + size) / 16 > kMaxBlockUnits)
        return CHUNK_FULL;

    const UCHAR c = pCh->ucPlayStageCnt;
    const ULONG take = format == kFormat16 ? kChunk16 : adpcm ? ((c >= 4 && c <= 240) ? 16 : 20) : size;
    const ULONG have = pCh->Play.pQ != nullptr ? FIFO_QueryBytes(pCh->Play.pQ) : 0;
    // The last bytes of a draining play whose format has no silence pad go
    // down as a chunk filled up with silence; the G.711 formats' leftover is
    // their pad's tail.
    ULONG got = take;
    if (have < take)
    {
        if (have == 0 || pCh->ucPlayState != kPlayDraining || format == kFormatALaw || format == kFormatULaw)
            return DryFifo(pCh);
        got = have;
    }

    PUCHAR stage = pCh->PlayStage;
    ULONG at = 0;
    if (adpcm)
    {
        RtlFillMemory(stage, sizeof pCh->PlayStage, kAdpcmFill);
        stage[at++] = UCHAR(take / 2);
        stage[at++] = 0;
        if (take == 20)
        {
            stage[at++] = UCHAR(((256 - ULONG(c)) % 16) / 2);
            stage[at++] = 0;
        }
    }
    RtlFillMemory(stage + at, take, kSilence);
    (void)FIFO_Read(pCh->Play.pQ, stage + at, got);
    RingWrite(pPcm->pPlayDmaBuf, HDC_PLAY_RING_BYTES, pBlk->dwCursor, stage, size);
    pBlk->dwCursor = (pBlk->dwCursor + size) % HDC_PLAY_RING_BYTES;
    pBlk->dwRoom -= size;
    pCh->wPlayMoved = USHORT(pCh->wPlayMoved + got);
    if (adpcm)
        pCh->ucPlayStageCnt = UCHAR(c + take);
    const UCHAR units = UCHAR(pBlk->dwOffset / 16);
    if (ts == 1)
        pBlk->ucHeader[0] = UCHAR(pBlk->ucHeader[0] | (units << 6));
    else
        pBlk->ucHeader[ts] = units;
    pBlk->dwOffset += size;
    pBlk->dwChunks += 1;
    return CHUNK_TAKEN;
}

// Builds one block at *pH from timeslot *pFirst on; TRUE when it was
// committed. *pFirst: where the next block begins (a block that ended for its
// length resumes at the timeslot that did not fit).
BOOLEAN BuildBlock(PBOARD pB, PPCM pPcm, ULONG* pH, ULONG* pS, ULONG* pFirst)
{
    PLAY_BLOCK blk;
    RtlZeroMemory(&blk, sizeof blk);
    blk.dwStart = *pH;
    blk.dwCursor = (*pH + HDC_PLAY_HEADER_BYTES) % HDC_PLAY_RING_BYTES;
    blk.dwOffset = HDC_PLAY_HEADER_BYTES;
    blk.dwRoom = *pS - HDC_PLAY_HEADER_BYTES;
    ULONG next = 1;
    for (ULONG t = *pFirst; t <= kTimeslots; ++t)
    {
        if (pPcm->dwPlayTsMask == 0 || blk.dwRoom < kChunk16)
            break;
        if (!(pPcm->dwPlayTsMask & (1UL << (t - 1))))
            continue;
        PCHANNEL pCh = TsChannel(pB, pPcm, t);
        if (pCh == nullptr || pCh->ucPlayState == 0)
            continue;
        const CHUNK c = TakeChunk(pPcm, pCh, t, &blk);
        if (c == CHUNK_FULL)
            next = t;
        if (c == CHUNK_STOP || c == CHUNK_FULL)
            break;
    }
    *pFirst = next;
    if (blk.dwChunks == 0)
        return FALSE;
    blk.ucHeader[0] = UCHAR(blk.ucHeader[0] + blk.dwOffset / 16);
    blk.ucHeader[1] = UCHAR(pPcm->wHostPlayBlk);
    RingWrite(pPcm->pPlayDmaBuf, HDC_PLAY_RING_BYTES, blk.dwStart, blk.ucHeader, HDC_PLAY_HEADER_BYTES);
    *pH = blk.dwCursor;
    *pS = blk.dwRoom;
    pPcm->wHostPlayBlk = USHORT(pPcm->wHostPlayBlk + 1);
    return TRUE;
}

VOID PlayPass(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, ULONG P)
{
    if (P >= HDC_PLAY_RING_BYTES || pdx->DmaChannel[0].bInProgress || pPcm->pPlayDmaBuf == nullptr ||
        pPcm->PlayDmaMem.Size < HDC_PLAY_RING_BYTES)
        return;
    const ULONG old = pPcm->wPlayWrPos < HDC_PLAY_RING_BYTES ? pPcm->wPlayWrPos : 0;
    ULONG H = old;
    ULONG S = P > H ? P - H : HDC_PLAY_RING_BYTES - (H - P);
    S -= 1;
    const USHORT outstanding = USHORT(pPcm->wHostPlayBlk - pPcm->wDspPlayBlk);
    ULONG committed = 0;
    if (outstanding < HDC_PLAY_MAX_BLOCKS)
    {
        ULONG first = 1;
        for (ULONG allowed = HDC_PLAY_MAX_BLOCKS - outstanding;
             allowed > 0 && pPcm->dwPlayTsMask != 0 && S > HDC_PLAY_HEADER_BYTES; --allowed)
            committed += BuildBlock(pB, pPcm, &H, &S, &first) ? 1 : 0;
    }
    if (committed != 0)
    {
        (void)ISR_QueueRingPieces(pdx, 3, &pPcm->PlayDmaMem, LocalBase(pPcm->ucVoxDspSel, HDC_PLAY_RING_ADDR),
                                  old, H, HDC_PLAY_RING_BYTES, 0, 0, pPcm, 0, nullptr);
        pPcm->wPlayWrPos = USHORT(H);
        return;
    }
    USHORT w[2] = {USHORT(old / 2), pPcm->wHostPlayBlk};
    WriteWords(pdx, pB, pPcm, pPcm->ucVoxDspSel, USHORT(pPcm->wStsBlockAddr + HDC_PLAY_POS_OFFSET), w, 2);
}

// ---- record pass ----------------------------------------------------------------

VOID RecordPass(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, ULONG R)
{
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_TICK_HOST_CAPTURE) && R < HDC_REC_RING_BYTES)
        R -= R % kRecordBytes;
    if (pPcm->wDmaRdPos >= HDC_REC_RING_BYTES)
        pPcm->wDmaRdPos = 0;
    const ULONG from = pPcm->wDmaRdPos;
    if (R >= HDC_REC_RING_BYTES || R == from || pdx->DmaChannel[1].bInProgress ||
        pPcm->pRecDmaBuf == nullptr || pPcm->RecDmaMem.Size < HDC_REC_RING_BYTES)
        return;
    if (ISR_QueueRingPieces(pdx, 4, &pPcm->RecDmaMem, LocalBase(pPcm->ucVoxDspSel, HDC_REC_RING_ADDR), from,
                            R, HDC_REC_RING_BYTES, DMA_SGL_LOCAL_TO_PCI, DMA_KIND_RECORD, pPcm, USHORT(from),
                            &pPcm->wDmaRdPos))
        pPcm->wDmaRdPos = USHORT(R);
}

// ---- channel services ----------------------------------------------------------------

VOID DetectorLoop(PBOARD pB, PPCM pPcm)
{
    const BOOLEAN even = pB->dwIntCount % 2 == 0;
    for (ULONG t = 1; t <= kTimeslots; ++t)
    {
        PCHANNEL pCh = TsChannel(pB, pPcm, t);
        if (pCh == nullptr)
            continue;
        if (pCh->ucFskState != 0)
            g_IsrCalls.HDCFskRcvHandler(pCh, 0, pB->ucTsFskCnt[t - 1], pB->ucTsFskData[t - 1]);
        if (even)
            ISR_HdcDetectorStep(pB, pCh, TRUE);
    }
}

VOID OutputLoop(PBOARD pB, PPCM pPcm)
{
    for (ULONG t = 1; t <= kTimeslots; ++t)
    {
        PCHANNEL pCh = TsChannel(pB, pPcm, t);
        if (pCh == nullptr)
            continue;
        if (pCh->ucToneSendState != 0)
            g_IsrCalls.HDCToneSendHandler(pCh, 0, 0);
        if (pCh->UserTone.ucUserToneState != 0)
            g_IsrCalls.HDCUserToneHandler(pCh, 0, 0);
        if (pCh->ucPlayState != 0)
        {
            if (pB->ops.PlayHandler != nullptr)
                pB->ops.PlayHandler(pCh, 0, 0);
            if (pCh->wPlayMoved != 0)
            {
                const UCHAR moved[SYS_PLAY_DATALEN_LEN] = {UCHAR(pCh->wPlayMoved),
                                                           UCHAR(pCh->wPlayMoved >> 8)};
                (void)ISR_SendChMsgToDll(pCh, SYS_PLAY_DATALEN, SYS_PLAY_DATALEN_LEN, moved);
                pCh->wPlayMoved = 0;
            }
        }
        if (pCh->ucRecState == 4)
            g_IsrCalls.G729ARecordHandler(pCh);
    }
}

BOOLEAN IsIsdn(PPCM pPcm)
{
    return pPcm->ucSsx == 0 || pPcm->ucSsx == 2;
}

VOID SpanTail(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, ULONG s, UCHAR form)
{
    const ULONG wm = pB->dwWorkMode;
    if (IsIsdn(pPcm) && wm == 0)
        g_IsrCalls.ISDNLinkHandler(pPcm);
    if (pPcm->ucSsx == 1)
    {
        if (form == SPAN_PASS_120E)
        {
            if (wm == 0 && pB->nCardType == 0)
                g_IsrCalls.Ss1ScanCasVL30(pB, pPcm);
        }
        else if (wm == 0)
        {
            if (pB->nCardType == 0)
                g_IsrCalls.Ss1ScanCasAbcd(pB, pPcm);
            else if (pB->nCardType == 1)
                g_IsrCalls.Ss1ScanCasCosi(pB, pPcm);
        }
        else if (wm == 1)
        {
            g_IsrCalls.Ss1SpyScanCasIdt(pB, pPcm);
        }
    }
    const BOOLEAN ss7 = pPcm->ucSsx == 7 && pPcm->nTs16AsCircuit == 0;
    if (s == 0 && wm == 1 && (ss7 || IsIsdn(pPcm)))
        ISR_CaptureFetch(pdx, pB, pPcm, pPcm->ucLinkDspSel[0], HDC_HDLC_CAPTURE_BYTES, 2, TRUE, FALSE);
}

// Tells the DSP the host's read position in its capture ring.
VOID WriteCaptureReadPos(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, UCHAR dsp)
{
    USHORT w = USHORT((pPcm->wSysHdlcRdRQueuePntr + HDC_CAPTURE_RING_ADDR) / 2);
    WriteWords(pdx, pB, pPcm, dsp, pPcm->wHdlcCtrlWrAddr, &w, 1);
}

} // namespace

BOOLEAN ISR_QueueRingPieces(PDEVICE_EXTENSION pDevExt, ULONG channel, const PLX_PHYSICAL_MEM* pMem,
                            ULONG dwLocal, ULONG from, ULONG to, ULONG nRingBytes, ULONG dwFlags,
                            ULONG dwKind, PVOID pContext, USHORT wValue, PUSHORT pFetchPos)
{
    ULONG at[2] = {from, 0};
    ULONG len[2] = {0, 0};
    ULONG n = 1;
    if (to > from)
    {
        len[0] = to - from;
    }
    else
    {
        len[0] = nRingBytes - from;
        len[1] = to;
        n = to != 0 ? 2 : 1;
    }
    BOOLEAN ok = TRUE;
    for (ULONG i = 0; i < n; ++i)
    {
        DMA_SGL_ELEMENT e;
        RtlZeroMemory(&e, sizeof e);
        e.PciAddr = ULONG(pMem->PhysicalAddr + at[i]);
        e.LocalAddr = dwLocal + at[i];
        e.ByteCount = len[i];
        e.Flags = dwFlags;
        e.dwKind = dwKind;
        if (i + 1 == n)
        {
            e.bLastPiece = 1;
            e.pContext = pContext;
            e.wValue = wValue;
            e.pFetchPos = pFetchPos;
        }
        if (DmaSglAppend(pDevExt, channel, &e) != ApiSuccess)
            ok = FALSE;
    }
    return ok;
}

VOID ISR_SpanVoicePass(PDEVICE_EXTENSION pDevExt, PBOARD pB, UCHAR ucForm)
{
    for (ULONG s = 0; s < SpanCount9054(pB); ++s)
    {
        PPCM pPcm = &pB->pPcm[s];
        if (ucForm == SPAN_PASS_9054 && pPcm->ucSsx == 8 && (pPcm->ucIpPcmNo & 1) == 0)
            g_IsrCalls.IpHandler(pB, pPcm);
        // A DSP that answers nothing leaves words that no ring takes.
        USHORT w[kStatusWords] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        (void)ReadWords(pDevExt, pB, pPcm, pPcm->ucVoxDspSel, pPcm->wStsBlockAddr, w, kStatusWords);
        pPcm->wDspPlayBlk = w[3];
        PlayPass(pDevExt, pB, pPcm, RingPos(w[0], HDC_PLAY_RING_ADDR));
        RecordPass(pDevExt, pB, pPcm, RingPos(w[1], HDC_REC_RING_ADDR));
        ISR_HdcStatusQueue9054(pDevExt, pB, pPcm, w[2]);
        DetectorLoop(pB, pPcm);
        OutputLoop(pB, pPcm);
        SpanTail(pDevExt, pB, pPcm, s, ucForm);
    }
}

VOID ISR_CaptureFetch(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm, UCHAR ucDsp, ULONG nRingBytes,
                      ULONG nPtrWords, BOOLEAN bBadPosText, BOOLEAN bPrint)
{
    if (pPcm->pHdlcDmaBuf == nullptr || pPcm->HdlcDmaMem.Size < nRingBytes)
        return;
    const BOOLEAN busy = pDevExt->DmaChannel[1].bInProgress != 0;
    // The read position of the last fetch reaches the DSP once that fetch
    // has landed in the host buffer, not while the DSP may still overwrite
    // what it moves.
    if (pPcm->bHdlcRdPosPending && !busy)
    {
        WriteCaptureReadPos(pDevExt, pB, pPcm, ucDsp);
        pPcm->bHdlcRdPosPending = 0;
    }
    USHORT w[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    (void)ReadWords(pDevExt, pB, pPcm, ucDsp, pPcm->wHdlcCtrlRdAddr, w, nPtrWords <= 3 ? nPtrWords : 3);
    const ULONG W = RingPos(w[0], HDC_CAPTURE_RING_ADDR);
    ULONG R = pPcm->wSysHdlcRdRQueuePntr;
    if (R >= nRingBytes || (R & 1))
    {
        if (bBadPosText)
            DbgPrint("fatel error,pPcm->wSysHdlcRdRQueuePntr=%x", R);
        R = 0;
        pPcm->wSysHdlcRdRQueuePntr = 0;
    }
    if (W >= nRingBytes || W == R || busy)
        return;
    if (bPrint)
        DbgPrint("Dsp =%d wSysHdlcRdRQueuePntr =%04x wDspPntr = %04x\n", ULONG(ucDsp), R, W);
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_TICK_HOST_CAPTURE))
    {
        const ULONG at[2] = {R, 0};
        const ULONG len[2] = {W > R ? W - R : nRingBytes - R, W > R ? 0 : W};
        for (ULONG i = 0; i < 2; ++i)
            if (len[i] != 0)
                (void)ReadWords(pDevExt, pB, pPcm, ucDsp, USHORT(HDC_CAPTURE_RING_ADDR + at[i]),
                                reinterpret_cast<PUSHORT>(pPcm->pHdlcDmaBuf + at[i]), len[i] / 2);
        pPcm->wSysHdlcRdRQueuePntr = USHORT(W);
        WriteCaptureReadPos(pDevExt, pB, pPcm, ucDsp);
        g_IsrCalls.HDCHDLC_TransferOK(pPcm, USHORT(R));
        return;
    }
    if (!ISR_QueueRingPieces(pDevExt, 4, &pPcm->HdlcDmaMem, LocalBase(ucDsp, HDC_CAPTURE_RING_ADDR), R, W,
                             nRingBytes, DMA_SGL_LOCAL_TO_PCI, DMA_KIND_HDLC, pPcm, USHORT(R),
                             &pPcm->wSysHdlcRdRQueuePntr))
        return;
    pPcm->wSysHdlcRdRQueuePntr = USHORT(W);
    pPcm->bHdlcRdPosPending = 1;
}

VOID ISR_MonitorRecordFetch(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm)
{
    const UCHAR dsp = (pPcm->ucPcmId & 1) ? pPcm->ucVoxDspSelHi : pPcm->ucVoxDspSel;
    USHORT w = 0xFFFF;
    (void)ReadWords(pDevExt, pB, pPcm, dsp, HDC_MONREC_PTR_ADDR, &w, 1);
    const ULONG W = ULONG(w) * 2;
    if (pPcm->wDmaRdPos >= HDC_MONREC_RING_BYTES)
        pPcm->wDmaRdPos = 0;
    const ULONG R = pPcm->wDmaRdPos;
    if (W >= HDC_MONREC_RING_BYTES || W == R || pDevExt->DmaChannel[1].bInProgress ||
        pPcm->pRecDmaBuf == nullptr || pPcm->RecDmaMem.Size < HDC_MONREC_RING_BYTES)
        return;
    if (ISR_QueueRingPieces(pDevExt, 4, &pPcm->RecDmaMem, LocalBase(dsp, HDC_MONREC_RING_ADDR), R, W,
                            HDC_MONREC_RING_BYTES, DMA_SGL_LOCAL_TO_PCI, DMA_KIND_RECORD, pPcm, USHORT(R),
                            &pPcm->wDmaRdPos))
        pPcm->wDmaRdPos = USHORT(W);
}

BOOLEAN ISR_StartTickDma(PDEVICE_EXTENSION pDevExt)
{
    for (ULONG ch = 3; ch <= 4; ++ch)
    {
        const DMA_CHANNEL_RECORD& rec = pDevExt->DmaChannel[ch - 3];
        if (rec.ElementCount != 0 && !rec.bInProgress)
            (void)DmaSglStart(pDevExt, ch);
    }
    return !pDevExt->DmaChannel[0].bInProgress && !pDevExt->DmaChannel[1].bInProgress;
}
