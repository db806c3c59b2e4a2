// DTMF receive and digit injection.
#include "services/DtmfRcv.h"

#include "core/Message.h"

namespace
{

// Play event 16: a digit, which stops a play whose stop digits hold it.
constexpr USHORT kPlayEventDigit = 16;
constexpr UCHAR kDtmfSourceNoInject = 2;

BOOLEAN FourthColumn(CHAR d)
{
    return d == 'a' || d == 'b' || d == 'c' || d == 'd';
}

VOID PostDigit(PCHANNEL pCh, UCHAR ucCode, CHAR d)
{
    (void)ISR_SendChMsgToDll(pCh, ucCode, 1, &d);
}

VOID Rearm(PCHANNEL pCh)
{
    DTMF_RCV& r = pCh->DtmfRcv;
    RtlZeroMemory(r.ucHits, sizeof(r.ucHits));
    r.ucBest = 0;
    r.ucOffCount = 0;
    pCh->ucDtmfState = 1;
}

VOID StopPlay(PCHANNEL pCh, CHAR d)
{
    PBOARD pB = pCh->pBoard;
    if (pB->ops.PlayHandler != nullptr)
        pB->ops.PlayHandler(pCh, kPlayEventDigit, UCHAR(d));
}

VOID StopRecord(PCHANNEL pCh, CHAR d, USHORT wDuration)
{
    PBOARD pB = pCh->pBoard;
    if (pB->ops.RecStopOnDtmf != nullptr)
        pB->ops.RecStopOnDtmf(pCh, UCHAR(d), wDuration);
}

VOID Tone(PCHANNEL pCh, UCHAR i)
{
    DTMF_RCV& r = pCh->DtmfRcv;
    r.ucOffCount = 0;
    if (pCh->ucDtmfState == 1)
        pCh->ucDtmfState = 3;
    else if (pCh->ucDtmfState != 3)
        return;
    r.ucHits[i] = UCHAR(r.ucHits[i] + 1);
    if (r.ucHits[i] > r.ucHits[r.ucBest & 15])
        r.ucBest = i;
    if (r.ucHits[r.ucBest & 15] < r.ucDtmfMinHits)
        return;
    const CHAR d = pCh->pDigitMap[r.ucBest & 15];
    if (FourthColumn(d))
    {
        pCh->ucDtmfState = 2;
        return;
    }
    PostDigit(pCh, SYS_DTMF_TONEON, d);
    pCh->ucDtmfState = 4;
}

VOID NoTone(PCHANNEL pCh)
{
    DTMF_RCV& r = pCh->DtmfRcv;
    const UCHAR st = pCh->ucDtmfState;
    if (st != 2 && st != 3 && st != 4)
        return;
    r.ucOffCount = UCHAR(r.ucOffCount + 1);
    if (r.ucOffCount != r.ucDtmfOffCount)
        return;
    if (st == 4)
    {
        const UCHAR best = r.ucBest & 15;
        const CHAR d = pCh->pDigitMap[best];
        PostDigit(pCh, SYS_DTMF_TONEOFF, d);
        PostDigit(pCh, SYS_DTMF_DIGIT, d);
        StopRecord(pCh, d, USHORT((r.ucHits[best] + r.ucOffCount) * 16));
        StopPlay(pCh, d);
    }
    Rearm(pCh);
}

} // namespace

VOID ISR_DtmfRcvHandler(PCHANNEL pCh, USHORT wEvent, USHORT wValue)
{
    switch (wEvent)
    {
    case DTMF_EVENT_ENABLE:
        if (pCh->pBoard->ops.SetChMode != nullptr)
            pCh->pBoard->ops.SetChMode(pCh, 1);
        Rearm(pCh);
        return;
    case DTMF_EVENT_DISABLE:
        pCh->ucDtmfState = 0;
        return;
    case DTMF_EVENT_TONE:
        Tone(pCh, UCHAR(wValue & 15));
        return;
    case DTMF_EVENT_NO_TONE:
        NoTone(pCh);
        return;
    default:
        return;
    }
}

VOID DllCmd_InjectDtmf(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const CHAR d = CHAR(pCmd->pMsg[0]);
    if (pCh->ucDtmfSource == kDtmfSourceNoInject || FourthColumn(d))
        return;
    PostDigit(pCh, SYS_DTMF_TONEON, d);
    PostDigit(pCh, SYS_DTMF_TONEOFF, d);
    PostDigit(pCh, SYS_DTMF_DIGIT, d);
    if (pCh->ucRecState != 0)
        StopRecord(pCh, d, 0);
    StopPlay(pCh, d);
}
