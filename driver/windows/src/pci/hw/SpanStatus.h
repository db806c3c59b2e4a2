// The span status that the framer polls report: SYS_PCM_STATUS with the
// span's 16-bit status, posted only when it differs from the last one kept in
// PCM.wLineStatus (65535 at span set-up, so that the first poll reports). The
// status is kept before the post: a full queue loses that change, which is
// not offered again until the status changes once more.
#pragma once

#include "core/Board.h"
#include "core/Message.h"

// Bit n of a framer register as the status bit m.
inline USHORT SpanStatusBit(UCHAR ucValue, ULONG n, USHORT m)
{
    return (ucValue >> n) & 1 ? m : 0;
}

// TRUE when the status changed: kept and posted.
inline BOOLEAN SpanStatusReport(PPCM pPcm, USHORT wStatus)
{
    if (wStatus == pPcm->wLineStatus)
        return FALSE;
    pPcm->wLineStatus = wStatus;
    ISR_SendPcmMsgToDll(pPcm, SYS_PCM_STATUS, SYS_PCM_STATUS_LEN, &wStatus);
    return TRUE;
}
