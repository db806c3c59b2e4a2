// The SS7 pass of the boards whose signalling DSPs are signalling-resource
// DSPs: per SS7 descriptor its status, received and changeover MSUs,
// transmit rings and receive-stop words. Each span has one link, record 0.
#include "core/Dma.h"
#include "core/Message.h"
#include "services/ChannelServices.h"
#include "services/SpanPass9054.h"
#include "services/SigDsp.h"
#include "services/SsxDsp.h"

namespace
{

constexpr ULONG kSs7 = 7;

VOID FeedAndStop(PBOARD pB, SSX_DSP& d, BOOLEAN bDma);

// A slot serves the single link of an SS7 span.
PPCM QualifyingPcm(PBOARD pB, const SSX_DSP& d, ULONG s)
{
    PPCM pPcm = SsxSlotPcm(pB, d, s);
    return pPcm != nullptr && SsxRunsSs7(pPcm) ? pPcm : nullptr;
}

VOID ReportStatus(PBOARD pB, SSX_DSP& d, const USHORT* pStatus)
{
    ULONG e = 2;
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        PPCM pPcm = QualifyingPcm(pB, d, s);
        if (pPcm == nullptr)
            continue;
        SIG_SLOT_STATUS st;
        SigDecodeEntry(pStatus + e, &st);
        e += SIG_ENTRY_WORDS;
        SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
        link.wTxMsu_DspRead_Data = st.wTxRd;
        if (link.wStatusCredit == 0 ||
            RtlCompareMemory(st.wMtp2, link.wMtp2Status, sizeof(st.wMtp2)) == sizeof(st.wMtp2))
            continue;
        DbgPrint("ss7dsp---pSsxDsp->ucResDspSel=%d\n", int(d.ucResDspSel));
        SigPrintStatus(pPcm->ucPcmId, st.wMtp2, link.wMtp2Status, TRUE);
        RtlCopyMemory(link.wMtp2Status, st.wMtp2, sizeof(st.wMtp2));
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMtp2Status, sizeof(st.wMtp2), st.wMtp2))
            link.wStatusCredit--;
    }
}

// A record whose slot names no SS7 span is passed over.
VOID PostRecord(PBOARD pB, const SSX_DSP& d, ULONG slot, const USHORT* pMsg, ULONG nBytes, UCHAR ucCode,
                USHORT SS7_LINK_CTRL::*pCredit, PCSTR pszFailed)
{
    PPCM pPcm = QualifyingPcm(pB, d, slot);
    if (pPcm == nullptr)
    {
        DbgPrint("ss7dsp%d: record %u for slot %u of no SS7 span, dropped\n", int(d.ucResDspSel),
                 ULONG(ucCode), slot);
        return;
    }
    if (ISR_SendPcmMsgToDll(pPcm, ucCode, USHORT(nBytes), pMsg))
    {
        USHORT& credit = pPcm->Ss7Link[0].*pCredit;
        credit = USHORT(credit - 1);
    }
    else
        DbgPrint(pszFailed, ULONG(pPcm->ucPcmId));
}

VOID OnRxRecord(PBOARD pB, SSX_DSP& d, ULONG slot, const USHORT* pMsg, ULONG nBytes)
{
    PostRecord(pB, d, slot, pMsg, nBytes, SYS_SS7RcvMsu, &SS7_LINK_CTRL::wRcvMsuCredit,
               "#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n");
}

VOID OnChoRecord(PBOARD pB, SSX_DSP& d, ULONG slot, const USHORT* pMsg, ULONG nBytes)
{
    PostRecord(pB, d, slot, pMsg, nBytes, SYS_SS7ChoMsu, &SS7_LINK_CTRL::wChoMsuCredit,
               "#%u pcm @ISR_SendPcmMsgToDll SYS_SS7ChoMsu error!!\n");
}

constexpr SIG_RING kRxRing{
    0, HDC_RES_RXMSU_SPC,
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu ucSs7LinkNo %d >= pSsxDsp->ucSs7Link %d",
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu wMsuLen %d > 274",
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: wRxMsu_DspWrite_Data %d > HDC_RES_RXMSU_SPC %d\n"};
constexpr SIG_RING kChoRing{
    0, HDC_RES_CHGMSU_SPC,
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: ChgMsu ucSs7LinkNo %d >= pSsxDsp->ucSs7Link %d",
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: ChgMsu wMsuLen %d > 274",
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: wChgMsu_DspWrite_Data %d > HDC_RES_CHGMSU_SPC %d"};

VOID TakeReceived(PBOARD pB, SSX_DSP& d, const USHORT* pStatus)
{
    SIG_RING ring = kRxRing;
    ring.wRingAddr = d.wRxRingAddr;
    SigTakeRecords(pB, d, ring, &d.wRxRdPntr, d.wRxMsu_DspWrite_Data, OnRxRecord, nullptr);
    if (d.wRxMsu_DspWrite_Data >= HDC_RES_RXMSU_SPC)
        DbgPrint("io_ReadDsp5502(%d,%04x)=%04x,%04x\n", int(d.ucResDspSel), ULONG(d.wStatusAddr),
                 ULONG(pStatus[0]), ULONG(pStatus[1]));
}

// One slot without changeover credit holds the whole ring.
VOID TakeChangeover(PBOARD pB, SSX_DSP& d)
{
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        PPCM pPcm = QualifyingPcm(pB, d, s);
        if (pPcm != nullptr && pPcm->Ss7Link[0].wChoMsuCredit == 0)
            return;
    }
    SIG_RING ring = kChoRing;
    ring.wRingAddr = d.wChoRingAddr;
    USHORT reached = d.wChoRdPntr;
    if (SigTakeRecords(pB, d, ring, &d.wChoRdPntr, d.wChgMsu_DspWrite_Data, OnChoRecord, &reached) != 0)
        SigDspWrite(pB, d, d.wChoRdPntrAddr, &reached, 1);
}

VOID ServeDescriptor(PBOARD pB, SSX_DSP& d)
{
    BOOLEAN any = FALSE;
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
        any = any || QualifyingPcm(pB, d, s) != nullptr;
    if (!any)
        return;
    USHORT status[SIG_STATUS_WORDS];
    if (!SigReadStatus(pB, d, status))
        return;
    ReportStatus(pB, d, status);
    TakeReceived(pB, d, status);
    TakeChangeover(pB, d);
    FeedAndStop(pB, d, FALSE);
}

// ---------------------------------------------------------------------------
// Work mode 2: one link per DSP, its receive and transmit rings of 3072
// words moved by DMA between the DSP and the span's record buffer (receive)
// and play buffer (the host copy of the transmit ring).

constexpr ULONG kDmaRingWords = 3072;
constexpr ULONG kDmaEntryWords = 5;
constexpr ULONG kDmaRxRing = 0x0700;
constexpr ULONG kDmaTxRing = 0x1F00;

// Entry word 0 bits 0-11 the read pointer, bit 12 Link_Error; word 2 bits
// 4-15 CFSN; the other fields as in the shared layout.
VOID DecodeDmaEntry(const USHORT* e, SIG_SLOT_STATUS* pOut)
{
    SigDecodeEntry(e, pOut);
    pOut->wTxRd = USHORT(e[0] & 0x0FFF);
    pOut->wMtp2[MTP2_LINK_ERROR] = USHORT((e[0] >> 12) & 1);
    pOut->wMtp2[MTP2_CFSN] = USHORT((e[2] >> 4) & 0x0FFF);
}

VOID ReportDmaStatus(PBOARD pB, SSX_DSP& d, const USHORT* pStatus)
{
    // Only the entries that lie inside the 14-word block.
    for (ULONG s = 0; s < SsxSlotCount(d) && 2 + kDmaEntryWords * s + 3 <= SIG_STATUS_WORDS; ++s)
    {
        PPCM pPcm = QualifyingPcm(pB, d, s);
        if (pPcm == nullptr)
            continue;
        SIG_SLOT_STATUS st;
        DecodeDmaEntry(pStatus + 2 + kDmaEntryWords * s, &st);
        SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
        link.wTxMsu_DspRead_Data = st.wTxRd;
        if (link.wStatusCredit == 0 ||
            RtlCompareMemory(st.wMtp2, link.wMtp2Status, sizeof(st.wMtp2)) == sizeof(st.wMtp2))
            continue;
        RtlCopyMemory(link.wMtp2Status, st.wMtp2, sizeof(st.wMtp2));
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMtp2Status, sizeof(st.wMtp2), st.wMtp2))
            link.wStatusCredit--;
        const USHORT* v = st.wMtp2;
        DbgPrint("#%u dsp%d,numlink=%d,MTP2_STATUS-->%u %u %u %u %u %u %u", ULONG(pPcm->ucPcmId),
                 int(d.ucResDspSel), int(d.ucSsxNum), ULONG(v[0]), ULONG(v[1]), ULONG(v[2]), ULONG(v[3]),
                 ULONG(v[4]), ULONG(v[5]), ULONG(v[6]));
    }
}

// Queues the words [from, to) of a ring of 3072 words, in two pieces where
// it wraps, between the host buffer and the DSP ring at wRing. FALSE when the
// host buffer does not hold the ring or an append failed.
BOOLEAN QueueRingDma(PBOARD pB, const SSX_DSP& d, PPCM pPcm, ULONG channel, const PLX_PHYSICAL_MEM& mem,
                     ULONG wRing, ULONG from, ULONG to, ULONG dwFlags, ULONG dwKind, USHORT wValue,
                     PUSHORT pFetchPos)
{
    if (mem.pKernelVa == nullptr || mem.Size < 2 * kDmaRingWords)
    {
        DbgPrint("#%u ss7 ring DMA: the span's buffer of %u bytes does not hold the ring\n",
                 ULONG(pPcm->ucPcmId), ULONG(mem.Size));
        return FALSE;
    }
    return ISR_QueueRingPieces(pB->pDevExt, channel, &mem, (ULONG(d.ucResDspSel) + 1) * 65536 + wRing,
                               2 * from, 2 * to, 2 * kDmaRingWords, dwFlags, dwKind, pPcm, wValue, pFetchPos);
}

VOID ReceiveByDma(PBOARD pB, SSX_DSP& d, ULONG n)
{
    const ULONG w = d.wRxMsu_DspWrite_Data;
    if (w >= kDmaRingWords)
    {
        DbgPrint("$16E1 @ISR_HDCSS7LinkHandler fatal error: wRxMsu_DspWrite_Data %d > HDC_RES_RXMSU_SPC %d",
                 int(w), int(kDmaRingWords));
        return;
    }
    const ULONG r = d.wRxRdPntr < kDmaRingWords ? d.wRxRdPntr : w;
    if (w == r || pB->pDevExt->DmaChannel[1].bInProgress || n >= pB->ucMaxPcm)
        return;
    PPCM pPcm = &pB->pPcm[n];
    QueueRingDma(pB, d, pPcm, 4, pPcm->RecDmaMem, kDmaRxRing, r, w, DMA_SGL_LOCAL_TO_PCI, DMA_KIND_RECORD,
                 USHORT(r), &d.wRxRdPntr);
    d.wRxRdPntr = USHORT(w);
}

// Copies queued MSUs into the host copy of the transmit ring and queues the
// words copied for the DSP; the DSP learns the new write pointer when the
// transfer completes.
VOID TransmitByDma(PBOARD pB, const SSX_DSP& d, PPCM pPcm)
{
    SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
    const ULONG r = link.wTxMsu_DspRead_Data;
    if (r >= kDmaRingWords || pB->pDevExt->DmaChannel[0].bInProgress || link.pSendMsu == nullptr)
        return;
    const PLX_PHYSICAL_MEM& mem = pPcm->PlayDmaMem;
    PUCHAR pRing = pPcm->pPlayDmaBuf;
    const ULONG from = link.wTxWrPntr < kDmaRingWords ? link.wTxWrPntr : 0;
    const ULONG freeWords = from < r ? r - from : kDmaRingWords - from + r;
    if (freeWords <= 1 || pRing == nullptr || mem.Size < 2 * kDmaRingWords)
        return;
    ULONG room = freeWords - 1;
    ULONG w = from;
    ULONG count = 0;
    for (PFIFO_ITEM pItem = FIFO_PeekMsg(link.pSendMsu); pItem != nullptr;
         pItem = FIFO_PeekMsg(link.pSendMsu))
    {
        const ULONG len = pItem->Head.wLen;
        const ULONG nWords = (len + 1) / 2;
        if (nWords > kDmaRingWords - 1)
        {
            DbgPrint("ss7 MSU of %u bytes never fits the transmit ring, dropped\n", len);
            FIFO_RemoveMsg(link.pSendMsu);
            continue;
        }
        if (nWords > room)
            break;
        const ULONG at = 2 * w;
        const ULONG first = at + len <= 2 * kDmaRingWords ? len : 2 * kDmaRingWords - at;
        RtlCopyMemory(pRing + at, pItem->Msg.ucData, first);
        RtlCopyMemory(pRing, pItem->Msg.ucData + first, len - first);
        if (len & 1)
            pRing[(at + len) % (2 * kDmaRingWords)] = 0;
        w = (w + nWords) % kDmaRingWords;
        room -= nWords;
        FIFO_RemoveMsg(link.pSendMsu);
        ++count;
    }
    if (count == 0)
        return;
    link.wSentMsuCount = USHORT(link.wSentMsuCount + count);
    QueueRingDma(pB, d, pPcm, 3, mem, kDmaTxRing, from, w, 0, 0, 0, nullptr);
    link.wTxWrPntr = USHORT(w);
}

// Each slot's transmit ring from its queue, the sent count to the library,
// then the receive-stop words.
VOID FeedAndStop(PBOARD pB, SSX_DSP& d, BOOLEAN bDma)
{
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        PPCM pPcm = QualifyingPcm(pB, d, s);
        if (pPcm == nullptr)
            continue;
        SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
        if (bDma)
            TransmitByDma(pB, d, pPcm);
        else if (!SigFeedTxRing(pB, d, link))
            continue;
        if (link.wSentMsuCount == 0)
            continue;
        const UCHAR sent = UCHAR(link.wSentMsuCount);
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7SentMsu, 1, &sent))
            link.wSentMsuCount = 0;
    }
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        PPCM pPcm = QualifyingPcm(pB, d, s);
        if (pPcm != nullptr)
            SigRxStop(pB, d, pPcm->Ss7Link[0]);
    }
}

VOID ServeDmaDescriptor(PBOARD pB, SSX_DSP& d, ULONG n)
{
    USHORT status[SIG_STATUS_WORDS];
    if (!SigReadStatus(pB, d, status))
        return;
    ReportDmaStatus(pB, d, status);
    ReceiveByDma(pB, d, n);
    FeedAndStop(pB, d, TRUE);
}

} // namespace

VOID ISR_HDCSS7LinkHandler(PBOARD pB)
{
    for (ULONG n = 0; n < SsxDescriptorCount(pB); ++n)
    {
        SSX_DSP& d = pB->pSsxDsp[n];
        if (d.dwResType != kSs7)
            continue;
        if (pB->dwWorkMode == 2)
            ServeDmaDescriptor(pB, d, n);
        else
            ServeDescriptor(pB, d);
    }
}
