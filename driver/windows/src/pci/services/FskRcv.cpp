// FSK receive and caller ID.
#include "services/FskRcv.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/HdcCtrlWords.h"
#include "hw/HostPort.h"
#include "services/ChannelServices.h"

namespace
{

// Caller-ID byte limits and quiet gaps, in ticks.
constexpr ULONG kCidLimit = 44;         // FSK receive in caller-ID mode
constexpr ULONG kCidReceiverLimit = 50; // the DSP5502 caller-ID receiver
constexpr ULONG kStreamGap = 12;
constexpr ULONG kCidGap = 50;
// The class-8 stack buffer.
constexpr ULONG kClass8Bytes = 320;
// The DSP-decoded message: 24 words, at most 48 bytes posted; a length of
// 45 or more is a whole message.
constexpr USHORT kFcidWords = 24;
constexpr USHORT kFcidBytes = 48;
constexpr USHORT kFcidWhole = 45;
// The byte-stream receiver: the end gap, the zero run that ends a message
// and the length it needs first; the restart delay.
constexpr ULONG kStreamCidGap = 13;
constexpr ULONG kZeroRun = 5;
constexpr USHORT kZeroRunAfter = 20;
constexpr ULONG kRestartTicks = 3;

// The codes on which the receive commands do nothing, and the DSP5502 codes
// of the boards of classes 1 and 4 whose bytes come with the status words.
constexpr USHORT kIgnoredCodes[] = {295, 306, 307, 323, 339, 352};
constexpr USHORT kHdcFskCodes[] = {32, 278, 279, 280, 290, 300, 310, 321, 322, 326, 337, 338, 341, 384};

template <size_t N> BOOLEAN CodeIn(USHORT code, const USHORT (&list)[N])
{
    for (USHORT c : list)
        if (c == code)
            return TRUE;
    return FALSE;
}

ULONG Now(PCHANNEL pCh)
{
    return pCh->pBoard->dwIntCount;
}

ULONG Since(PCHANNEL pCh, ULONG dwTick)
{
    return Now(pCh) - dwTick;
}

// Appends up to limit - dwCidCount bytes to the caller-ID buffer and ends
// it with a 0.
VOID CidAppend(PCHANNEL pCh, const UCHAR* p, ULONG n, ULONG limit)
{
    ULONG len = pCh->dwCidCount;
    if (len > limit)
        len = limit;
    if (n > limit - len)
        n = limit - len;
    RtlCopyMemory(pCh->ucFskBuf + len, p, n);
    len += n;
    pCh->ucFskBuf[len] = 0;
    pCh->dwCidCount = len;
}

VOID PostCallerId(PCHANNEL pCh, ULONG n)
{
    (void)ISR_SendChMsgToDll(pCh, SYS_FSK_CALLERID, USHORT(n), pCh->ucFskBuf);
}

VOID PostData(PCHANNEL pCh, const UCHAR* p, ULONG n)
{
    (void)ISR_SendChMsgToDll(pCh, SYS_FSK_RCVDATA, USHORT(n), p);
}

VOID PostEnd(PCHANNEL pCh)
{
    (void)ISR_SendChMsgToDll(pCh, SYS_FSK_RCVEND, 0, nullptr);
}

// The DSP's write position in the FSK ring; FALSE for one outside it.
BOOLEAN RingWritePos(PCHANNEL pCh, USHORT w)
{
    if (w < FSK_RING_BYTES)
        return TRUE;
    DbgPrint("Ch=%d FSK ring position %u out of range\n", pCh->wChNo, w);
    return FALSE;
}

// The driver's read position in the FSK ring (the class-8 receive keeps a
// linear count in the same field).
USHORT RingReadPos(PCHANNEL pCh)
{
    return USHORT(pCh->wFskRcvCount % FSK_RING_BYTES);
}

// ---------------------------------------------------------------------------
// Host-port receiver.

VOID HpiStop(PCHANNEL pCh)
{
    io_SetFFTMode(pCh, 0);
    pCh->ucFskState = 0;
    pCh->dwCidCount = 0;
}

VOID HpiReceive(PCHANNEL pCh)
{
    const USHORT w = io_ReadFskRcvPointer(pCh);
    if (!RingWritePos(pCh, w))
        return;
    const USHORT r = RingReadPos(pCh);
    if (pCh->ucFskState == 1)
    {
        if (RingDiff16(w, r) != 0)
            pCh->ucFskState = 2;
        return;
    }
    const ULONG n = RingDiff16(w, r) & ~1u;
    // In caller-ID mode a full buffer leaves the new bytes in the ring; they
    // do not hold the message open.
    const BOOLEAN full = pCh->bCallerIdMode && pCh->dwCidCount >= kCidLimit;
    if (n > 0 && !full)
    {
        pCh->dwFskLastTick = Now(pCh);
        UCHAR buf[FSK_RING_BYTES];
        FskReadDspRing(pCh, USHORT(r / 2), USHORT(w / 2), buf);
        pCh->wFskRcvCount = USHORT(w & ~1u);
        if (pCh->bCallerIdMode)
            CidAppend(pCh, buf, n, kCidLimit);
        else
            PostData(pCh, buf, n);
        return;
    }
    const ULONG e = Since(pCh, pCh->dwFskLastTick);
    if (!pCh->bCallerIdMode)
    {
        if (e > kStreamGap)
        {
            PostEnd(pCh);
            HpiStop(pCh);
        }
        return;
    }
    if (e <= kCidGap)
        return;
    if (pCh->dwCidCount != 0)
    {
        PostCallerId(pCh, pCh->dwCidCount);
        DbgPrint("---fskdat send---,ch%d,len=%d,cid=%s(%d,%d)", pCh->wChNo, pCh->dwCidCount, pCh->ucFskBuf, r,
                 w);
    }
    HpiStop(pCh);
    pCh->bCallerIdMode = 0;
}

// ---------------------------------------------------------------------------
// Class-8 receiver.

VOID Class8Stop(PCHANNEL pCh)
{
    pCh->ucDspCidState = 0;
    pCh->ucFskFftMode = 0;
    io_SetFFTMode(pCh, 0);
    pCh->ucFskState = 0;
}

VOID Class8Receive(PCHANNEL pCh)
{
    const USHORT c = io_ReadChFskStatus(pCh);
    const USHORT r = pCh->wFskRcvCount;
    if (pCh->ucFskState == 1)
    {
        if (c != 0)
            pCh->ucFskState = 2;
        return;
    }
    const ULONG n = USHORT(c - r);
    if (n != 0)
    {
        // A count below the read position or a batch beyond the buffer is
        // not the DSP's count of this receive: nothing is taken from it.
        if (c < r || n > kClass8Bytes)
        {
            DbgPrint("Ch=%d FSK byte count %u out of range (read %u)\n", pCh->wChNo, c, r);
            pCh->wFskRcvCount = c;
            return;
        }
        pCh->dwFskLastTick = Now(pCh);
        ULONG buf[kClass8Bytes / 4 + 1];
        const USHORT first = USHORT(r / 2);
        io_ReadChBlock(pCh, first, USHORT((c + 1) / 2 - first), buf);
        PostData(pCh, reinterpret_cast<const UCHAR*>(buf) + (r & 1), n);
        pCh->wFskRcvCount = c;
        return;
    }
    if (Since(pCh, pCh->dwFskLastTick) > kStreamGap)
    {
        PostEnd(pCh);
        Class8Stop(pCh);
    }
}

// ---------------------------------------------------------------------------
// DSP5502 receiver.

VOID HdcStop(PCHANNEL pCh)
{
    io_HDCSetChMode(pCh, 1);
    pCh->ucFskState = 0;
    pCh->bCallerIdMode = 0;
    pCh->dwCidCount = 0;
}

VOID HdcTick(PCHANNEL pCh, UCHAR n, const UCHAR* p)
{
    switch (pCh->ucFskState)
    {
    case 1:
    case 4:
        if (n == 0)
            return;
        pCh->dwFskLastTick = Now(pCh);
        if (pCh->ucFskState == 4 || pCh->bCallerIdMode)
        {
            pCh->dwCidCount = 0;
            CidAppend(pCh, p, n, pCh->ucFskState == 4 ? kCidReceiverLimit : kCidLimit);
        }
        else
        {
            PostData(pCh, p, n);
        }
        pCh->ucFskState = UCHAR(pCh->ucFskState + 1);
        return;
    case 2:
        if (n > 0)
        {
            pCh->dwFskLastTick = Now(pCh);
            if (pCh->bCallerIdMode)
                CidAppend(pCh, p, n, kCidLimit);
            else
                PostData(pCh, p, n);
            return;
        }
        if (!pCh->bCallerIdMode)
        {
            if (Since(pCh, pCh->dwFskLastTick) > kStreamGap)
            {
                PostEnd(pCh);
                HdcStop(pCh);
            }
            return;
        }
        if (Since(pCh, pCh->dwFskLastTick) > kCidGap)
        {
            if (pCh->dwCidCount != 0)
                PostCallerId(pCh, pCh->dwCidCount);
            HdcStop(pCh);
        }
        return;
    case 5:
        if (n > 0)
        {
            pCh->dwFskLastTick = Now(pCh);
            CidAppend(pCh, p, n, kCidReceiverLimit);
            return;
        }
        if (Since(pCh, pCh->dwFskLastTick) > kStreamGap)
        {
            PostCallerId(pCh, pCh->dwCidCount);
            HdcStop(pCh);
        }
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// DSP caller-ID receiver.

VOID CidRestart(PCHANNEL pCh, UCHAR ucNextMode)
{
    pCh->ucDspCidState = 3;
    pCh->ucFskFftMode = ucNextMode;
    pCh->wDspCidLen = 0;
}

VOID CidDecoded(PCHANNEL pCh)
{
    const USHORT len = io_ReadChFskStatus(pCh);
    if (len != pCh->wDspCidLen)
    {
        pCh->wDspCidLen = len;
        pCh->dwCidStartTick = Now(pCh);
        if (len >= kFcidWhole)
        {
            io_ReadDspFCID(pCh);
            CidRestart(pCh, 1);
        }
        return;
    }
    if (pCh->wDspCidLen != 0 && Since(pCh, pCh->dwCidStartTick) > pCh->CidRcv.wEndTicks)
    {
        io_ReadDspFCID(pCh);
        pCh->dwCidStartTick = Now(pCh);
        CidRestart(pCh, 1);
    }
}

VOID CidStreamEnd(PCHANNEL pCh)
{
    if (pCh->wDspCidLen > kFcidBytes)
        pCh->wDspCidLen = kFcidBytes;
    PostCallerId(pCh, pCh->wDspCidLen);
    DbgPrint("CH[%d] io_ReadDspFCID Get fsk data length=%d\n", pCh->wChNo, pCh->wDspCidLen);
    CidRestart(pCh, 2);
    pCh->dwCidStartTick = Now(pCh);
    pCh->wFskRcvCount = 0;
    io_SetFFTMode(pCh, 0);
}

BOOLEAN ZeroRunAtEnd(PCHANNEL pCh)
{
    if (pCh->wDspCidLen <= kZeroRunAfter)
        return FALSE;
    for (ULONG i = pCh->wDspCidLen - kZeroRun; i < pCh->wDspCidLen; ++i)
        if (pCh->ucFskBuf[i] != 0)
            return FALSE;
    return TRUE;
}

VOID CidStream(PCHANNEL pCh)
{
    const USHORT w = io_ReadChFskStatus(pCh);
    if (!RingWritePos(pCh, w))
        return;
    const USHORT r = RingReadPos(pCh);
    const USHORT d = RingDiff16(w, r);
    const USHORT n = USHORT(d & ~1u);
    UCHAR buf[FSK_RING_BYTES];
    if (n > 0)
    {
        pCh->dwCidStartTick = Now(pCh);
        FskReadDspRing(pCh, USHORT(r / 2), USHORT(w / 2), buf);
        pCh->wFskRcvCount = USHORT(w & ~1u);
        if (pCh->wDspCidLen + n >= kFcidWhole)
        {
            CidStreamEnd(pCh);
            return;
        }
        RtlCopyMemory(pCh->ucFskBuf + pCh->wDspCidLen, buf, n);
        pCh->wDspCidLen = USHORT(pCh->wDspCidLen + n);
        if (ZeroRunAtEnd(pCh))
            CidStreamEnd(pCh);
        return;
    }
    if (pCh->wDspCidLen == 0 || Since(pCh, pCh->dwCidStartTick) < kStreamCidGap)
        return;
    if (d == 1)
    {
        FskReadDspRing(pCh, USHORT(r / 2), USHORT((w + 1) / 2), buf);
        if (pCh->wDspCidLen + 1u < kFcidWhole)
        {
            pCh->ucFskBuf[pCh->wDspCidLen] = buf[0];
            pCh->wDspCidLen = USHORT(pCh->wDspCidLen + 1);
        }
    }
    CidStreamEnd(pCh);
}

} // namespace

VOID DllCmd_FskRcv(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (CodeIn(pB->wBoardMode, kIgnoredCodes))
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const UCHAR cmd = pCmd->Head.ucCmd;
    const BOOLEAN start = cmd == E_DLLCMD_StartRcvFsk || cmd == E_DLLCMD_StartRcvCallerId;
    if (start)
        pCh->bCallerIdMode = cmd == E_DLLCMD_StartRcvCallerId;
    const USHORT ev = start ? FSK_EVENT_START : FSK_EVENT_STOP;
    const ULONG cls = pB->ucBoardCaps & 15u;
    if (cls == 1 || cls == 4)
    {
        if (CodeIn(pB->wBoardMode, kHdcFskCodes))
            ISR_HDCFskRcvHandler(pCh, ev, 0, nullptr);
        else
            ISR_FskRcvHandler(pCh, ev);
    }
    else if (cls == 8)
    {
        ISR_FskRcvHandlerClass8(pCh, ev);
    }
    if (!start)
        pCh->bCallerIdMode = 0;
}

VOID ISR_FskRcvHandler(PCHANNEL pCh, USHORT wEvent)
{
    switch (wEvent)
    {
    case FSK_EVENT_START:
        io_SetFFTMode(pCh, 1);
        pCh->wFskRcvCount = 0;
        pCh->ucFskState = 1;
        pCh->dwCidCount = 0;
        break;
    case FSK_EVENT_STOP:
        if (pCh->bCallerIdMode && pCh->dwCidCount != 0 && pCh->ucFskState != 0)
            PostCallerId(pCh, pCh->dwCidCount);
        HpiStop(pCh);
        break;
    case FSK_EVENT_TICK:
        if (pCh->ucFskState == 1 || pCh->ucFskState == 2)
            HpiReceive(pCh);
        break;
    default:
        break;
    }
}

VOID ISR_FskRcvHandlerClass8(PCHANNEL pCh, USHORT wEvent)
{
    switch (wEvent)
    {
    case FSK_EVENT_START:
        io_SetFFTMode(pCh, 0);
        pCh->ucDspCidState = 2;
        pCh->ucFskFftMode = pCh->bFskAltMode ? 3 : 2;
        pCh->ucFskState = 3;
        pCh->dwFskLastTick = Now(pCh);
        break;
    case FSK_EVENT_STOP:
        Class8Stop(pCh);
        break;
    case FSK_EVENT_TICK:
        if (pCh->ucFskState == 3)
        {
            if (Since(pCh, pCh->dwFskLastTick) > 1)
            {
                io_SetFFTMode(pCh, pCh->ucFskFftMode);
                pCh->wFskRcvCount = 0;
                pCh->ucFskState = 1;
            }
        }
        else if (pCh->ucFskState == 1 || pCh->ucFskState == 2)
        {
            Class8Receive(pCh);
        }
        break;
    default:
        break;
    }
}

VOID ISR_FskRcvTick(PBOARD pB, PCHANNEL pCh, USHORT wEvent)
{
    if ((pB->ucBoardCaps & 15u) == 4 || pCh->ucChType <= 3)
        ISR_FskRcvHandler(pCh, wEvent);
    else
        ISR_FskRcvHandlerClass8(pCh, wEvent);
}

VOID ISR_HDCFskRcvHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucCount, const UCHAR* pBytes)
{
    switch (wEvent)
    {
    case FSK_EVENT_START:
        io_HDCSetChMode(pCh, 0);
        pCh->ucFskState = 1;
        pCh->dwCidCount = 0;
        DbgPrint("\n Ch[%d] start Rcv CallID \n", pCh->wChNo);
        break;
    case FSK_EVENT_STOP:
        if (pCh->bCallerIdMode && pCh->ucFskState != 0 && pCh->dwCidCount != 0)
            PostCallerId(pCh, pCh->dwCidCount);
        io_HDCSetChMode(pCh, 1);
        pCh->ucFskState = 0;
        pCh->dwCidCount = 0;
        DbgPrint("\n Ch[%d] stop Rcv CallID \n", pCh->wChNo);
        break;
    case FSK_EVENT_TICK:
        HdcTick(pCh, pBytes != nullptr ? ucCount : 0, pBytes);
        break;
    default:
        break;
    }
}

VOID FskReadDspRing(PCHANNEL pCh, USHORT from, USHORT to, PUCHAR pBuf)
{
    constexpr USHORT kWords = FSK_RING_BYTES / 2;
    ULONG tmp[kWords / 2];
    from = USHORT(from % kWords);
    to = USHORT(to % kWords);
    if (to >= from)
    {
        io_ReadChBlock(pCh, from, USHORT(to - from), tmp);
        RtlCopyMemory(pBuf, tmp, (to - from) * 2u);
        return;
    }
    const USHORT tail = USHORT(kWords - from);
    io_ReadChBlock(pCh, from, tail, tmp);
    RtlCopyMemory(pBuf, tmp, tail * 2u);
    if (to == 0)
        return;
    io_ReadChBlock(pCh, 0, to, tmp);
    RtlCopyMemory(pBuf + tail * 2u, tmp, to * 2u);
}

USHORT io_ReadChFskStatus(PCHANNEL pCh)
{
    if (pCh->wFskStatusAddr == 0)
        return 0;
    io_SetChDspAddr(pCh, pCh->wFskStatusAddr, pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID io_ReadDspFCID(PCHANNEL pCh)
{
    USHORT words[kFcidWords];
    io_SetChDspAddr(pCh, pCh->wCallerIdAddr, pCh->pBoard);
    HpiReadWords(pCh->pHpiReg, words, kFcidWords);
    if (pCh->wDspCidLen > kFcidBytes)
        pCh->wDspCidLen = kFcidBytes;
    (void)ISR_SendChMsgToDll(pCh, SYS_FSK_CALLERID, pCh->wDspCidLen, words);
    DbgPrint("CH[%d] io_ReadDspFCID Get fsk data length=%d\n", pCh->wChNo, pCh->wDspCidLen);
    io_SetFFTMode(pCh, 0);
}

VOID ISR_DspFskRcvHandler(PCHANNEL pCh)
{
    switch (pCh->ucDspCidState)
    {
    case 1:
        CidDecoded(pCh);
        break;
    case 2:
        CidStream(pCh);
        break;
    case 3:
        if (Since(pCh, pCh->dwCidStartTick) > kRestartTicks)
        {
            io_SetFFTMode(pCh, pCh->ucFskFftMode);
            pCh->ucDspCidState = pCh->ucFskFftMode;
        }
        break;
    default:
        break;
    }
}
