// Message posting to the library: the three posters of channel, span and
// span-link messages, and the deferred channel-control scheduler.
//
// The posters reserve the item in place, write head and payload and commit; a
// queue without room drops the message silently and the poster returns FALSE.
//
// The record forms (ISR_SendChMsgToDll and the others) are written over the
// record types they are called with, so that they need of CHANNEL and PCM
// only the fields named here:
//   CHANNEL: PFIFO_CTRL pQ_SysToDll; USHORT wChNo; USHORT wDeferCtrlAddr;
//            UCHAR ucDeferCtrlPending; ULONG dwDeferCount; UCHAR ucDeferCtrl;
//   PCM:     UCHAR ucPcmId (the first byte of PCM); PFIFO_CTRL pQ_SysToDll.
#pragma once

#include "core/Fifo.h"
#include "kvsysmsg.h"

// Posts one message of wLen payload bytes with the given code and target.
BOOLEAN ISR_PostMsg(PFIFO_CTRL pQ, UCHAR ucCode, USHORT wPara, USHORT wLen, const VOID* pData);

template <class CHANNEL_REC>
inline BOOLEAN ISR_SendChMsgToDll(CHANNEL_REC* pCh, UCHAR ucCode, USHORT wLen, const VOID* pData)
{
    return ISR_PostMsg(pCh->pQ_SysToDll, ucCode, pCh->wChNo, wLen, pData);
}

template <class PCM_REC>
inline BOOLEAN ISR_SendPcmMsgToDll(PCM_REC* pPcm, UCHAR ucCode, USHORT wLen, const VOID* pData)
{
    return ISR_PostMsg(pPcm->pQ_SysToDll, ucCode, USHORT(pPcm->ucPcmId), wLen, pData);
}

template <class PCM_REC>
inline BOOLEAN ISR_SendPcmDspMsgToDll(PCM_REC* pPcm, UCHAR ucLink, UCHAR ucCode, USHORT wLen,
                                      const VOID* pData)
{
    return ISR_PostMsg(pPcm->pQ_SysToDll, ucCode, SYS_PCM_LINK_PARA(pPcm->ucPcmId, ucLink), wLen, pData);
}

// Schedules a write of ucValue to the channel's deferred-control DSP word:
// in this tick's tail (count 1), or with ucForce in the next tick's tail
// (count 2). A pending value is replaced. Channels without the word ignore it.
template <class CHANNEL_REC> inline VOID ISR_ScheduleChAction(CHANNEL_REC* pCh, UCHAR ucValue, UCHAR ucForce)
{
    if (pCh->wDeferCtrlAddr == 0)
        return;
    if (ucForce)
        pCh->dwDeferCount = 2;
    else if (pCh->dwDeferCount == 0)
        pCh->dwDeferCount = 1;
    pCh->ucDeferCtrlPending = ucValue;
}

// The tick tail's step of one channel: TRUE when the pending value is due now;
// it is then recorded in ucDeferCtrl and the caller writes it to the DSP word
// at wDeferCtrlAddr. The countdown goes down by one on every call.
template <class CHANNEL_REC> inline BOOLEAN ISR_TickChAction(CHANNEL_REC* pCh)
{
    if (pCh->dwDeferCount == 0)
        return FALSE;
    const BOOLEAN due = pCh->dwDeferCount == 1;
    if (due)
        pCh->ucDeferCtrl = pCh->ucDeferCtrlPending;
    pCh->dwDeferCount -= 1;
    return due;
}
