// The set-up and release halves of the span link handlers: the send queue of
// each SS7 link ("SendMsu") and of the LAPD link ("SendIFrm").
#include "bringup/SpanSetup.h"

namespace
{

constexpr ULONG kSendMsuBytes = 87680;
constexpr ULONG kSendIFrmBytes = 6240;

ULONG CreateSendMsu(SS7_LINK_CTRL& link)
{
    link.pTxQ = FIFO_Create(u"SendMsu", kSendMsuBytes);
    return link.pTxQ != nullptr;
}

VOID FreeQueue(PFIFO_CTRL& pQ)
{
    FIFO_Free(pQ);
    pQ = nullptr;
}

} // namespace

ULONG InitSS7LinkHandler(PPCM pPcm)
{
    return CreateSendMsu(pPcm->Ss7Link[0]);
}

ULONG InitSS7_31LinkHandler(PPCM pPcm)
{
    for (ULONG t = 0; t < 32; ++t)
        if (pPcm->Ss7Link[1 + t].wEnabled && !CreateSendMsu(pPcm->Ss7Link[1 + t]))
            return 0;
    return 1;
}

ULONG InitISDNLinkHandler(PPCM pPcm)
{
    pPcm->IsdnLink.pTxQ = FIFO_Create(u"SendIFrm", kSendIFrmBytes);
    return pPcm->IsdnLink.pTxQ != nullptr;
}

ULONG FreeSS7LinkHandler(PPCM pPcm)
{
    FreeQueue(pPcm->Ss7Link[0].pTxQ);
    return 1;
}

ULONG FreeSS7_31LinkHandler(PPCM pPcm)
{
    for (ULONG t = 0; t < 32; ++t)
        FreeQueue(pPcm->Ss7Link[1 + t].pTxQ);
    return 1;
}

ULONG FreeISDNLinkHandler(PPCM pPcm)
{
    FreeQueue(pPcm->IsdnLink.pTxQ);
    return 1;
}
