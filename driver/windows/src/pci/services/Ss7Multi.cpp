// The multi-link SS7 pass of work mode 4: every slot of an SS7 descriptor is
// link k of its span (record 1 + k), with its status, received MSUs,
// transmit ring and receive-stop word; the messages name the link.
#include "core/Message.h"
#include "services/ChannelServices.h"
#include "services/SigDsp.h"
#include "services/SsxDsp.h"

namespace
{

constexpr ULONG kSs7 = 7;

// The link number of a slot and its span, or null when the slot names a
// span or link the board does not have.
PPCM SlotSpan(PBOARD pB, const SSX_DSP& d, ULONG s, UCHAR* pucLink)
{
    if (SsxSlotLink(pB, d, s) == nullptr)
        return nullptr;
    *pucLink = d.ucTsList[s];
    return SsxSlotPcm(pB, d, s);
}

// Every value but CFSN is compared; all seven are stored.
BOOLEAN StatusChanged(const USHORT* pNew, const USHORT* pOld)
{
    for (ULONG i = 0; i < SS7_MTP2_STATUS_WORDS; ++i)
        if (i != MTP2_CFSN && pNew[i] != pOld[i])
            return TRUE;
    return FALSE;
}

VOID ReportStatus(PBOARD pB, SSX_DSP& d, const USHORT* pStatus)
{
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        UCHAR k = 0;
        PPCM pPcm = SlotSpan(pB, d, s, &k);
        if (pPcm == nullptr)
            continue;
        SIG_SLOT_STATUS st;
        SigDecodeEntry(pStatus + 2 + SIG_ENTRY_WORDS * s, &st);
        SS7_LINK_CTRL& link = pPcm->Ss7Link[1 + k];
        link.wTxMsu_DspRead_Data = st.wTxRd;
        if (!StatusChanged(st.wMtp2, link.wMtp2Status))
            continue;
        DbgPrint("PcmId=%d  LinkId=%d \n", int(pPcm->ucPcmId), int(k));
        DbgPrint("ss7dsp---pSsxDsp->ucResDspSel=%d", int(d.ucResDspSel));
        SigPrintStatus(pPcm->ucPcmId, st.wMtp2, link.wMtp2Status, FALSE);
        RtlCopyMemory(link.wMtp2Status, st.wMtp2, sizeof(st.wMtp2));
        ISR_SendPcmDspMsgToDll(pPcm, k, SYS_SS7LinkRcvMtp2Status, sizeof(st.wMtp2), st.wMtp2);
    }
}

VOID OnRxRecord(PBOARD pB, SSX_DSP& d, ULONG slot, const USHORT* pMsg, ULONG nBytes)
{
    UCHAR k = 0;
    PPCM pPcm = SlotSpan(pB, d, slot, &k);
    if (pPcm == nullptr)
    {
        DbgPrint("ss7dsp%d: MSU for slot %u of no link, dropped\n", int(d.ucResDspSel), slot);
        return;
    }
    if (ISR_SendPcmDspMsgToDll(pPcm, k, SYS_SS7LinkRcvMsu, USHORT(nBytes), pMsg))
        pPcm->Ss7Link[1 + k].wRcvMsuCredit--;
    else
        DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n", ULONG(pPcm->ucPcmId));
}

constexpr SIG_RING kRxRing{
    0, HDC_RES_RXMSU_SPC,
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu ucSs7LinkNo %d >= pSsxDsp->ucSs7Link %d",
    "$16E1 @ISR_HDCSS7LinkHandler fatal error: RxMsu wMsuLen %d > 274",
    "$16E1 @ISR_SS7_31_LinkHandler fatal error: wRxMsu_DspWrite_Data %d > HDC_RES_RXMSU_SPC %d"};

VOID ServeDescriptor(PBOARD pB, SSX_DSP& d)
{
    USHORT status[SIG_STATUS_WORDS];
    if (!SigReadStatus(pB, d, status))
        return;
    ReportStatus(pB, d, status);
    SIG_RING ring = kRxRing;
    ring.wRingAddr = d.wRxRingAddr;
    SigTakeRecords(pB, d, ring, &d.wRxRdPntr, d.wRxMsu_DspWrite_Data, OnRxRecord, nullptr);
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        UCHAR k = 0;
        PPCM pPcm = SlotSpan(pB, d, s, &k);
        if (pPcm == nullptr)
            continue;
        SS7_LINK_CTRL& link = pPcm->Ss7Link[1 + k];
        if (!SigFeedTxRing(pB, d, link) || link.wSentMsuCount == 0)
            continue;
        const UCHAR sent = UCHAR(link.wSentMsuCount);
        if (ISR_SendPcmDspMsgToDll(pPcm, k, SYS_SS7LinkSentMsu, 1, &sent))
            link.wSentMsuCount = 0;
    }
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        UCHAR k = 0;
        PPCM pPcm = SlotSpan(pB, d, s, &k);
        if (pPcm != nullptr)
            SigRxStop(pB, d, pPcm->Ss7Link[1 + k]);
    }
}

} // namespace

VOID ISR_SS7_31_LinkHandler(PBOARD pB)
{
    for (ULONG n = 0; n < SsxDescriptorCount(pB); ++n)
    {
        SSX_DSP& d = pB->pSsxDsp[n];
        if (d.ucSsxNum != 0 && d.dwResType == kSs7)
            ServeDescriptor(pB, d);
    }
}
