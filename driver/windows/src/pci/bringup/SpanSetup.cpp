// Span set-up: numbering, channel placement, board pointers and framer
// ports, DSP assignment, link handlers, DMA buffers and the clock reference.
#include "bringup/SpanSetup.h"

#include "core/LastError.h"
#include "hw/ChDspAddr.h"

namespace
{

constexpr USHORT kNoCh = 0xFFFF;
constexpr ULONG kNoTs = 32;

// The E1 timeslots of the 24 channels of a T1 span.
constexpr UCHAR kT1Ts[24] = {1,  2,  3,  5,  6,  7,  9,  10, 11, 13, 14, 15,
                             17, 18, 19, 21, 22, 23, 25, 26, 27, 29, 30, 31};

ULONG Fail(PBOARD pB, PCWSTR pszText)
{
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}

// Puts channel *pc on timeslot ts of span j, when the board has it.
VOID PlaceTs(PBOARD pB, ULONG j, ULONG ts, PULONG pc)
{
    PPCM pPcm = &pB->pPcm[j];
    if (*pc >= pB->wMaxBCh)
        return;
    PCHANNEL pCh = &pB->pBCh[*pc];
    pCh->ucPcmIdx = UCHAR(j);
    pCh->ucTs = UCHAR(ts);
    pPcm->wTsToCh[ts] = USHORT(*pc);
    ++*pc;
}

VOID SetPointers(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    pPcm->pBoard = pB;
    pPcm->pHpiReg = &pB->pHpiReg;
    pPcm->pQ_SysToDll = pB->pQ_SysToDll;
    pPcm->pdwSs7Module = &pB->bSs7Daughter;
    pPcm->pdwWorkMode = &pB->dwWorkMode;
    pPcm->pDspWin = &pB->DspWin;
    pPcm->pDevExt = pB->pDevExt;
}

VOID SetFramerPorts(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    const ULONG dev = pB->pDevExt->Device.DeviceId;
    const BOOLEAN bSmall = BoardWindowSmall(pB) && !BoardCodeHas(dev, BOARD_F_DEV_FRAMER_STD);
    const PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pPcm->pFramerAddrReg = base + (bSmall ? 2 : 16);
    if (j == 1 && !bSmall)
        pPcm->pFramerDataReg = base + 8;
    else
        pPcm->pFramerDataReg = base + 16 + (BoardCodeHas(dev, BOARD_F_DEV_SIG_BLOCK0) ? 2 * j : j);
}

VOID SetStatusWords(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    pPcm->wStsBlockAddr = pB->DspLayout.wVoxMailboxBase;
    pPcm->wStsRingAddr = pB->DspLayout.wStatusRingBase;
    pPcm->wStsRdIdx = 0;
    pPcm->wDmaRdPos = 0;
    pPcm->wHdlcDmaPos = 0;
    pPcm->dwHdlcDmaCount = 0;
    pPcm->dwPlayTsMask = 0;
    pPcm->dwRecTsMask = 0;
    pPcm->wTickDma[0] = 0;
}

VOID SetIdentity(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    pPcm->pBoard = pB;
    pPcm->ucPcmId = UCHAR(j);
    pPcm->wLineStatus = 0xFFFF;
    pPcm->wResyncCount = 0;
    pPcm->wDspBlockId = USHORT(j & 1);
    pPcm->wTickDma[2] = 0;
}

BOOLEAN LinksMade(PBOARD pB)
{
    const ULONG wm = pB->dwWorkMode;
    switch (SpanSetupPath(pB))
    {
    case SPAN_PATH_WIDE:
        return wm == 0;
    case SPAN_PATH_32E:
        return wm == 0 || wm == 7;
    case SPAN_PATH_MODULE:
        return FALSE;
    default:
        return SpanAssignOf(pB) != SPAN_ASSIGN_SPAN_MAP || wm == 0 || wm == 2 || wm == 7;
    }
}

ULONG InitLinks(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    if (pPcm->ucSsx == 7 && !InitSS7LinkHandler(pPcm))
        return Fail(pB, PCM_ERR_SS7_LINK);
    if (pPcm->ucSsx == 0 || pPcm->ucSsx == 2)
    {
        pPcm->IsdnLink.wLapdAddr = PcmLapdWord(pB, j);
        if (!InitISDNLinkHandler(pPcm))
            return Fail(pB, PCM_ERR_ISDN_LINK);
    }
    return 1;
}

ULONG AllocDma(PBOARD pB, ULONG size, PLX_PHYSICAL_MEM* pMem, PUCHAR* ppBuf)
{
    if (size == 0)
        return 1;
    pMem->Size = size;
    pMem->bCacheable = FALSE;
    if (!PlxPciPhysicalMemoryAllocate(&pB->pDevExt->Kit, pMem, FALSE))
    {
        pMem->Size = 0;
        DbgPrint("pcm dma buffer of %u bytes not allocated\n", size);
        return Fail(pB, PCM_ERR_DMA);
    }
    *ppBuf = static_cast<PUCHAR>(pMem->pKernelVa);
    return 1;
}

VOID FreeDma(PBOARD pB, PLX_PHYSICAL_MEM* pMem, PUCHAR* ppBuf)
{
    if (*ppBuf == nullptr)
        return;
    PlxPciPhysicalMemoryFree(&pB->pDevExt->Kit, pMem);
    pMem->pKernelVa = nullptr;
    pMem->Size = 0;
    *ppBuf = nullptr;
}

ULONG AllocSpanDma(PBOARD pB, ULONG j)
{
    PPCM pPcm = &pB->pPcm[j];
    SPAN_DMA_SIZES s;
    SpanDmaSizes(pB, j, &s);
    if (s.dwHdlc)
    {
        pPcm->wHdlcCtrlRdAddr = DSP5502_HDLC_CTRL_RD;
        pPcm->wHdlcCtrlWrAddr = DSP5502_HDLC_CTRL_WR;
    }
    return AllocDma(pB, s.dwHdlc, &pPcm->HdlcDmaMem, &pPcm->pHdlcDmaBuf) &&
           AllocDma(pB, s.dwPlay, &pPcm->PlayDmaMem, &pPcm->pPlayDmaBuf) &&
           AllocDma(pB, s.dwRec, &pPcm->RecDmaMem, &pPcm->pRecDmaBuf) &&
           AllocDma(pB, s.dwIp1, &pPcm->IpDmaMem1, &pPcm->pIpDmaBuf1) &&
           AllocDma(pB, s.dwIp2, &pPcm->IpDmaMem2, &pPcm->pIpDmaBuf2);
}

BOOLEAN FreeToClock(PPCM pPcm)
{
    return (pPcm->dwLineFlags & 3) == 0;
}

VOID ChooseClock(PBOARD pB)
{
    const ULONG rule = BoardCodeRow(pB->wBoardMode)->ucSpanClk;
    if (rule == SPAN_CLK_NONE)
        return;
    pB->ucLref = 15;
    if (rule == SPAN_CLK_FIXED)
        return;
    if (rule == SPAN_CLK_GROUPS)
    {
        for (ULONG g = 0; g < pB->ucMaxPcm / 4U; ++g)
        {
            UCHAR k = 1;
            for (ULONG i = 0; i < 4; ++i)
                if (FreeToClock(&pB->pPcm[4 * g + i]))
                {
                    k = UCHAR(i + 1);
                    pB->ucLref = UCHAR(g + 8);
                    break;
                }
            for (ULONG i = 0; i < 4; ++i)
                pB->pPcm[4 * g + i].ucChipClkRef = k;
        }
        return;
    }
    pB->ucClkRefSpan = 0;
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        if (FreeToClock(&pB->pPcm[j]))
        {
            pB->ucClkRefSpan = rule == SPAN_CLK_FIRST_MAPPED ? UCHAR(pB->wPcm2Span[j & 7]) : UCHAR(j);
            pB->ucLref = j < 8 ? 0 : 1;
            return;
        }
}

VOID PairIpSpans(PBOARD pB)
{
    if (!pB->ucIpEnable)
        return;
    for (UCHAR dsp = 2; dsp <= 3; ++dsp)
    {
        PPCM pFirst = nullptr;
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        {
            PPCM pPcm = &pB->pPcm[j];
            if (pPcm->ucSsx != 8 || pPcm->ucIpDspSel != dsp)
                continue;
            if (pFirst == nullptr)
                pFirst = pPcm;
            else
            {
                pFirst->pIpPairPcm = pPcm;
                pPcm->pIpPairPcm = pFirst;
                break;
            }
        }
    }
}

ULONG InitBPcmLinks31(PBOARD pB)
{
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
    {
        SetIdentity(pB, j);
        for (USHORT& e : pB->pPcm[j].wTsToCh)
            e = kNoCh;
        SetPointers(pB, j);
        SetFramerPorts(pB, j);
    }
    if (!PcmAssignLinks31(pB))
        return 0;
    // The tick runs the span voice pass in this mode too, and it moves data
    // by DMA into the span's buffers: they are allocated as in the others.
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
    {
        SetStatusWords(pB, j);
        if (!InitSS7_31LinkHandler(&pB->pPcm[j]))
            return Fail(pB, PCM_ERR_SS7_31_LINK);
        if (!AllocSpanDma(pB, j))
            return 0;
    }
    return 1;
}

} // namespace

VOID PcmPlaceChannels(PBOARD pB)
{
    const ULONG path = SpanSetupPath(pB);
    const BOOLEAN bOnePerSpan =
        path == SPAN_PATH_GENERAL && (SpanAssignOf(pB) == SPAN_ASSIGN_SPAN_MAP || pB->dwWorkMode == 3);
    ULONG c = 0;
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
    {
        PPCM pPcm = &pB->pPcm[j];
        for (USHORT& e : pPcm->wTsToCh)
            e = kNoCh;
        if (bOnePerSpan)
        {
            if (c < pB->wMaxBCh)
                pB->pBCh[c++].ucPcmIdx = UCHAR(j);
            continue;
        }
        if (pB->nCardType == 0)
        {
            const ULONG last = (path == SPAN_PATH_MODULE && j == 0) ? 8 : 31;
            for (ULONG ts = 1; ts <= last; ++ts)
                if (ts != pPcm->nSs7SignalingTS)
                    PlaceTs(pB, j, ts, &c);
            continue;
        }
        if (path != SPAN_PATH_GENERAL)
            continue;
        const ULONG n = pPcm->nSs7SignalingTS;
        pPcm->nSs7SignalingTS = (n == 0 || n > 24) ? kNoTs : kT1Ts[n - 1];
        for (ULONG i = 0; i < 24; ++i)
        {
            if (kT1Ts[i] == pPcm->nSs7SignalingTS)
                continue;
            DbgPrint("<ch=%u> %d <===>%u %u\n", c, int(i), j, ULONG(kT1Ts[i]));
            PlaceTs(pB, j, kT1Ts[i], &c);
        }
    }
}

VOID SpanDmaSizes(PBOARD pB, ULONG j, SPAN_DMA_SIZES* pSizes)
{
    *pSizes = SPAN_DMA_SIZES{};
    const ULONG wm = pB->dwWorkMode;
    switch (BoardCodeRow(pB->wBoardMode)->ucSpanDma)
    {
    case SPAN_DMA_TRUNK:
    case SPAN_DMA_32E:
        if (wm == 1)
            *pSizes = {8192, 7200, 6144, 0, 0};
        else if (wm == 2)
            *pSizes = BoardCodeRow(pB->wBoardMode)->ucSpanDma == SPAN_DMA_TRUNK
                          ? SPAN_DMA_SIZES{0, 6144, 6144, 0, 0}
                          : SPAN_DMA_SIZES{0, 7200, 4216, 0, 0};
        else if (wm == 3)
            *pSizes = {16384, 0, 0, 0, 0};
        else
        {
            *pSizes = {0, 7200, 4216, 0, 0};
            if (BoardCodeRow(pB->wBoardMode)->ucSpanDma == SPAN_DMA_TRUNK && pB->pPcm[j].ucSsx == 8)
            {
                pSizes->dwIp1 = 16384;
                pSizes->dwIp2 = 11264;
            }
        }
        return;
    case SPAN_DMA_PAIRS:
        if (wm == 1)
            *pSizes = {8192, 7200, 3072, 0, 0};
        else if (wm == 3)
            *pSizes = {16384, 0, 0, 0, 0};
        return;
    case SPAN_DMA_HDLC:
        *pSizes = {16384, 0, 0, 0, 0};
        return;
    case SPAN_DMA_MODULE:
        *pSizes = {0, 7200, 4216, 0, 0};
        return;
    default:
        return;
    }
}

ULONG InitBPcm(PBOARD pB)
{
    if (pB->ucMaxPcm == 0 || pB->pPcm == nullptr)
        return 1;
    SsxDspReset(pB);
    if (pB->dwWorkMode == 4)
    {
        if (!InitBPcmLinks31(pB))
            return 0;
    }
    else
    {
        const ULONG path = SpanSetupPath(pB);
        const BOOLEAN bLinks = LinksMade(pB);
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            SetIdentity(pB, j);
        PcmPlaceChannels(pB);
        UCHAR nIp = 0;
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        {
            SetPointers(pB, j);
            if (path == SPAN_PATH_GENERAL)
                SetFramerPorts(pB, j);
            if (!PcmAssignDsp(pB, j, &nIp))
                return 0;
            SetStatusWords(pB, j);
            if (bLinks && !InitLinks(pB, j))
                return 0;
            if (!AllocSpanDma(pB, j))
                return 0;
        }
    }
    ChooseClock(pB);
    PairIpSpans(pB);
    return 1;
}

ULONG FreeBPcm(PBOARD pB)
{
    for (ULONG j = 0; pB->pPcm != nullptr && j < pB->ucMaxPcm; ++j)
    {
        PPCM pPcm = &pB->pPcm[j];
        if (pB->dwWorkMode == 4)
            FreeSS7_31LinkHandler(pPcm);
        else if (pPcm->ucSsx == 7)
            FreeSS7LinkHandler(pPcm);
        else if (pPcm->ucSsx == 0 || pPcm->ucSsx == 2)
            FreeISDNLinkHandler(pPcm);
    }
    return 1;
}

VOID FreePcmDmaBuf(PBOARD pB)
{
    for (ULONG j = 0; pB->pPcm != nullptr && j < pB->ucMaxPcm; ++j)
    {
        PPCM pPcm = &pB->pPcm[j];
        FreeDma(pB, &pPcm->HdlcDmaMem, &pPcm->pHdlcDmaBuf);
        FreeDma(pB, &pPcm->PlayDmaMem, &pPcm->pPlayDmaBuf);
        FreeDma(pB, &pPcm->RecDmaMem, &pPcm->pRecDmaBuf);
        FreeDma(pB, &pPcm->IpDmaMem1, &pPcm->pIpDmaBuf1);
        FreeDma(pB, &pPcm->IpDmaMem2, &pPcm->pIpDmaBuf2);
    }
}
