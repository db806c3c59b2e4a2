// HDLC and signalling capture: the HDLC commands, the DMA completion of a
// span's HDLC transfer, the spy reassembly and the signalling-monitor walk.
#include "services/HdlcCapture.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/HdcCtrlWords.h"
#include "hw/HostPort.h"
#include "hw/Switch812.h"
#include "services/ServiceCores.h"

namespace
{

constexpr USHORT kNoLink = 0xFFFF;
constexpr USHORT kSpyEmpty = 2; // the two header bytes
constexpr UCHAR kMoreFragments = 0x01, kFirstFragment = 0x02, kDiscard = 0x80;
constexpr UCHAR kSpyTag = 0x10;
constexpr USHORT kLinkState = 4;
constexpr USHORT kMonitorLenMax = 276;
constexpr UCHAR kRecStarting = 3;
constexpr UCHAR kPollRecAgc = 0x10;
// The HDLC record of the host-port boards: the control word of channel c at
// word 11968 + c of DSP 2, its bus timeslot on local port 2 c + 64 of the
// 812 switch (a board without one links nothing).
constexpr USHORT kHpiHdlcCtrl = 11968;
constexpr UCHAR kHpiHdlcDsp = 2;
constexpr USHORT kHpiHdlcStart = 0x0100;

enum
{
    CAP_NONE,    // the command has no effect on the board
    CAP_HPI,     // the host-port HDLC record
    CAP_DSP5502, // the DSP5502 capture
    CAP_MONITOR, // the monitoring boards in work mode 3
};

ULONG CaptureClass(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->wBoardMode);
    if (!BoardFamilyIsDsp5502(pRow->ucFamily))
        return CAP_HPI;
    if (pRow->ucSpanDma == SPAN_DMA_PAIRS)
        return pB->dwWorkMode == 3 ? CAP_MONITOR : CAP_NONE;
    if (pRow->ucSpanDma == SPAN_DMA_NONE && (pRow->dwFlags & BOARD_F_DSP_WINDOW) == 0)
        return CAP_NONE;
    return CAP_DSP5502;
}

BOOLEAN IsHdlcBoard(PBOARD pB)
{
    return BoardCodeRow(pB->wBoardMode)->ucSpanDma == SPAN_DMA_HDLC;
}

USHORT MsgWord(const DLLCMD_ITEM* pCmd, ULONG k)
{
    return USHORT(pCmd->pMsg[2 * k] | (pCmd->pMsg[2 * k + 1] << 8));
}

VOID EmptySpySlots(PCHANNEL pCh)
{
    for (USHORT& w : pCh->Rec.wSpyFill)
        w = kSpyEmpty;
}

// Entry 0 is link 0; each later timeslot joins the link before it when its
// bit is set and starts the next link when it is clear.
VOID MapFromMask(PCHANNEL pCh, ULONG m)
{
    USHORT k = 0;
    pCh->wHdlcSlotMap[0] = 0;
    for (ULONG t = 2; t <= HDLC_SPY_SLOTS; ++t)
    {
        if ((m & (1UL << t)) == 0)
            ++k;
        pCh->wHdlcSlotMap[t - 1] = k;
    }
}

VOID PrintMap(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    DbgPrint("DLLCMD_StartHdlcRecord:%d,dsp=%d,%xh,%xh,%xh", ULONG(pB->wBoardMode), ULONG(pCh->ucVoxDspSel),
             ULONG(MsgWord(pCmd, 0)), ULONG(MsgWord(pCmd, 1)), ULONG(MsgWord(pCmd, 2)));
}

VOID StartHdlcRecord(PBOARD pB, PCHANNEL pCh, ULONG cls, USHORT w0)
{
    if (cls == CAP_DSP5502)
    {
        DbgPrint("DLLCMD_StartHdlcRecord:%d,dsp=%d,%xh", ULONG(pB->wBoardMode), ULONG(pCh->ucVoxDspSel),
                 ULONG(w0));
        if (pCh->bRecAgc)
            pCh->ucStatusPollFlags |= kPollRecAgc;
    }
    if (pCh->Rec.pQ != nullptr)
        FIFO_Reset(pCh->Rec.pQ);
    pCh->Rec.wAdpcmFill = 0;
    pCh->Rec.dwDropped = 0;
    if (cls == CAP_DSP5502 && !IsHdlcBoard(pB) && pB->dwWorkMode != 3)
    {
        // The capture runs through the channel's record ring.
        pCh->ucRecState = kRecStarting;
        return;
    }
    pCh->wHdlcMode = 1;
    pCh->wHdlcParam = w0;
    pCh->Rec.wRingEnd = USHORT(pCh->Rec.wRingStart + HDLC_QUEUE_LEN);
    io_HDCWriteChParamBlock(pCh);
    io_HDCWriteDspHDLCCtrlWord(pCh);
    pCh->ucRecState = kRecStarting;
}

VOID SetHdlcSlotMap(PBOARD pB, PCHANNEL pCh, ULONG cls, const DLLCMD_ITEM* pCmd)
{
    pCh->wHdlcParam = MsgWord(pCmd, 0);
    if (pCmd->Head.wLen >= 2 + 2 * HDLC_SPY_SLOTS)
        for (ULONG k = 1; k <= HDLC_SPY_SLOTS; ++k)
            pCh->wHdlcSlotMap[k - 1] = MsgWord(pCmd, k);
    else
        MapFromMask(pCh, ULONG(MsgWord(pCmd, 1)) + 65536UL * MsgWord(pCmd, 2));
    if (pCh->wHdlcParam == 0)
        PrintMap(pB, pCh, pCmd);
    io_HDCWriteChParamBlock(pCh);
    if (pCh->wHdlcParam != 0)
    {
        pCh->wHdlcMode = 0;
        EmptySpySlots(pCh);
    }
    if (cls == CAP_DSP5502)
        PrintMap(pB, pCh, pCmd);
}

VOID WriteHpiHdlcCtrl(PBOARD pB, PCHANNEL pCh)
{
    io_SetDspAddr(pB, USHORT(kHpiHdlcCtrl + pCh->wChNo), kHpiHdlcDsp);
    HpiWriteData(&pB->pHpiReg, pCh->wHdlcCtrlWord);
}

USHORT HpiHdlcPort(PCHANNEL pCh)
{
    return USHORT(2 * pCh->wChNo + 64);
}

VOID HpiHdlcRecord(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd)
{
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_StartHdlcRec:
        pCh->wHdlcCtrlWord = MsgWord(pCmd, 0);
        if (pB->b812Present.bPresent)
            io_LinkFromBus(&pB->b812Present, MsgWord(pCmd, 1), HpiHdlcPort(pCh));
        pCh->wHdlcCtrlWord |= kHpiHdlcStart;
        WriteHpiHdlcCtrl(pB, pCh);
        pCh->bHdlcRec = 1;
        break;
    case E_DLLCMD_StopHdlcRec:
        if (!pCh->bHdlcRec)
            break;
        if (pB->b812Present.bPresent)
            io_UnLinkFromBus(&pB->b812Present, 0, HpiHdlcPort(pCh));
        pCh->bHdlcRec = 0;
        (void)ISR_SendChMsgToDll(pCh, SYS_REC_END, 0, nullptr);
        break;
    case E_DLLCMD_SetHdlcRecMode:
        pCh->wHdlcCtrlWord = USHORT(MsgWord(pCmd, 0) | kHpiHdlcStart);
        WriteHpiHdlcCtrl(pB, pCh);
        break;
    default:
        break;
    }
}

// ---- The DMA completion ------------------------------------------------------

// The span's copy of its HDLC ring of nRing bytes, or null when the span has
// none that large.
const UCHAR* HdlcRing(PPCM pPcm, ULONG nRing)
{
    if (pPcm->pHdlcDmaBuf == nullptr || pPcm->HdlcDmaMem.Size < nRing)
    {
        DbgPrint("HDLC ring of pcm %d missing\n", ULONG(pPcm->ucPcmId));
        return nullptr;
    }
    return pPcm->pHdlcDmaBuf;
}

// Bytes from start up to end in a ring of nRing bytes; the whole ring when
// they are equal.
ULONG RingSpan(ULONG start, ULONG end, ULONG nRing)
{
    return end > start ? end - start : nRing - start + end;
}

VOID RingCopy(const UCHAR* pRing, ULONG nRing, ULONG at, PUCHAR pDest, ULONG n)
{
    at %= nRing;
    const ULONG first = n < nRing - at ? n : nRing - at;
    RtlCopyMemory(pDest, pRing + at, first);
    RtlCopyMemory(pDest + first, pRing, n - first);
}

// Plain mode: the new bytes go whole, in pieces the staging area holds.
VOID PlainCapture(PCHANNEL pCh, const UCHAR* pRing, ULONG start, ULONG end)
{
    ULONG n = RingSpan(start, end, HDLC_QUEUE_LEN);
    ULONG at = start;
    while (n != 0)
    {
        const ULONG piece = n < REC_STAGING_BYTES ? n : REC_STAGING_BYTES;
        RingCopy(pRing, HDLC_QUEUE_LEN, at, pCh->Rec.ucStaging, piece);
        HdlcDataToFifo(pCh, USHORT(piece));
        at += piece;
        n -= piece;
    }
}

VOID EmptySlot(PCHANNEL pCh, ULONG slot)
{
    pCh->Rec.wSpyFill[slot] = kSpyEmpty;
}

// The fragment records from start to end, reassembled per timeslot.
VOID SpyReassembly(PPCM pPcm, PCHANNEL pCh, const UCHAR* pRing, ULONG start, ULONG end)
{
    REC_CTRL& rec = pCh->Rec;
    LONG remaining = LONG(RingSpan(start, end, HDLC_QUEUE_LEN));
    ULONG pos = start;
    auto byteAt = [&](ULONG k) { return pRing[(pos + k) % HDLC_QUEUE_LEN]; };
    while (remaining > 0)
    {
        const ULONG len = byteAt(0), slot = byteAt(1);
        pos += 2;
        remaining -= 2;
        if (len == 4)
        {
            pos += 2;
            remaining -= 2;
            continue;
        }
        if (len < 4)
        {
            if (slot < HDLC_SPY_SLOTS)
                EmptySlot(pCh, slot);
            return;
        }
        const ULONG d = len - 4;
        if (slot >= HDLC_SPY_SLOTS)
        {
            DbgPrint("SYS@ spy msg write buf---error---,slot=%x", slot);
            return;
        }
        const ULONG seq = byteAt(0), flags = byteAt(1);
        pos += 2;
        remaining -= 2;
        const LONG w = LONG(d + 1) / 2;
        if (2 * w > remaining)
        {
            EmptySlot(pCh, slot);
            DbgPrint("SYS@ spy msg write buf---error---,totallen=%x,wLen=%x", ULONG(w), ULONG(remaining));
            return;
        }
        const BOOLEAN inOrder = rec.wSpyFill[slot] != kSpyEmpty && seq == ((rec.wSpySeq[slot] + 1) & 0xFF);
        BOOLEAN take = TRUE;
        if (flags & kMoreFragments)
        {
            if (flags & kFirstFragment)
            {
                EmptySlot(pCh, slot);
                rec.wSpySeq[slot] = USHORT(seq);
            }
            else if (!inOrder)
            {
                EmptySlot(pCh, slot);
                take = FALSE;
            }
            else
                rec.wSpySeq[slot] = USHORT(seq);
        }
        else if (flags & kDiscard)
        {
            EmptySlot(pCh, slot);
            take = FALSE;
        }
        else if (flags & kFirstFragment)
            EmptySlot(pCh, slot);
        else if (!inOrder)
        {
            EmptySlot(pCh, slot);
            take = FALSE;
        }
        if (take)
        {
            if (rec.wSpyFill[slot] + 2 * ULONG(w) >= HDLC_SPY_SLOT_BYTES)
            {
                EmptySlot(pCh, slot);
                DbgPrint((flags & kMoreFragments) ? "SYS@ spy msg write buf---error--->2000"
                                                  : "SYS@ spy msg write buf---000---error--->2000");
                return;
            }
            PUCHAR pSlot = rec.SpySlot[slot];
            RingCopy(pRing, HDLC_QUEUE_LEN, pos, pSlot + rec.wSpyFill[slot], d);
            rec.wSpyFill[slot] = USHORT(rec.wSpyFill[slot] + d);
            if ((flags & kMoreFragments) == 0)
            {
                pSlot[0] = pPcm->ucPcmId;
                pSlot[1] = UCHAR(slot);
                if (!ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMsu, rec.wSpyFill[slot], pSlot))
                    DbgPrint("SYS@ spy msg write buf error---pcm%d---len=%d!", ULONG(pPcm->ucPcmId),
                             ULONG(rec.wSpyFill[slot]));
                EmptySlot(pCh, slot);
            }
        }
        pos += 2 * ULONG(w);
        remaining -= 2 * w;
    }
}

// The signalling monitor's records from start to end.
VOID MonitorWalk(PPCM pPcm, const UCHAR* pRing, ULONG start, ULONG end)
{
    if (start >= KVR_HDLC_QUEUE_LEN || end >= KVR_HDLC_QUEUE_LEN)
    {
        DbgPrint("wBlock%04x >= KVR_HDLC_QUEUE_LEN ERROR", start);
        return;
    }
    PBOARD pB = pPcm->pBoard;
    LONG count = LONG(RingSpan(start, end, KVR_HDLC_QUEUE_LEN));
    ULONG pos = start;
    auto wordAt = [&](ULONG k)
    {
        const ULONG at = (pos + k) % KVR_HDLC_QUEUE_LEN;
        return USHORT(pRing[at] | (pRing[(at + 1) % KVR_HDLC_QUEUE_LEN] << 8));
    };
    auto advance = [&](ULONG n)
    {
        pos = (pos + n) % KVR_HDLC_QUEUE_LEN;
        count -= LONG(n);
    };
    do
    {
        const ULONG len = wordAt(0);
        advance(2);
        if (len == kLinkState)
        {
            const USHORT w = wordAt(0);
            advance(2);
            const ULONG target = ULONG(pPcm->ucPcmId) + (w & 0xFF);
            if (target < pB->ucMaxPcm)
            {
                const UCHAR up = (w >> 8) == 1 ? 1 : 0;
                if (!ISR_SendPcmMsgToDll(&pB->pPcm[target], SYS_SPY_MSG, 1, &up))
                {
                    DbgPrint("SYS@ spy msg write buf fail");
                    return;
                }
            }
        }
        else if (len > kLinkState && len <= kMonitorLenMax)
        {
            const ULONG target = ULONG(pPcm->ucPcmId) + wordAt(0);
            advance(2);
            if (target >= pB->ucMaxPcm)
                return;
            pPcm->dwSpySeq += 1;
            UCHAR msg[kMonitorLenMax + 1];
            msg[0] = kSpyTag;
            RtlCopyMemory(msg + 1, &pPcm->dwSpySeq, sizeof(ULONG));
            RingCopy(pRing, KVR_HDLC_QUEUE_LEN, pos, msg + 5, len - 4);
            if (!ISR_SendPcmMsgToDll(&pB->pPcm[target], SYS_SPY_MSG, USHORT(len + 1), msg))
            {
                DbgPrint("SYS@ spy msg write buf fail");
                return;
            }
            advance(2 * ((len - 3) / 2));
        }
        else
        {
            DbgPrint("I'm sorry! lenth(%d) is error!", len);
            return;
        }
    } while (pos != end && count > 0);
}

} // namespace

VOID io_HDCWriteDspHDLCCtrlWord(PCHANNEL pCh)
{
    const BOARD_OPS& ops = pCh->pBoard->ops;
    if (ops.ReadDspBurstEx == nullptr || ops.WriteDsp32 == nullptr)
        return;
    USHORT w = 0;
    ops.ReadDspBurstEx(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdlcPtrSrcAddr, &w, 1);
    ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdlcPtrDstAddr, &w, 1);
    DbgPrint("io_HDCWriteDspHDLCCtrlWord:Pointer:%x", ULONG(w));
}

VOID HdlcCaptureOff(PCHANNEL pCh)
{
    pCh->wHdlcParam = 0;
    pCh->wHdlcMode = 0;
    for (USHORT& e : pCh->wHdlcSlotMap)
        e = kNoLink;
    io_HDCWriteChParamBlock(pCh);
}

VOID HdlcDataToFifo(PCHANNEL pCh, USHORT n)
{
    PBOARD pB = pCh->pBoard;
    if (pB->dwWorkMode == 1 || pCh->Rec.pQ == nullptr)
        return;
    const UCHAR* b = pCh->Rec.ucStaging;
    if (FIFO_Append(pCh->Rec.pQ, n, b))
    {
        (void)ISR_SendChMsgToDll(pCh, SYS_REC_DATALEN, sizeof(USHORT), &n);
        DbgPrint("data:ch=%d,wByte=%d,%02x,%02x,%02x,%02x", ULONG(pCh->wChNo), ULONG(n), ULONG(b[0]),
                 ULONG(b[1]), ULONG(b[2]), ULONG(b[3]));
        return;
    }
    pCh->Rec.dwDropped += n;
    DbgPrint("errordd misss ------HDLC_QUEUE_LEN = %x", pCh->Rec.dwDropped);
}

VOID DllCmd_HdlcRecord(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const ULONG cls = CaptureClass(pB);
    if (cls == CAP_HPI)
    {
        HpiHdlcRecord(pB, pCh, pCmd);
        return;
    }
    if (cls == CAP_NONE)
        return;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_SetHdlcSlotMask:
        MapFromMask(pCh, ULONG(MsgWord(pCmd, 0)) | (ULONG(MsgWord(pCmd, 1)) << 16));
        io_HDCWriteChParamBlock(pCh);
        EmptySpySlots(pCh);
        break;
    case DLLCMD_StartHdlcRecord:
        StartHdlcRecord(pB, pCh, cls, MsgWord(pCmd, 0));
        break;
    case E_DLLCMD_WriteHdlcCtrl:
        io_HDCWriteDspHDLCCtrlWord(pCh);
        break;
    case E_DLLCMD_SetHdlcSlotMap:
        SetHdlcSlotMap(pB, pCh, cls, pCmd);
        break;
    default:
        break;
    }
}

VOID HDCHDLC_TransferOK(PPCM pPcm, USHORT wRingOffset)
{
    const ULONG start = wRingOffset;
    if (start >= HDLC_QUEUE_LEN)
    {
        DbgPrint("wBlock%04x >= HDLC_QUEUE_LEN ERROR", start);
        return;
    }
    const ULONG end = pPcm->wSysHdlcRdRQueuePntr;
    DbgPrint("HDCHDLC_TransferOK pcm=%d,wBlock=%d,wSysHdlcRdRQueuePntr=%d", ULONG(pPcm->ucPcmId), start, end);
    PBOARD pB = pPcm->pBoard;
    // The HDLC board fetches its 16384-byte rings in every work mode, as the
    // capture commands serve it in every work mode.
    if (pB->dwWorkMode == 3 || IsHdlcBoard(pB))
    {
        if (pPcm->ucPcmId >= pB->wMaxBCh || pB->pBCh == nullptr || end >= HDLC_QUEUE_LEN)
            return;
        PCHANNEL pCh = &pB->pBCh[pPcm->ucPcmId];
        if (pCh->wHdlcParam == 0)
            return;
        const UCHAR* pRing = HdlcRing(pPcm, HDLC_QUEUE_LEN);
        if (pRing == nullptr)
            return;
        if (pCh->wHdlcMode == 1)
            PlainCapture(pCh, pRing, start, end);
        else if (pCh->wHdlcMode == 0)
            SpyReassembly(pPcm, pCh, pRing, start, end);
        return;
    }
    if (pB->dwWorkMode == 1)
    {
        const UCHAR* pRing = HdlcRing(pPcm, KVR_HDLC_QUEUE_LEN);
        if (pRing != nullptr)
            MonitorWalk(pPcm, pRing, start, end);
    }
}
