// The set-up and release halves of the span link handlers: the send queue of
// each SS7 link ("SendMsu") and of the LAPD link ("SendIFrm"), with the
// credits and cached status the link services start from.
#include "bringup/SpanSetup.h"

namespace
{

constexpr ULONG kSendMsuBytes = 87680;
constexpr ULONG kSendIFrmBytes = 6240;

ULONG InitSs7Link(SS7_LINK_CTRL& link)
{
    link.pSendMsu = FIFO_Create(u"SendMsu", kSendMsuBytes);
    if (link.pSendMsu == nullptr)
        return 0;
    link.wRcvMsuCredit = 320;
    link.wChoMsuCredit = 320;
    for (USHORT& w : link.wMtp2Status)
        w = 0;
    link.wStatusCredit = 320;
    link.wErrCodeCredit = 640;
    link.wErrRdOffset = 0;
    link.wSentMsuCount = 0;
    return 1;
}

VOID FreeQueue(PFIFO_CTRL& pQ)
{
    FIFO_Free(pQ);
    pQ = nullptr;
}

} // namespace

ULONG InitSS7LinkHandler(PPCM pPcm)
{
    return InitSs7Link(pPcm->Ss7Link[0]);
}

ULONG InitSS7_31LinkHandler(PPCM pPcm)
{
    for (ULONG k = 0; k < PCM_LINK_RECORDS - 1; ++k)
        if (pPcm->Ss7Link[1 + k].wEnabled && !InitSs7Link(pPcm->Ss7Link[1 + k]))
            return 0;
    return 1;
}

ULONG InitISDNLinkHandler(PPCM pPcm)
{
    ISDN_LINK_CTRL& link = pPcm->IsdnLink;
    link.pSendIFrm = FIFO_Create(u"SendIFrm", kSendIFrmBytes);
    if (link.pSendIFrm == nullptr)
        return 0;
    link.ucRcvIFrmCredit = 12;
    link.ucLapdStatusCredit = 50;
    for (USHORT& w : link.wLapdStatus)
        w = 0;
    link.dwLinkUpPolls = 0;
    link.wLinkCtrl = 0xFFFF;
    link.ucSysISDNSendIFrmCount = 0;
    DbgPrint("pcm %u: ISDN link handler, %u I-frames sent\n", ULONG(pPcm->ucPcmId),
             ULONG(link.ucSysISDNSendIFrmCount));
    return 1;
}

ULONG FreeSS7LinkHandler(PPCM pPcm)
{
    FreeQueue(pPcm->Ss7Link[0].pSendMsu);
    return 1;
}

// Every record's queue, enabled or not: a record's queue exists only while
// it is enabled, and a null one is ignored.
ULONG FreeSS7_31LinkHandler(PPCM pPcm)
{
    for (ULONG k = 0; k < PCM_LINK_RECORDS - 1; ++k)
        FreeQueue(pPcm->Ss7Link[1 + k].pSendMsu);
    return 1;
}

ULONG FreeISDNLinkHandler(PPCM pPcm)
{
    FreeQueue(pPcm->IsdnLink.pSendIFrm);
    return 1;
}
