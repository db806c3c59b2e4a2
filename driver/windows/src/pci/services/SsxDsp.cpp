// The signalling-resource DSP descriptors and the links' DSP addresses.
#include "services/SsxDsp.h"

#include "core/BoardCodes.h"

namespace
{

constexpr ULONG kSs7 = 7;
// The parameter block and the receive-stop word after it.
constexpr ULONG kParaClearWords = 8;

} // namespace

ULONG SsxDescriptorCount(PBOARD pB)
{
    return pB->ucResDspNum < SSX_DSP_COUNT ? pB->ucResDspNum : SSX_DSP_COUNT;
}

// The span of slot s of a descriptor, when the board has it.
PPCM SsxSlotPcm(PBOARD pB, const SSX_DSP& d, ULONG s)
{
    const ULONG p = d.ucPcmList[s];
    return p < pB->ucMaxPcm && pB->pPcm != nullptr ? &pB->pPcm[p] : nullptr;
}

ULONG SsxSlotCount(const SSX_DSP& d)
{
    return d.ucSsxNum < 4 ? d.ucSsxNum : 4;
}

// A span that runs its SS7 link on a signalling-resource DSP.
BOOLEAN SsxRunsSs7(PPCM pPcm)
{
    return pPcm->ucSsx == kSs7 && pPcm->nTs16AsCircuit == 0;
}

// The link record of slot s of a descriptor, or null: in work mode 4 the
// record of the slot's link, else the single link of an SS7 span.
SS7_LINK_CTRL* SsxSlotLink(PBOARD pB, const SSX_DSP& d, ULONG s)
{
    PPCM pPcm = SsxSlotPcm(pB, d, s);
    if (pPcm == nullptr)
        return nullptr;
    if (pB->dwWorkMode == 4)
    {
        const ULONG k = d.ucTsList[s];
        return k < PCM_LINK_RECORDS - 1 ? &pPcm->Ss7Link[1 + k] : nullptr;
    }
    return SsxRunsSs7(pPcm) ? &pPcm->Ss7Link[0] : nullptr;
}

namespace
{

VOID SetRings(SSX_DSP& d, USHORT wCho, USHORT wStatus, USHORT wRx, USHORT wChoRing)
{
    d.wChoRdPntrAddr = wCho;
    d.wStatusAddr = wStatus;
    d.wRxRingAddr = wRx;
    d.wChoRingAddr = wChoRing;
    d.wChoRdPntr = 0;
    d.wRxRdPntr = 0;
    d.wRxMsu_DspWrite_Data = 0;
    d.wChgMsu_DspWrite_Data = 0;
}

VOID SetLink(SS7_LINK_CTRL& link, USHORT wTxWr, USHORT wPara, USHORT wRxStop, USHORT wTxRing)
{
    link.wTxWrPntrAddr = wTxWr;
    link.wParaAddr = wPara;
    link.wRxStopAddr = wRxStop;
    link.wTxRingAddr = wTxRing;
    link.wTxWrPntr = 0;
    link.wRxStop = 0;
    link.wTxMsu_DspRead_Data = 0;
}

VOID SetSlotLink(SS7_LINK_CTRL& link, ULONG s)
{
    SetLink(link, USHORT(SSX_TX_WRPNTR_ADDR(s)), USHORT(SSX_LINK_PARA_ADDR(s)), USHORT(SSX_RX_STOP_ADDR(s)),
            USHORT(SSX_TX_RING_ADDR(s)));
}

VOID SetLinks31(PBOARD pB, SSX_DSP& d, ULONG n)
{
    d.ucResDspSel = UCHAR(n);
    SetRings(d, SSX_CHO_RDPNTR_ADDR, SSX_STATUS_ADDR, SSX_RX_RING_ADDR, SSX_CHO_RING_ADDR);
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        SS7_LINK_CTRL* pLink = SsxSlotLink(pB, d, s);
        if (pLink != nullptr)
            SetSlotLink(*pLink, s);
    }
}

VOID SetResDspSel(PBOARD pB, SSX_DSP& d, ULONG n)
{
    const ULONG wm = pB->dwWorkMode;
    switch (BoardCodeRow(pB->wBoardMode)->ucSsxSel)
    {
    case SSX_SEL_16E1:
        d.ucResDspSel = UCHAR(n + 16);
        break;
    case SSX_SEL_TRUNK:
        if (wm == 1)
            d.ucResDspSel = 0;
        else if (wm == 2)
            d.ucResDspSel = UCHAR(n + 8 + pB->dwFirstVoxDsp);
        else
            d.ucResDspSel = UCHAR(n);
        DbgPrint("InitSsxDspPara:----ucResDspNum=%d,ucResDspSel=%d----", int(pB->ucResDspNum),
                 int(d.ucResDspSel));
        break;
    case SSX_SEL_PAIRS:
        d.ucResDspSel = UCHAR(n + 8 * (n / 2) + 8);
        break;
    default:
        break;
    }
    DbgPrint("[%u] pSsxDsp->ucResDspSel=%d\n", n, int(d.ucResDspSel));
}

// Work mode 2: descriptor n carries the single link of span n.
VOID SetDmaLink(PBOARD pB, SSX_DSP& d, ULONG n)
{
    SetRings(d, SSX_DMA_CHO_RDPNTR_ADDR, SSX_DMA_STATUS_ADDR, SSX_DMA_RX_RING_ADDR, SSX_DMA_RX_RING_ADDR);
    // Only a span the board has, and only for a descriptor that carries it.
    if (n >= pB->ucMaxPcm || pB->pPcm == nullptr || d.dwResType != kSs7)
        return;
    SetLink(pB->pPcm[n].Ss7Link[0], SSX_DMA_TX_WRPNTR_ADDR, SSX_DMA_LINK_PARA_ADDR, SSX_DMA_RX_STOP_ADDR,
            SSX_DMA_TX_RING_ADDR);
}

// The other work modes: each SS7 span on the descriptor takes the slot of
// its link index.
VOID SetSpanLinks(PBOARD pB, SSX_DSP& d, ULONG n)
{
    SetRings(d, SSX_CHO_RDPNTR_ADDR, SSX_STATUS_ADDR, SSX_RX_RING_ADDR, SSX_CHO_RING_ADDR);
    if (d.dwResType != kSs7)
        return;
    for (ULONG s = 0; s < SsxSlotCount(d); ++s)
    {
        PPCM pPcm = SsxSlotPcm(pB, d, s);
        if (pPcm == nullptr || !SsxRunsSs7(pPcm))
            continue;
        const ULONG t = pPcm->ucDspSelTs & 3;
        SetSlotLink(pPcm->Ss7Link[0], t);
        DbgPrint("ssssss87----uc=%d,ssdsp=%d(%d),ts=%d,addr=%x", int(pPcm->ucPcmId), int(n),
                 int(d.ucResDspSel), int(t), ULONG(pPcm->Ss7Link[0].wParaAddr));
    }
}

} // namespace

VOID InitSsxDspPara(PBOARD pB)
{
    for (ULONG n = 0; n < SsxDescriptorCount(pB); ++n)
    {
        SSX_DSP& d = pB->pSsxDsp[n];
        d.pDspWin = &pB->DspWin;
        if (pB->dwWorkMode == 4)
        {
            if (d.dwResType == kSs7)
                SetLinks31(pB, d, n);
            continue;
        }
        SetResDspSel(pB, d, n);
        if (pB->dwWorkMode == 2)
            SetDmaLink(pB, d, n);
        else
            SetSpanLinks(pB, d, n);
    }
}

ULONG InitSsxLinkPara(PBOARD pB)
{
    if (pB->dwWorkMode == 1 || pB->dwWorkMode == 3)
        return 1;
    PFN_DSP_MEM pWrite = pB->ops.WriteDsp32;
    if (pWrite == nullptr)
        return 0;
    ULONG ok = 1;
    for (ULONG n = 0; n < SsxDescriptorCount(pB); ++n)
    {
        const SSX_DSP& d = pB->pSsxDsp[n];
        if (d.dwResType != kSs7)
            continue;
        for (ULONG s = 0; s < SsxSlotCount(d); ++s)
        {
            const SS7_LINK_CTRL* pLink = SsxSlotLink(pB, d, s);
            if (pLink == nullptr)
                continue;
            USHORT zero[kParaClearWords] = {};
            if (!pWrite(pB->pDevExt, d.pDspWin, d.ucResDspSel, d.wChoRdPntrAddr, zero, 1) ||
                !pWrite(pB->pDevExt, d.pDspWin, d.ucResDspSel, pLink->wParaAddr, zero, kParaClearWords))
                ok = 0;
        }
    }
    return ok;
}
