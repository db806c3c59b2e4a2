// IP voice streams of code 284 and IP voice packets of the DSP5502 boards.
#include "services/IpVoice.h"

#include "core/Dma.h"
#include "core/Message.h"
#include "hw/ChDspAddr.h"
#include "hw/IpStreamWords.h"
#include "services/ChannelFifo.h"
#include "services/SpanPass9054.h"

namespace
{

// ---- code 284 ------------------------------------------------------------------

// The two free or filled pieces of a ring pass, in bytes: from the position
// to the ring's end (or to the other side's position), then from the start.
struct Pieces
{
    USHORT a;
    USHORT b;
};

// Removes n bytes from the end of the two pieces: the second first.
VOID CutEnd(PUSHORT a, PUSHORT b, ULONG n)
{
    if (*b >= n)
    {
        *b = USHORT(*b - n);
        return;
    }
    n -= *b;
    *b = 0;
    *a = USHORT(*a > n ? *a - n : 0);
}

// Writes n bytes into the downstream ring at wWrPtr, wrapping at its end.
VOID RingPut(PCHANNEL pCh, IP_STREAM& s, const UCHAR* p, ULONG n)
{
    while (n != 0)
    {
        const ULONG room = ULONG(s.wRingEnd - s.wWrPtr) * 2;
        const ULONG k = n < room ? n : room;
        io_IPWriteDspBlock(pCh, s.wWrPtr, p, USHORT(k));
        s.wWrPtr = USHORT(s.wWrPtr + k / 2);
        if (s.wWrPtr >= s.wRingEnd)
            s.wWrPtr = s.wRingStart;
        p += k;
        n -= k;
    }
}

// The silence of a G.711 codec; null for the others.
const UCHAR* Silence(UCHAR ucCodec)
{
    if (ucCodec == IP_CODEC_ALAW)
        return IpSilenceALaw;
    if (ucCodec == IP_CODEC_ULAW)
        return IpSilenceMuLaw;
    return nullptr;
}

// The control value of a codec; FALSE for an unknown one.
BOOLEAN CodecCtrl(UCHAR ucCodec, PUSHORT pCtrl)
{
    switch (ucCodec)
    {
    case IP_CODEC_ALAW:
        *pCtrl = 2;
        return TRUE;
    case IP_CODEC_ULAW:
        *pCtrl = 3;
        return TRUE;
    case IP_CODEC_G729A:
        *pCtrl = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOLEAN InRing(const IP_STREAM& s, ULONG w)
{
    return w >= s.wRingStart && w < s.wRingEnd;
}

VOID OpenUp(PCHANNEL pCh)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_UP];
    io_IPWriteUpReadPtr(pCh, 0);
    s.wRdPtr = USHORT(io_IPReadUpReadPtr(pCh) + s.wRingStart);
    s.wWrPtr = USHORT(io_IPReadUpWritePtr(pCh) + s.wRingStart);
    if (!InRing(s, s.wRdPtr))
    {
        DbgPrint("E_DLLCMD_OpenIPChan_UpStrm(%d) get wrong  RdPnt[0X%X] IntCount-0X%X", pCh->wChNo, s.wRdPtr,
                 pCh->pBoard->dwIntCount);
        // The driver reads from where it told the DSP it stands.
        s.wRdPtr = s.wRingStart;
    }
    FIFO_Reset(s.pQ);
    if (!CodecCtrl(s.ucCodec, &s.wCtrl))
        DbgPrint("ISR_IPHandler: invalid up stream codec[0X%X]", s.ucCodec);
    io_IPWriteUpCtrl(pCh);
    s.ucState = IP_ST_UP_OPENED;
}

VOID OpenDown(PCHANNEL pCh)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_DOWN];
    io_IPWriteDwnWritePtr(pCh, 0);
    s.wWrPtr = USHORT(io_IPReadDwnWritePtr(pCh) + s.wRingStart);
    if (!InRing(s, s.wWrPtr))
    {
        DbgPrint("E_DLLCMD_OpenIPChan_DwnStrm(%d) get wrong  WtPnt[0X%X]", pCh->wChNo, s.wWrPtr);
        s.wWrPtr = s.wRingStart;
    }
    ISR_TransferIPDataToDsp(pCh, s.wRingEnd);
    if (!CodecCtrl(s.ucCodec, &s.wCtrl))
        DbgPrint("ISR_IPHandler: invalid down stream codec[0X%X]", s.ucCodec);
    s.ucState = IP_ST_DOWN_OPENED;
}

VOID CloseUp(PCHANNEL pCh)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_UP];
    if (!ISR_SendChMsgToDll(pCh, SYS_IP_StopReadToDSP, 0, nullptr))
        DbgPrint("SISR_SendChMsgToDll(%d): SYS_IP_StopReadToDSP failed IntCount-0X%X", pCh->wChNo,
                 pCh->pBoard->dwIntCount);
    s.ucState = IP_ST_CLOSED;
    s.wCtrl = 0;
    io_IPWriteUpCtrl(pCh);
}

VOID CloseDown(PCHANNEL pCh)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_DOWN];
    if (!ISR_SendChMsgToDll(pCh, SYS_IP_StopWriteToDSP, 0, nullptr))
        DbgPrint("SISR_SendChMsgToDll(%d): SYS_IP_StopWriteToDSP failed IntCount-0X%X", pCh->wChNo,
                 pCh->pBoard->dwIntCount);
    if (s.ucState == IP_ST_RUNNING)
    {
        s.wCtrl = 0;
        io_IPWriteDwnCtrl(pCh);
    }
    s.ucState = IP_ST_CLOSED;
}

// The channel of a stream command, or null when the channel has no streams.
PCHANNEL StreamChannel(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    if (pCh->IpStream[IP_STREAM_DOWN].pQ == nullptr || pCh->IpStream[IP_STREAM_UP].pQ == nullptr)
        return nullptr;
    return pCh;
}

// ---- DSP5502 boards -------------------------------------------------------------

USHORT ReadIpWord(PBOARD pB, PPCM pPcm, USHORT wAddr, BOOLEAN* pOk)
{
    USHORT w = 0xFFFF;
    *pOk = pB->ops.ReadDspBurst != nullptr &&
           pB->ops.ReadDspBurst(pB->pDevExt, pPcm->pDspWin, pPcm->ucIpDspSel, wAddr, &w, 1) == 1;
    return w;
}

// Writes one word and reads it back through the operation table; the value
// read back, 0xFFFF when it could not be read.
USHORT WriteIpWord(PBOARD pB, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, USHORT wValue)
{
    if (pB->ops.WriteDsp32 != nullptr)
        (void)pB->ops.WriteDsp32(pB->pDevExt, pWin, ucDsp, wAddr, &wValue, 1);
    USHORT r = 0xFFFF;
    if (pB->ops.ReadDspBurstEx != nullptr)
        (void)pB->ops.ReadDspBurstEx(pB->pDevExt, pWin, ucDsp, wAddr, &r, 1);
    return r;
}

VOID RingCopy(PUCHAR ring, ULONG ringBytes, ULONG pos, const UCHAR* p, ULONG n)
{
    const ULONG first = n < ringBytes - pos ? n : ringBytes - pos;
    RtlCopyMemory(ring + pos, p, first);
    RtlCopyMemory(ring, p + first, n - first);
}

PCHANNEL SpanChannel(PBOARD pB, PPCM pPcm, ULONG ts)
{
    const ULONG c = pPcm->wTsToCh[ts];
    if (pB->pBCh == nullptr || c >= pB->wMaxBCh)
        return nullptr;
    return &pB->pBCh[c];
}

// Adds this span's frames to the packet being built in payload.
VOID GatherFrames(PBOARD pB, PPCM pPcm, PUCHAR header, PUCHAR payload, PULONG pLen, PULONG pFree)
{
    if (pPcm->dwSendMask == 0)
        return;
    for (ULONG t = 0; t < 32; ++t)
    {
        PCHANNEL pCh = SpanChannel(pB, pPcm, t);
        if (pCh == nullptr || !pCh->bSendOn || pCh->pIpDllToSysQ == nullptr)
            continue;
        if (pCh->nIpDspCh < 0 || pCh->nIpDspCh >= 64)
            continue;
        const ULONG have = FIFO_QueryBytes(pCh->pIpDllToSysQ);
        if (have == 0)
        {
            DbgPrint("tqz ISR_Ip_Handler: ch %d has no frame\n", pCh->wChNo);
            continue;
        }
        if (have < IP_FRAME_BYTES || *pFree < IP_FRAME_BYTES)
            continue;
        if (FIFO_Read(pCh->pIpDllToSysQ, payload + *pLen, IP_FRAME_BYTES) != IP_FRAME_BYTES)
            continue;
        *pLen += IP_FRAME_BYTES;
        *pFree -= IP_FRAME_BYTES;
        header[2 + pCh->nIpDspCh] = header[0];
        header[0] = UCHAR(header[0] + 1);
    }
}

VOID SendHalf(PBOARD pB, PPCM pPcm)
{
    IP_DSP_WORDS& w = pPcm->IpWords;
    if (pPcm->pIpDmaBuf1 == nullptr || pB->pDevExt->DmaChannel[0].bInProgress)
        return;
    BOOLEAN ok;
    const USHORT o = USHORT(2 * ReadIpWord(pB, pPcm, w.wDspSendRdAddr, &ok) - w.wSendRingDspAddr);
    if (!ok || o >= IP_SEND_RING_BYTES)
    {
        DbgPrint("tqz ISR_Ip_Handler:Dsp buffer error\n");
        return;
    }
    const ULONG start = w.wIpSysWRPntr % IP_SEND_RING_BYTES;
    ULONG p = start;
    ULONG free = o > p ? o - p : IP_SEND_RING_BYTES - (p - o);
    free -= 1;
    w.wDspSentNum = ReadIpWord(pB, pPcm, w.wDspSentNumAddr, &ok);
    USHORT pending = USHORT(w.wSysSendPacketNum - w.wDspSentNum);
    ULONG built = 0;
    while (free > IP_PKT_HDR_BYTES && pending < IP_MAX_PENDING)
    {
        UCHAR header[IP_PKT_HDR_BYTES];
        RtlZeroMemory(header, sizeof header);
        header[0] = 3;
        free -= IP_PKT_HDR_BYTES;
        RtlZeroMemory(pPcm->Payload, sizeof pPcm->Payload);
        ULONG len = 0;
        PPCM spans[2] = {pPcm, pPcm->pIpPairPcm};
        for (PPCM s : spans)
            if (s != nullptr && free > IP_FRAME_BYTES)
                GatherFrames(pB, s, header, pPcm->Payload, &len, &free);
        if (len == 0)
            break;
        header[1] = pPcm->ucPacketSeq;
        RingCopy(pPcm->pIpDmaBuf1, IP_SEND_RING_BYTES, p, header, IP_PKT_HDR_BYTES);
        RingCopy(pPcm->pIpDmaBuf1, IP_SEND_RING_BYTES, (p + IP_PKT_HDR_BYTES) % IP_SEND_RING_BYTES,
                 pPcm->Payload, len);
        p = (p + IP_PKT_HDR_BYTES + len) % IP_SEND_RING_BYTES;
        ++pending;
        pPcm->ucPacketSeq = UCHAR(pPcm->ucPacketSeq + 1);
        w.wSysSendPacketNum = USHORT(w.wSysSendPacketNum + 1);
        ++built;
    }
    if (pending >= IP_MAX_PENDING)
        DbgPrint("tqz ISR_Ip_Handler: not send pack 8\n");
    if (built == 0)
        return;
    (void)ISR_QueueRingPieces(pB->pDevExt, 3, &pPcm->IpDmaMem1,
                              (ULONG(pPcm->ucIpDspSel + 1) << 16) + w.wSendRingDspAddr, start, p,
                              IP_SEND_RING_BYTES, 0, DMA_KIND_IP_WRITE, pPcm, 0, nullptr);
    w.wIpSysWRPntr = USHORT(p);
}

VOID ReceiveHalf(PBOARD pB, PPCM pPcm)
{
    IP_DSP_WORDS& w = pPcm->IpWords;
    if (pPcm->pIpDmaBuf2 == nullptr)
        return;
    BOOLEAN ok;
    const ULONG at = 2 * ULONG(ReadIpWord(pB, pPcm, w.wDspRcvWrAddr, &ok));
    if (!ok || at >= IP_MAX_RCV || at == w.wRcvRdPntr || w.wRcvRdPntr >= IP_MAX_RCV)
        return;
    if (pB->pDevExt->DmaChannel[1].bInProgress)
        return;
    if (ISR_QueueRingPieces(pB->pDevExt, 4, &pPcm->IpDmaMem2,
                            (ULONG(pPcm->ucIpDspSel + 1) << 16) + w.wRcvRingDspAddr, w.wRcvRdPntr, at,
                            IP_MAX_RCV, DMA_SGL_LOCAL_TO_PCI, DMA_KIND_IP_DATA, pPcm, w.wRcvRdPntr,
                            &w.wRcvRdPntr))
        w.wRcvRdPntr = USHORT(at);
}

// Delivers one receive record.
VOID DeliverRecord(PBOARD pB, PPCM pPcm, const UCHAR* rec)
{
    ULONG d = rec[0];
    const UCHAR m = rec[1];
    if (d >= 64 || m > 1)
    {
        DbgPrint("tqz IpDataRcv_TransferOK: bad record dspch=%u mode=%u\n", d, m);
        return;
    }
    PPCM pSpan = pPcm;
    if (d >= 32)
    {
        pSpan = pPcm->pIpPairPcm;
        d -= 32;
        if (pSpan == nullptr)
        {
            DbgPrint("tqz IpDataRcv_TransferOK: no second span for dspch %u\n", d + 32);
            return;
        }
    }
    PCHANNEL pCh = SpanChannel(pB, pSpan, d);
    if (pCh == nullptr || pCh->pIpSysToDllQ == nullptr)
        return;
    if (FIFO_QueryFreeBytes(pCh->pIpSysToDllQ) < IP_FRAME_BYTES)
    {
        DbgPrint("tqz IpDataRcv_TransferOK: ch %d FIFO full, frame lost\n", pCh->wChNo);
        return;
    }
    (void)FIFO_Append(pCh->pIpSysToDllQ, IP_FRAME_BYTES, rec + 2);
    const USHORT n = IP_FRAME_BYTES;
    (void)ISR_PostMsg(pPcm->pQ_SysToDll, SYS_IP_RcvPacket, pCh->wChNo, sizeof n, &n);
}

} // namespace

// ---- code 284 ------------------------------------------------------------------

BOOLEAN IP_AlignDwnStrmLen(PUSHORT a, PUSHORT b, UCHAR ucCodec)
{
    if (ucCodec != IP_CODEC_ALAW && ucCodec != IP_CODEC_ULAW && ucCodec != IP_CODEC_G729A)
    {
        DbgPrint("Invalid nCodec[%d]!\n", ucCodec);
        return FALSE;
    }
    const ULONG t = ULONG(*a) + *b;
    if (t <= 2)
        return FALSE;
    CutEnd(a, b, (t & 1) == 0 ? 2 : 1);
    return TRUE;
}

BOOLEAN IP_AlignUpStrmLen(ULONG mode, PUSHORT a, PUSHORT b, UCHAR ucCodec, USHORT avail)
{
    ULONG F;
    if (ucCodec == IP_CODEC_ALAW || ucCodec == IP_CODEC_ULAW)
        F = 80;
    else if (ucCodec == IP_CODEC_G729A)
        F = 10;
    else
    {
        DbgPrint("Invalid nCodec[%d]!\n", ucCodec);
        return FALSE;
    }
    const ULONG t = ULONG(*a) + *b;
    ULONG K;
    if (mode == 0)
    {
        if (t <= 210)
        {
            *a = *b = 0;
            return TRUE;
        }
        K = ((t - 210) / F) * F;
    }
    else
    {
        K = (t / F) * F;
    }
    if (K > avail)
        K = (avail / F) * F;
    CutEnd(a, b, t - K);
    return TRUE;
}

VOID ISR_TransferIPDataToDsp(PCHANNEL pCh, USHORT r)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_DOWN];
    r = USHORT(r & ~1u);
    if (r < s.wRingStart || r > s.wRingEnd || !InRing(s, s.wWrPtr))
        return;
    Pieces f;
    if (r > s.wWrPtr)
    {
        f.a = USHORT((r - s.wWrPtr) * 2);
        f.b = 0;
    }
    else
    {
        f.a = USHORT((s.wRingEnd - s.wWrPtr) * 2);
        f.b = USHORT((r - s.wRingStart) * 2);
    }
    const ULONG waiting = FIFO_QueryBytes(s.pQ);
    BOOLEAN go;
    if (s.ucCodec == IP_CODEC_G729A)
        go = IP_AlignUpStrmLen(0, &f.a, &f.b, s.ucCodec, USHORT(waiting < 0xFFFF ? waiting : 0xFFFF));
    else
        go = IP_AlignDwnStrmLen(&f.a, &f.b, s.ucCodec);
    if (!go)
        return;
    const ULONG space = ULONG(f.a) + f.b;
    // An even number of bytes, so that no byte is left behind half a word.
    const ULONG want = (waiting < space ? waiting : space) & ~1u;
    UCHAR buf[1024];
    RtlFillMemory(buf, sizeof buf, 0xFF);
    const ULONG n = want != 0 ? FIFO_Read(s.pQ, buf, want) : 0;
    RingPut(pCh, s, buf, n);
    ULONG fill = 0;
    const UCHAR* silence = Silence(s.ucCodec);
    const ULONG left = space - n;
    if (silence != nullptr && left > IP_SILENCE_BYTES)
    {
        fill = left - IP_SILENCE_BYTES;
        RingPut(pCh, s, silence, fill);
    }
    io_IPWriteDwnWritePtr(pCh, USHORT(s.wWrPtr - s.wRingStart));
    const USHORT total = USHORT(n + fill);
    (void)ISR_SendChMsgToDll(pCh, SYS_IP_WriteToDSP, sizeof total, &total);
}

VOID ISR_TransferIPDataFromDsp(PCHANNEL pCh, USHORT w)
{
    IP_STREAM& s = pCh->IpStream[IP_STREAM_UP];
    if (w < s.wRingStart || w > s.wRingEnd || !InRing(s, s.wRdPtr))
    {
        DbgPrint("fata error: @ISR_TransferIPDataFromDsp(ch=%u): DSP Writer-pointer=%04x out of range! ",
                 pCh->wChNo, w);
        return;
    }
    Pieces f;
    if (w >= s.wRdPtr)
    {
        f.a = USHORT((w - s.wRdPtr) * 2);
        f.b = 0;
    }
    else
    {
        f.a = USHORT((s.wRingEnd - s.wRdPtr) * 2);
        f.b = USHORT((w - s.wRingStart) * 2);
    }
    if (s.ucCodec == IP_CODEC_G729A)
        (void)IP_AlignUpStrmLen(1, &f.a, &f.b, s.ucCodec, 65535);
    if (f.a + f.b == 0)
        return;
    UCHAR buf[384];
    ULONG got = 0;
    const USHORT want[2] = {f.a, f.b};
    for (ULONG i = 0; i < 2; ++i)
    {
        if (want[i] == 0)
            continue;
        const USHORT words = io_IPReadDspBlock(pCh, s.wRdPtr, buf + got, want[i]);
        if (ULONG(words) * 2 != want[i])
        {
            if (i == 0)
                DbgPrint("ISR_TransferIPDataFromDsp(0X%X): toBeRead[0X%XBytes],read[0X%XBytes]\n", pCh->wChNo,
                         want[i], words * 2);
            else
                DbgPrint("ISR_TransferIPDataFromDsp[0]: toBeRead[0X%XBytes],read[0X%XBytes]\n", want[i],
                         words * 2);
        }
        got += ULONG(words) * 2;
        s.wRdPtr = USHORT(s.wRdPtr + words);
        if (s.wRdPtr >= s.wRingEnd)
            s.wRdPtr = s.wRingStart;
    }
    io_IPWriteUpReadPtr(pCh, USHORT(s.wRdPtr - s.wRingStart));
    if (FIFO_Append(s.pQ, got, buf))
    {
        const USHORT total = USHORT(got);
        (void)ISR_SendChMsgToDll(pCh, SYS_IP_ReadToDSP, sizeof total, &total);
    }
}

VOID ISR_IPHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucDir)
{
    switch (wEvent)
    {
    case IP_EV_TRANSFER:
        if (ucDir == 0)
        {
            IP_STREAM& s = pCh->IpStream[IP_STREAM_DOWN];
            if (s.ucState != IP_ST_CLOSED)
            {
                s.wRdPtr = USHORT(io_IPReadDwnReadPtr(pCh) + s.wRingStart);
                ISR_TransferIPDataToDsp(pCh, s.wRdPtr);
            }
        }
        else
        {
            IP_STREAM& s = pCh->IpStream[IP_STREAM_UP];
            if (s.ucState == IP_ST_RUNNING)
            {
                s.wWrPtr = USHORT(io_IPReadUpWritePtr(pCh) + s.wRingStart);
                ISR_TransferIPDataFromDsp(pCh, s.wWrPtr);
            }
        }
        break;
    case IP_EV_OPEN_UP:
        OpenUp(pCh);
        break;
    case IP_EV_OPEN_DOWN:
        OpenDown(pCh);
        break;
    case IP_EV_CLOSE_UP:
        CloseUp(pCh);
        break;
    case IP_EV_CLOSE_DOWN:
        CloseDown(pCh);
        break;
    default:
        break;
    }
}

VOID DllCmd_OpenIPChan(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = StreamChannel(pB, pCmd);
    if (pCh == nullptr)
        return;
    const UCHAR codec = pCmd->pMsg[0];
    if (pCmd->Head.ucCmd == E_DLLCMD_OpenIPChan_UpStrm)
    {
        pCh->IpStream[IP_STREAM_UP].ucCodec = codec;
        ISR_IPHandler(pCh, IP_EV_OPEN_UP, 1);
    }
    else
    {
        pCh->IpStream[IP_STREAM_DOWN].ucCodec = codec;
        ISR_IPHandler(pCh, IP_EV_OPEN_DOWN, 0);
    }
}

VOID DllCmd_CloseIPChan(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = StreamChannel(pB, pCmd);
    if (pCh == nullptr)
        return;
    if (pCmd->Head.ucCmd == E_DLLCMD_CloseIPChan_UpStrm)
        ISR_IPHandler(pCh, IP_EV_CLOSE_UP, 1);
    else
        ISR_IPHandler(pCh, IP_EV_CLOSE_DOWN, 0);
}

// ---- DSP5502 boards -------------------------------------------------------------

VOID DllCmd_IpSndRcv(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    if (pCh->pIpDllToSysQ == nullptr || pCh->pIpSysToDllQ == nullptr || pCh->ucPcmIdx >= pB->ucMaxPcm ||
        pB->pPcm == nullptr)
        return;
    const UCHAR opt = pCmd->Head.wLen >= 1 ? pCmd->pMsg[0] : 0;
    const USHORT on = opt == 1 ? 0x101 : 1;
    PPCM pPcm = &pB->pPcm[pCh->ucPcmIdx];
    const ULONG bit = 1u << ((pCh->ucTs + 31u) & 31u);
    USHORT r;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_StartIpSnd:
        pCh->wSndCmd = on;
        r = WriteIpWord(pB, pCh->pDspWin, pCh->ucIpDspSel, pCh->wSndCmdAddr, pCh->wSndCmd);
        DbgPrint("tqz Start Ip Snd:---dsp=%d,wch=%d,wIpch=%d,wSndCmdAddr=0x%04x,wSndCmd=%d,read=%d\n",
                 pCh->ucIpDspSel, pCh->wChNo, pCh->dwIpChNo, pCh->wSndCmdAddr / 2, pCh->wSndCmd, r);
        pCh->bSendOn = 1;
        pPcm->dwSendMask |= bit;
        break;
    case E_DLLCMD_StopIpSnd:
        pCh->wSndCmd = 0;
        r = WriteIpWord(pB, pCh->pDspWin, pCh->ucIpDspSel, pCh->wSndCmdAddr, pCh->wSndCmd);
        DbgPrint("tqz Stop Ip Snd:---dsp=%d,wch=%d,wIpch=%d,wSndCmdAddr=0x%04x,wSndCmd=%d,read=%d\n",
                 pCh->ucIpDspSel, pCh->wChNo, pCh->dwIpChNo, pCh->wSndCmdAddr / 2, pCh->wSndCmd, r);
        pCh->bSendOn = 0;
        pPcm->dwSendMask &= ~bit;
        break;
    case E_DLLCMD_StartIpRcv:
        pCh->wRcvCmd = on;
        FIFO_Reset(pCh->pIpSysToDllQ);
        r = WriteIpWord(pB, pCh->pDspWin, pCh->ucIpDspSel, pCh->wRcvCmdAddr, pCh->wRcvCmd);
        DbgPrint("tqz Start Ip Rcv:---dsp=%d,wch=%d,wIpch=%d,wRcvCmdAddr=0x%04x,wRcvCmd=%d,read=%d\n",
                 pCh->ucIpDspSel, pCh->wChNo, pCh->dwIpChNo, pCh->wRcvCmdAddr / 2, pCh->wRcvCmd, r);
        break;
    case E_DLLCMD_StopIpRcv:
        pCh->wRcvCmd = 0;
        r = WriteIpWord(pB, pCh->pDspWin, pCh->ucIpDspSel, pCh->wRcvCmdAddr, pCh->wRcvCmd);
        DbgPrint("tqz Stop Ip Rcv:---dsp=%d,wch=%d,wIpch=%d,wRcvCmdAddr=0x%04x,wRcvCmd=%d,read=%d\n",
                 pCh->ucIpDspSel, pCh->wChNo, pCh->dwIpChNo, pCh->wRcvCmdAddr / 2, pCh->wRcvCmd, r);
        break;
    default:
        break;
    }
}

VOID ISR_Ip_Handler(PBOARD pB, PPCM pPcm)
{
    SendHalf(pB, pPcm);
    ReceiveHalf(pB, pPcm);
}

VOID io_IPCommitSend(PPCM pPcm)
{
    PBOARD pB = pPcm->pBoard;
    IP_DSP_WORDS& w = pPcm->IpWords;
    (void)WriteIpWord(pB, pPcm->pDspWin, pPcm->ucIpDspSel, w.wSysSndedNumAddr, w.wSysSendPacketNum);
    (void)WriteIpWord(pB, pPcm->pDspWin, pPcm->ucIpDspSel, w.wIpSysWRAddr, USHORT(w.wIpSysWRPntr / 2));
}

VOID IpDataRcv_TransferOK(PPCM pPcm, USHORT s)
{
    if (s >= IP_MAX_RCV || pPcm->pIpDmaBuf2 == nullptr)
    {
        DbgPrint("tqz IpDataRcv_TransferOK:wBlock 0x%04x >= IP_MAX_RCV ERROR\n", s / 2);
        return;
    }
    const ULONG rd = pPcm->IpWords.wRcvRdPntr;
    ULONG n = rd > s ? rd - s : IP_MAX_RCV - s + rd;
    ULONG at = s;
    while (n >= IP_RCV_REC_BYTES)
    {
        UCHAR rec[IP_RCV_REC_BYTES];
        for (ULONG i = 0; i < IP_RCV_REC_BYTES; ++i)
            rec[i] = pPcm->pIpDmaBuf2[(at + i) % IP_MAX_RCV];
        DeliverRecord(pPcm->pBoard, pPcm, rec);
        at = (at + IP_RCV_REC_BYTES) % IP_MAX_RCV;
        n -= IP_RCV_REC_BYTES;
    }
}
