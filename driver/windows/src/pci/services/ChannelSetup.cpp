// The set-up halves of the channel services: tone send, SS1 and its
// monitoring direction, E&M, barge-in and user tone.
#include "services/ChannelSetup.h"

namespace
{

constexpr UCHAR kSs1IdleCas = 0x88;

// The channel sharing a signalling byte with channel n: half a group away,
// within its group; none when the board has no such channel.
USHORT PartnerOf(PBOARD pB, PCHANNEL pCh, ULONG group)
{
    const ULONG n = pCh->wChNo;
    const ULONG half = group / 2;
    const ULONG partner = (n % group) < half ? n + half : n - half;
    if (pB == nullptr || partner >= pB->wMaxBCh)
        return CH_NO_PARTNER;
    return USHORT(partner);
}

} // namespace

VOID InitToneSend(PCHANNEL pCh)
{
    pCh->ToneSend.wToneSendPara = 35190;
}

VOID InitSs1Channel(PBOARD pB, PCHANNEL pCh)
{
    pCh->Ss1.ucRxCas = kSs1IdleCas;
    pCh->Ss1.ucCasReported = kSs1IdleCas;
    pCh->Ss1.dwCasChgTick = 0;
    pCh->Ss1.wPartnerCh = PartnerOf(pB, pCh, pB->nCardType == 1 ? 24 : 30);
}

VOID InitEmChannel(PCHANNEL pCh)
{
    pCh->wCasPartnerCh = PartnerOf(pCh->pBoard, pCh, 30);
    pCh->ucEmTxCas = 3;
    pCh->ucEmLastRxCas = 255;
    pCh->dwEmDebounceTick = 0;
}

VOID InitSs1SpyChannel(PCHANNEL pCh)
{
    pCh->Ss1.ucSpyRxCas = kSs1IdleCas;
    pCh->Ss1.ucSpyCasReported = kSs1IdleCas;
    pCh->Ss1.dwSpyCasChgTick = 0;
    pCh->Ss1.wSpyPartnerCh = PartnerOf(pCh->pBoard, pCh, 30);
}

VOID InitBIHandler(PCHANNEL pCh)
{
    BI_CTRL& b = pCh->BiCtrl;
    b.wHits = 0;
    b.bIsBargeIn = 0;
    b.bHit = 0;
    b.bFloorSet = 0;
    b.dwQuietTicks = 0;
    b.dwLoudTicks = 0;
}

VOID InitUserTone(PCHANNEL pCh)
{
    pCh->bTaParaB = 0;
}
