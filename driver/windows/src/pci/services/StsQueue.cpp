// The status queue of a span's DSP5502 voice DSP on the 16E1 boards: the
// DSP writes entries (a status word naming a timeslot and the detector words
// that changed) into a 640-word ring; the tick drains it and spreads the
// words into the channels of the timeslots.
#include "services/IsrCore.h"

namespace
{

constexpr ULONG kTimeslots = 31;
constexpr ULONG kFskBytes = 6;
// Words of the status block: the write index, then the play and record
// block nibbles (8 words each).
constexpr USHORT kPlayNibOfs = 2;
constexpr USHORT kRecNibOfs = 18;
constexpr ULONG kNibWords = 8;

ULONG Bit(USHORT s, ULONG b)
{
    return (s >> b) & 1;
}

// Data words of the FSK byte count c.
ULONG FskWords(ULONG c)
{
    return (c + 1) / 2;
}

ULONG EntryLength(USHORT s)
{
    return 1 + Bit(s, 6) + 2 * Bit(s, 7) + 2 * Bit(s, 8) + 2 * Bit(s, 9) + Bit(s, 10) +
           FskWords((s >> 11) & 3) + Bit(s, 13) + Bit(s, 14) + Bit(s, 15);
}

ULONG ReadDsp(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, USHORT wAddr, PUSHORT pBuf, ULONG nWords)
{
    if (pB->ops.ReadDspBurst == nullptr || nWords == 0)
        return 0;
    return pB->ops.ReadDspBurst(pdx, pPcm->pDspWin, pPcm->ucVoxDspSel, wAddr, pBuf, nWords);
}

// The 31 block indexes of the timeslots from the 8 words at wAddr.
VOID ReadNibbles(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, USHORT wAddr, PUCHAR pOut)
{
    USHORT w[kNibWords] = {};
    (void)ReadDsp(pdx, pB, pPcm, wAddr, w, kNibWords);
    for (ULONG i = 0; i < kNibWords; ++i)
    {
        pB->ucNibBuf[2 * i] = UCHAR(w[i]);
        pB->ucNibBuf[2 * i + 1] = UCHAR(w[i] >> 8);
    }
    for (ULONG k = 0; k < kTimeslots; ++k)
    {
        const UCHAR b = pB->ucNibBuf[k / 2];
        pOut[k] = UCHAR((k % 2 == 0) ? (b & 0x0F) : (b >> 4));
    }
}

PCHANNEL TsChannel(PBOARD pB, PPCM pPcm, ULONG ts)
{
    if (ts > kTimeslots || ts == pPcm->nSs7SignalingTS || pB->pBCh == nullptr)
        return nullptr;
    const ULONG c = pPcm->wTsToCh[ts];
    return c < pB->wMaxBCh ? &pB->pBCh[c] : nullptr;
}

VOID Decode(PDEVICE_EXTENSION pdx, PBOARD pB, PPCM pPcm, ULONG spanIdx, ULONG nWords, BOOLEAN bTexts)
{
    const PUSHORT buf = pB->wStsBuf;
    ULONG k = 0;
    while (k < nWords)
    {
        const USHORT s = buf[k];
        const ULONG slot = s & 0x3F;
        PCHANNEL pCh = TsChannel(pB, pPcm, slot + 1);
        if (pCh == nullptr)
            return;
        if (k + EntryLength(s) > nWords)
        {
            if (bTexts)
                DbgPrint("$16E1 @HwIsr fatal error: Board %u PCM %u decode error!", pdx->SerialNumber,
                         spanIdx);
            return;
        }
        pB->wTsStatus[slot] = s;
        ++k;
        if (Bit(s, 6))
            pCh->wHdcTaCache[0] = buf[k++];
        if (Bit(s, 7))
        {
            pCh->wHdcTaCache[5] = buf[k++];
            pCh->wHdcTaCache[6] = buf[k++];
        }
        if (Bit(s, 8))
        {
            pCh->wHdcTaCache[1] = buf[k++];
            pCh->wHdcTaCache[2] = buf[k++];
        }
        if (Bit(s, 9))
        {
            pCh->wHdcTaCache[3] = buf[k++];
            pCh->wHdcTaCache[4] = buf[k++];
        }
        if (Bit(s, 10))
            pCh->ucHdcDtmf = UCHAR(buf[k++]);
        // Two entries of one timeslot in one pass add their bytes up to the
        // room of the scratch.
        const ULONG c = (s >> 11) & 3;
        for (ULONG i = 0; i < c; ++i)
        {
            const USHORT w = buf[k + i / 2];
            const UCHAR byte = UCHAR((i % 2 == 0) ? w : (w >> 8));
            if (pB->ucTsFskCnt[slot] < kFskBytes)
                pB->ucTsFskData[slot][pB->ucTsFskCnt[slot]++] = byte;
        }
        k += FskWords(c);
        if (Bit(s, 13))
            pCh->wHdcEvent[0] = buf[k++];
        if (Bit(s, 14))
            pCh->wHdcEvent[1] = buf[k++];
        if (Bit(s, 15))
            pB->ucTsDigit[slot] = UCHAR(buf[k++]);
    }
}

VOID ClearScratch(PBOARD pB)
{
    RtlZeroMemory(pB->wTsStatus, sizeof pB->wTsStatus);
    RtlZeroMemory(pB->ucTsFskCnt, sizeof pB->ucTsFskCnt);
    RtlZeroMemory(pB->ucTsFskData, sizeof pB->ucTsFskData);
    RtlZeroMemory(pB->ucTsDigit, sizeof pB->ucTsDigit);
}

// Reads the ring from the read index up to the write index w (below 640)
// and decodes what it read.
VOID DrainAndDecode(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm, ULONG spanIdx, USHORT w, BOOLEAN bTexts)
{
    ULONG r = pPcm->wStsRdIdx;
    if (r >= HDC_STS_RING_WORDS)
        r = 0;
    ULONG n = 0;
    if (w > r)
    {
        n = w - r;
        (void)ReadDsp(pDevExt, pB, pPcm, USHORT(pPcm->wStsRingAddr + 2 * r), pB->wStsBuf, n);
    }
    else if (w < r)
    {
        const ULONG tail = HDC_STS_RING_WORDS - r;
        (void)ReadDsp(pDevExt, pB, pPcm, USHORT(pPcm->wStsRingAddr + 2 * r), pB->wStsBuf, tail);
        (void)ReadDsp(pDevExt, pB, pPcm, pPcm->wStsRingAddr, pB->wStsBuf + tail, w);
        n = tail + w;
    }
    pPcm->wStsRdIdx = w;
    Decode(pDevExt, pB, pPcm, spanIdx, n, bTexts);
}

} // namespace

VOID ISR_HdcStatusQueue9054(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm, USHORT w)
{
    ClearScratch(pB);
    if (w >= HDC_STS_RING_WORDS)
        return;
    DrainAndDecode(pDevExt, pB, pPcm, ULONG(pPcm - pB->pPcm), w, FALSE);
}

VOID ISR_HdcStatusQueue(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm)
{
    const ULONG spanIdx = ULONG(pPcm - pB->pPcm);
    USHORT w = 0;
    (void)ReadDsp(pDevExt, pB, pPcm, pPcm->wStsBlockAddr, &w, 1);

    RtlZeroMemory(pB->ucTsPlayBlk, sizeof pB->ucTsPlayBlk);
    RtlZeroMemory(pB->ucTsRecBlk, sizeof pB->ucTsRecBlk);
    if (pPcm->dwPlayTsMask != 0)
        ReadNibbles(pDevExt, pB, pPcm, USHORT(pPcm->wStsBlockAddr + kPlayNibOfs), pB->ucTsPlayBlk);
    if (pPcm->dwRecTsMask != 0)
        ReadNibbles(pDevExt, pB, pPcm, USHORT(pPcm->wStsBlockAddr + kRecNibOfs), pB->ucTsRecBlk);

    ClearScratch(pB);

    // A write index outside the ring says nothing of where the DSP wrote:
    // the span is left for this tick and the read index stays.
    if (w >= HDC_STS_RING_WORDS)
    {
        DbgPrint(
            "$16E1 @HwIsr fatal error: Board %u PcmID %u DSP write queue pointer %u out of range [0, %u]!",
            pDevExt->SerialNumber, spanIdx, ULONG(w), ULONG(HDC_STS_RING_WORDS));
        return;
    }
    DrainAndDecode(pDevExt, pB, pPcm, spanIdx, w, TRUE);
}
