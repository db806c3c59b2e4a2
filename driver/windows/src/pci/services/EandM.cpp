// E&M signalling.
#include "services/EandM.h"

#include "core/Message.h"
#include "hw/Mt9075.h"

namespace
{

constexpr UCHAR kTypeEm = 13;
constexpr UCHAR kRxCasPage = 6;
constexpr ULONG kPartnerStep = 15;

PCHANNEL ChannelOf(PBOARD pB, ULONG ch)
{
    return ch < pB->wMaxBCh ? &pB->pBCh[ch] : nullptr;
}

// A span whose framer ports are set.
BOOLEAN HasFramer(PPCM pPcm)
{
    return pPcm->pFramerAddrReg != nullptr && pPcm->pFramerDataReg != nullptr;
}

} // namespace

VOID DllCmd_EmSendCas(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const UCHAR cas = pCmd->pMsg[0];
    if (pCh->ucPcmIdx >= pB->ucMaxPcm || !HasFramer(&pB->pPcm[pCh->ucPcmIdx]))
    {
        DbgPrint("EM-ch%d no framer for SendCAS\n", pCh->wChNo);
        return;
    }
    io_Write9075CasPair(&pB->pPcm[pCh->ucPcmIdx], pCh, ChannelOf(pB, pCh->wCasPartnerCh), cas);
    DbgPrint("EM-ch%d IN SYS SendCAS=0x%x", pCh->wChNo, cas);
}

VOID ISR_EmPollCas(PBOARD pB, PPCM pPcm)
{
    if (!HasFramer(pPcm))
        return;
    for (UCHAR t = 1; t <= 15; ++t)
    {
        const ULONG c = pPcm->wTsToCh[t];
        const UCHAR v = io_Read9075(pPcm, kRxCasPage, UCHAR(t | 16));
        if (PCHANNEL pCh = ChannelOf(pB, c))
            ISR_EmRcvCas(pCh, UCHAR(v >> 4));
        if (PCHANNEL pCh = ChannelOf(pB, c + kPartnerStep))
            ISR_EmRcvCas(pCh, UCHAR(v & 15));
    }
}

VOID ISR_EmRcvCas(PCHANNEL pCh, UCHAR ucCas)
{
    const ULONG now = pCh->pBoard->dwIntCount;
    if (ucCas != pCh->ucEmLastRxCas)
    {
        pCh->dwEmDebounceTick = now;
        pCh->ucEmLastRxCas = ucCas;
    }
    if (now - pCh->dwEmDebounceTick != pCh->dwEmDebounceTicks)
        return;
    if (pCh->ucChType == kTypeEm)
    {
        (void)ISR_SendChMsgToDll(pCh, SYS_EM_CAS, 1, &ucCas);
        DbgPrint("EM-ch%d IN SYS RcvCAS=0x%x", pCh->wChNo, ucCas);
    }
    pCh->ucRxLineBits = UCHAR(ucCas & 12);
}
