// The rings and the status block of a signalling-resource DSP.
#include "services/SigDsp.h"

#include "services/SsxDsp.h"

namespace
{

ULONG RingStep(ULONG pos, ULONG n, ULONG size)
{
    pos += n;
    return pos >= size ? pos - size : pos;
}

// nWords of a ring from pos (< size), in two pieces where it wraps.
BOOLEAN ReadRingWords(PBOARD pB, const SSX_DSP& d, const SIG_RING& ring, ULONG pos, PUSHORT pBuf,
                      ULONG nWords)
{
    const ULONG first = pos + nWords <= ring.nSize ? nWords : ring.nSize - pos;
    if (first > 0 && SigDspRead(pB, d, ring.wRingAddr + 2 * pos, pBuf, first) == 0)
        return FALSE;
    return first == nWords || SigDspRead(pB, d, ring.wRingAddr, pBuf + first, nWords - first) != 0;
}

} // namespace

VOID SigDecodeEntry(const USHORT* e, SIG_SLOT_STATUS* pOut)
{
    pOut->wTxRd = USHORT(e[0] & 0xFF);
    pOut->wMtp2[MTP2_LINK_STATUS] = USHORT((e[1] >> 8) & 7);
    pOut->wMtp2[MTP2_L2_OBSTACLE] = USHORT(e[1] & 0xF);
    pOut->wMtp2[MTP2_POC_OBSTACLE] = USHORT(e[2] & 3);
    pOut->wMtp2[MTP2_LINK_ERROR] = USHORT((e[0] >> 8) & 1);
    pOut->wMtp2[MTP2_CFSN] = USHORT((e[2] >> 8) & 0x7F);
    pOut->wMtp2[MTP2_ERROR_TYPE] = 0;
    pOut->wMtp2[MTP2_CHANGE_MOVE_COMPLETED] = USHORT((e[2] >> 15) & 1);
}

ULONG SigDspRead(PBOARD pB, const SSX_DSP& d, ULONG wAddr, PUSHORT pBuf, ULONG nWords)
{
    PFN_DSP_MEM pRead = pB->ops.ReadDspBurstEx;
    if (pRead == nullptr)
        return 0;
    return pRead(pB->pDevExt, d.pDspWin, d.ucResDspSel, USHORT(wAddr), pBuf, nWords);
}

ULONG SigDspWrite(PBOARD pB, const SSX_DSP& d, ULONG wAddr, PUSHORT pBuf, ULONG nWords)
{
    PFN_DSP_MEM pWrite = pB->ops.WriteDsp32;
    if (pWrite == nullptr)
        return 0;
    return pWrite(pB->pDevExt, d.pDspWin, d.ucResDspSel, USHORT(wAddr), pBuf, nWords);
}

BOOLEAN SigReadStatus(PBOARD pB, SSX_DSP& d, PUSHORT pBuf)
{
    if (SigDspRead(pB, d, d.wStatusAddr, pBuf, SIG_STATUS_WORDS) == 0)
        return FALSE;
    d.wRxMsu_DspWrite_Data = pBuf[0];
    d.wChgMsu_DspWrite_Data = pBuf[1];
    return TRUE;
}

ULONG SigTakeRecords(PBOARD pB, SSX_DSP& d, const SIG_RING& ring, PUSHORT pRd, USHORT wWr, PFN_SIG_RECORD pfn,
                     PUSHORT pReached)
{
    if (wWr >= ring.nSize)
    {
        DbgPrint(ring.pszPointer, ULONG(wWr), ring.nSize);
        return 0;
    }
    ULONG r = *pRd < ring.nSize ? *pRd : wWr;
    ULONG avail = wWr == r ? 0 : (r < wWr ? wWr - r : ring.nSize - r + wWr);
    ULONG taken = 0;
    USHORT msg[SIG_MSU_BUF_WORDS];
    while (avail != 0)
    {
        USHORT head = 0;
        if (SigDspRead(pB, d, ring.wRingAddr + 2 * r, &head, 1) == 0)
            break;
        const ULONG slot = head >> 12;
        if (slot >= SsxSlotCount(d))
        {
            DbgPrint(ring.pszSlot, slot, ULONG(d.ucSsxNum));
            break;
        }
        const ULONG len = head & 0x1FF;
        if (len > HDC_MAX_MSU)
        {
            DbgPrint(ring.pszLen, len);
            break;
        }
        const ULONG nWords = (len + 1) / 2;
        if (avail < nWords + 1)
            break;
        avail -= 1;
        r = RingStep(r, 1, ring.nSize);
        msg[0] = USHORT(len);
        if (!ReadRingWords(pB, d, ring, r, msg + 1, nWords))
            break;
        r = RingStep(r, nWords, ring.nSize);
        avail -= nWords;
        ++taken;
        pfn(pB, d, slot, msg, len + 2);
    }
    if (pReached != nullptr)
        *pReached = USHORT(r);
    *pRd = wWr;
    return taken;
}

BOOLEAN SigFeedTxRing(PBOARD pB, const SSX_DSP& d, SS7_LINK_CTRL& link)
{
    const ULONG size = HDC_RES_TXMSU_SPC;
    const ULONG r = link.wTxMsu_DspRead_Data;
    if (r >= size)
    {
        DbgPrint("$16E1 @ISR_HDCSS7LinkHandler fatal error: wTxMsu_DspRead_Data %d > HDC_RES_TXMSU_SPC %d",
                 int(r), int(size));
        return FALSE;
    }
    if (link.pSendMsu == nullptr)
        return TRUE;
    ULONG w = link.wTxWrPntr < size ? link.wTxWrPntr : 0;
    ULONG count = 0;
    for (PFIFO_ITEM pItem = FIFO_PeekMsg(link.pSendMsu); pItem != nullptr;
         pItem = FIFO_PeekMsg(link.pSendMsu))
    {
        const ULONG nWords = (ULONG(pItem->Head.wLen) + 1) / 2;
        if (nWords > size - 1)
        {
            DbgPrint("ss7 MSU of %u bytes never fits the transmit ring, dropped\n", ULONG(pItem->Head.wLen));
            FIFO_RemoveMsg(link.pSendMsu);
            continue;
        }
        const ULONG freeWords = w < r ? r - w : size - w + r;
        if (freeWords < 2 || freeWords - 1 < nWords)
            break;
        USHORT words[HDC_RES_TXMSU_SPC];
        words[nWords - 1] = 0;
        RtlCopyMemory(words, pItem->Msg.ucData, pItem->Head.wLen);
        const ULONG first = w + nWords <= size ? nWords : size - w;
        SigDspWrite(pB, d, link.wTxRingAddr + 2 * w, words, first);
        if (first < nWords)
            SigDspWrite(pB, d, link.wTxRingAddr, words + first, nWords - first);
        w = RingStep(w, nWords, size);
        FIFO_RemoveMsg(link.pSendMsu);
        ++count;
    }
    link.wTxWrPntr = USHORT(w);
    if (count != 0)
    {
        SigDspWrite(pB, d, link.wTxWrPntrAddr, &link.wTxWrPntr, 1);
        link.wSentMsuCount = USHORT(link.wSentMsuCount + count);
    }
    return TRUE;
}

VOID SigRxStop(PBOARD pB, const SSX_DSP& d, SS7_LINK_CTRL& link)
{
    const USHORT want = link.wRcvMsuCredit == 0 ? 1 : 0;
    if (link.wRxStop == want)
        return;
    link.wRxStop = want;
    SigDspWrite(pB, d, link.wRxStopAddr, &link.wRxStop, 1);
}

VOID SigPrintStatus(ULONG ucPcmId, const USHORT* n, const USHORT* o, BOOLEAN bEndLine)
{
    if (bEndLine)
        DbgPrint("ucPcmId=%d---SS&MTP@STATUS:Link_Error=%d(%d) L2_Obstacle=%d(%d) Poc_Obstacle=%d(%d) "
                 "Link_Status=%d(%d) CFSN=%d(%d) Error_Type=%d(%d) Change_Move_Completed=%d(%d)\n",
                 int(ucPcmId), int(n[3]), int(o[3]), int(n[1]), int(o[1]), int(n[2]), int(o[2]), int(n[0]),
                 int(o[0]), int(n[4]), int(o[4]), int(n[5]), int(o[5]), int(n[6]), int(o[6]));
    else
        DbgPrint("ucPcmId=%d---SS&MTP@STATUS:Link_Error=%d(%d) L2_Obstacle=%d(%d) Poc_Obstacle=%d(%d) "
                 "Link_Status=%d(%d) CFSN=%d(%d) Error_Type=%d(%d) Change_Move_Completed=%d(%d)",
                 int(ucPcmId), int(n[3]), int(o[3]), int(n[1]), int(o[1]), int(n[2]), int(o[2]), int(n[0]),
                 int(o[0]), int(n[4]), int(o[4]), int(n[5]), int(o[5]), int(n[6]), int(o[6]));
}
