// The LAPD link of an ISDN span: the link commands, the per-tick service, the
// link-up poll and the link operations on the signalling DSPs.
#include "services/Lapd.h"

#include "core/Message.h"
#include "hw/HostPort.h"
#include "services/ChannelServices.h"

namespace
{

constexpr USHORT kDescWords = 64; // descriptor ring, words
constexpr USHORT kDataWords = 512;
constexpr ULONG kPollsToLinkUp = 8;
constexpr USHORT kLineUpBit = 0x0002;

// The words of a link's rings, in the order of the address tables below.
enum
{
    TX_WR = 0, // transmit write index (driver)
    TX_RD,     // transmit read index (DSP)
    RX_WR,     // receive write index (DSP)
    RX_RD,     // receive read index (driver)
    TX_DESC,
    TX_DATA,
    RX_DESC,
    RX_DATA,
    RING_ITEMS
};

struct RingPlace
{
    USHORT wBase;
    USHORT wStride; // per link
};

// Host-port boards: word address base + i x stride.
constexpr RingPlace kHpiPlace[RING_ITEMS] = {
    {940, 1}, {942, 1}, {952, 1}, {954, 1}, {1992, 64}, {968, 512}, {3144, 64}, {2120, 512},
};
// DSP5502 boards: byte address base + u x stride.
constexpr RingPlace kHdcPlace[RING_ITEMS] = {
    {0x32B0, 2},   {0x32B8, 2},    {0x32E0, 2},   {0x32E8, 2},
    {0x43A0, 128}, {0x33A0, 1024}, {0x55A0, 128}, {0x45A0, 1024},
};

// The other words of a link.
constexpr USHORT kHpiCtrl = 4444;
constexpr USHORT kHpiPara = 384;
constexpr USHORT kHpiStatus = 388;
constexpr USHORT kHdcCrc = 0x23F0;
constexpr USHORT kHdcCtrl = 0x6A00;
constexpr USHORT kHdcPara0 = 0x2A00;
constexpr USHORT kHdcPara1 = 0x2A08;
constexpr USHORT kHdcStatus = 0x2A10;
constexpr USHORT kHdcStatusStep = 8;

// The two doors to a link's rings: one word, and a run of words that does
// not pass the end of its ring.
struct LapdDoor
{
    USHORT (*Get)(PPCM pPcm, ULONG item, USHORT wAt);
    VOID (*Put)(PPCM pPcm, ULONG item, USHORT wAt, USHORT w);
    VOID (*GetRun)(PPCM pPcm, ULONG item, USHORT wAt, PUSHORT p, ULONG n);
    VOID (*PutRun)(PPCM pPcm, ULONG item, USHORT wAt, const USHORT* p, ULONG n);
    BOOLEAN bHpi; // the host-port boards print the transmit pointers
};

// ---- Host-port door --------------------------------------------------------

VOID HpiAt(PPCM pPcm, ULONG item, USHORT wAt, SHORT nBelow)
{
    io_SetPcmBlockAddr(pPcm, kHpiPlace[item].wBase, kHpiPlace[item].wStride, SHORT(wAt + nBelow),
                       pPcm->pBoard);
}

USHORT HpiGet(PPCM pPcm, ULONG item, USHORT wAt)
{
    HpiAt(pPcm, item, wAt, 0);
    return HpiReadData(pPcm->pHpiReg);
}

VOID HpiPut(PPCM pPcm, ULONG item, USHORT wAt, USHORT w)
{
    HpiAt(pPcm, item, wAt, 0);
    HpiWriteData(pPcm->pHpiReg, w);
}

VOID HpiGetRun(PPCM pPcm, ULONG item, USHORT wAt, PUSHORT p, ULONG n)
{
    HpiAt(pPcm, item, wAt, 0);
    HpiReadRun(pPcm->pHpiReg, p, n);
}

// Frame data goes in pairs; a descriptor word by word.
VOID HpiPutRun(PPCM pPcm, ULONG item, USHORT wAt, const USHORT* p, ULONG n)
{
    HpiAt(pPcm, item, wAt, -1);
    if (item == TX_DATA)
        HpiWriteRun(pPcm->pHpiReg, p, n);
    else
        HpiWriteWords(pPcm->pHpiReg, p, n);
}

constexpr LapdDoor kHpiDoor = {HpiGet, HpiPut, HpiGetRun, HpiPutRun, TRUE};

// ---- DSP5502 door ----------------------------------------------------------

USHORT HdcAddr(PPCM pPcm, USHORT wBase, USHORT wStride)
{
    return USHORT(wBase + (pPcm->ucDspSelTs & 3) * wStride);
}

ULONG HdcRead(PPCM pPcm, USHORT wAddr, PUSHORT p, ULONG n)
{
    PFN_DSP_MEM pRead = pPcm->pBoard->ops.ReadDspBurstEx;
    if (pRead == nullptr)
    {
        RtlZeroMemory(p, n * sizeof(USHORT));
        return 0;
    }
    return pRead(pPcm->pDevExt, pPcm->pDspWin, pPcm->ucLinkDspSel[0], wAddr, p, n);
}

ULONG HdcWrite(PPCM pPcm, USHORT wAddr, const USHORT* p, ULONG n)
{
    PFN_DSP_MEM pWrite = pPcm->pBoard->ops.WriteDsp32;
    if (pWrite == nullptr)
        return 0;
    return pWrite(pPcm->pDevExt, pPcm->pDspWin, pPcm->ucLinkDspSel[0], wAddr, const_cast<PUSHORT>(p), n);
}

USHORT HdcItemAddr(PPCM pPcm, ULONG item, USHORT wAt)
{
    return USHORT(HdcAddr(pPcm, kHdcPlace[item].wBase, kHdcPlace[item].wStride) + 2 * wAt);
}

USHORT HdcGet(PPCM pPcm, ULONG item, USHORT wAt)
{
    USHORT w = 0;
    HdcRead(pPcm, HdcItemAddr(pPcm, item, wAt), &w, 1);
    return w;
}

VOID HdcPut(PPCM pPcm, ULONG item, USHORT wAt, USHORT w)
{
    HdcWrite(pPcm, HdcItemAddr(pPcm, item, wAt), &w, 1);
}

VOID HdcGetRun(PPCM pPcm, ULONG item, USHORT wAt, PUSHORT p, ULONG n)
{
    if (n != 0)
        HdcRead(pPcm, HdcItemAddr(pPcm, item, wAt), p, n);
}

// A descriptor as two words, the length first.
VOID HdcPutRun(PPCM pPcm, ULONG item, USHORT wAt, const USHORT* p, ULONG n)
{
    if (item == TX_DESC)
    {
        for (ULONG k = 0; k < n; ++k)
            HdcPut(pPcm, item, USHORT(wAt + k), p[k]);
        return;
    }
    if (n != 0)
        HdcWrite(pPcm, HdcItemAddr(pPcm, item, wAt), p, n);
}

constexpr LapdDoor kHdcDoor = {HdcGet, HdcPut, HdcGetRun, HdcPutRun, FALSE};

// ---- The rings -------------------------------------------------------------

BOOLEAN IndexSound(USHORT w)
{
    return w < kDescWords && (w & 1) == 0;
}

USHORT NextIndex(USHORT w)
{
    return USHORT((w + 2) % kDescWords);
}

// n words at wAt of a data ring, continued at its start.
VOID RingRun(PPCM pPcm, const LapdDoor* d, ULONG item, USHORT wAt, PUSHORT p, ULONG n, BOOLEAN bWrite)
{
    const ULONG first = n < ULONG(kDataWords - wAt) ? n : ULONG(kDataWords - wAt);
    if (bWrite)
    {
        d->PutRun(pPcm, item, wAt, p, first);
        if (n > first)
            d->PutRun(pPcm, item, 0, p + first, n - first);
    }
    else
    {
        d->GetRun(pPcm, item, wAt, p, first);
        if (n > first)
            d->GetRun(pPcm, item, 0, p + first, n - first);
    }
}

ULONG SendFrame(PPCM pPcm, const LapdDoor* d, USHORT L, const UCHAR* pFrame)
{
    const USHORT R = d->Get(pPcm, TX_RD, 0);
    const USHORT W = d->Get(pPcm, TX_WR, 0);
    if (!IndexSound(R) || !IndexSound(W) || L > LAPD_SEND_FRAME_MAX)
    {
        DbgPrint("%d# pcm LAPD transmit ring out of range: read %u write %u length %u\n",
                 ULONG(pPcm->ucPcmId), ULONG(R), ULONG(W), ULONG(L));
        return 0;
    }
    const ULONG free = R > W ? ULONG(R - W) : ULONG(kDescWords - (W - R));
    if (free < 3)
        return 0;
    USHORT oldest[2], prev[2];
    d->GetRun(pPcm, TX_DESC, R, oldest, 2);
    d->GetRun(pPcm, TX_DESC, W == 0 ? USHORT(kDescWords - 2) : USHORT(W - 2), prev, 2);
    const ULONG Q = oldest[1];
    ULONG P = ULONG(prev[1]) + (ULONG(prev[0]) + 1) / 2;
    ULONG F;
    if (free != kDescWords)
    {
        if (Q >= kDataWords || prev[1] >= kDataWords || prev[0] > LAPD_SEND_FRAME_MAX)
        {
            DbgPrint("%d# pcm LAPD transmit descriptor out of range: 0x%x 0x%x %u\n", ULONG(pPcm->ucPcmId), Q,
                     ULONG(prev[1]), ULONG(prev[0]));
            return 0;
        }
        if (P >= kDataWords)
            P -= kDataWords;
        if (d->bHpi)
            DbgPrint("%d# pcm BufDspPnt 0x%x BufHwPnt 0x%x", ULONG(pPcm->ucPcmId), Q, P);
        // Data up to the oldest unsent frame is in use; when the next offset
        // has come round to it, the ring is full.
        F = Q > P ? Q - P : (Q == P ? 0 : Q + kDataWords - P);
    }
    else
    {
        if (d->bHpi)
            DbgPrint("full %d# pcm BufDspPnt 0x%x BufHwPnt 0x%x", ULONG(pPcm->ucPcmId), Q, P);
        F = kDataWords;
        P = 0;
    }
    if (2 * F < L)
        return 0;

    USHORT words[kDataWords];
    const ULONG n = (ULONG(L) + 1) / 2;
    words[n > 0 ? n - 1 : 0] = 0;
    RtlCopyMemory(words, pFrame, L);
    RingRun(pPcm, d, TX_DATA, USHORT(P), words, n, TRUE);
    const USHORT desc[2] = {L, USHORT(P)};
    d->PutRun(pPcm, TX_DESC, W, desc, 2);
    d->Put(pPcm, TX_WR, 0, NextIndex(W));
    return 1;
}

ULONG RecvFrame(PPCM pPcm, const LapdDoor* d, PUCHAR pBuf)
{
    const USHORT Wd = d->Get(pPcm, RX_WR, 0);
    const USHORT R = d->Get(pPcm, RX_RD, 0);
    if (!IndexSound(Wd) || !IndexSound(R))
    {
        DbgPrint("%d# pcm LAPD receive ring out of range: write %u read %u\n", ULONG(pPcm->ucPcmId),
                 ULONG(Wd), ULONG(R));
        return 0;
    }
    if (Wd == R)
        return 0;
    USHORT desc[2];
    d->GetRun(pPcm, RX_DESC, R, desc, 2);
    const ULONG L = desc[0] > LAPD_RCV_FRAME_MAX ? LAPD_RCV_FRAME_MAX : desc[0];
    if (desc[1] >= kDataWords)
    {
        // The frame cannot be found: passed over.
        DbgPrint("%d# pcm LAPD receive descriptor out of range: offset 0x%x\n", ULONG(pPcm->ucPcmId),
                 ULONG(desc[1]));
        d->Put(pPcm, RX_RD, 0, NextIndex(R));
        return 0;
    }
    USHORT words[(LAPD_RCV_FRAME_MAX + 1) / 2];
    RingRun(pPcm, d, RX_DATA, desc[1], words, (L + 1) / 2, FALSE);
    RtlCopyMemory(pBuf, words, L);
    d->Put(pPcm, RX_RD, 0, NextIndex(R));
    return L;
}

// ---- The service -----------------------------------------------------------

BOOLEAN HasLink(PPCM pPcm)
{
    return (pPcm->ucSsx == 0 || pPcm->ucSsx == 2) && pPcm->IsdnLink.pSendIFrm != nullptr;
}

VOID QueueIFrm(PPCM pPcm, const DLLCMD_ITEM* pCmd)
{
    const USHORT L = pCmd->Head.wLen;
    if (L > LAPD_SEND_FRAME_MAX)
    {
        // It would never fit the DSP's ring and would hold every later frame.
        DbgPrint("%d# pcm I-frame of %u bytes refused\n", ULONG(pPcm->ucPcmId), ULONG(L));
        return;
    }
    UCHAR item[FIFO_ITEM_HEAD_SIZE + LAPD_SEND_FRAME_MAX];
    RtlCopyMemory(item, &pCmd->Head, FIFO_ITEM_HEAD_SIZE);
    RtlCopyMemory(item + FIFO_ITEM_HEAD_SIZE, pCmd->pMsg, L);
    FIFO_AppendMsg(pPcm->IsdnLink.pSendIFrm, FIFO_ITEM_HEAD_SIZE + L,
                   reinterpret_cast<const FIFO_ITEM*>(item));
}

USHORT MsgWord(const DLLCMD_ITEM* pCmd, ULONG k)
{
    return USHORT(pCmd->pMsg[2 * k] | (pCmd->pMsg[2 * k + 1] << 8));
}

} // namespace

// ---- Host-port runs, shared with the spy reader -------------------------------

VOID HpiReadRun(PHPI_REGS pHpi, PUSHORT p, ULONG n)
{
    ULONG k = 0;
    for (; k + 2 <= n; k += 2)
    {
        const ULONG dw = HpiReadDataInc32(pHpi);
        p[k] = USHORT(dw);
        p[k + 1] = USHORT(dw >> 16);
    }
    if (k < n)
        p[k] = HpiReadDataInc(pHpi);
}

VOID HpiWriteRun(PHPI_REGS pHpi, const USHORT* p, ULONG n)
{
    ULONG k = 0;
    for (; k + 2 <= n; k += 2)
        HpiWriteDataInc32(pHpi, ULONG(p[k]) | (ULONG(p[k + 1]) << 16));
    if (k < n)
        HpiWriteDataInc(pHpi, p[k]);
}

// ---- Link operations ---------------------------------------------------------

VOID io_ISDNWriteCtrlWord(PPCM pPcm, USHORT wCtrl)
{
    io_SetPcmBlockAddr(pPcm, kHpiCtrl, 1, -1, pPcm->pBoard);
    HpiWriteDataInc(pPcm->pHpiReg, wCtrl);
}

ULONG io_ISDNSendIFrm(PPCM pPcm, USHORT wLen, PUCHAR pFrame)
{
    return SendFrame(pPcm, &kHpiDoor, wLen, pFrame);
}

ULONG io_ISDNRcvIFrm(PPCM pPcm, PUCHAR pBuf)
{
    return RecvFrame(pPcm, &kHpiDoor, pBuf);
}

ULONG io_ISDNReadLapdStatus(PPCM pPcm, USHORT wStatus[3])
{
    for (ULONG k = 0; k < ISDN_LAPD_STATUS_WORDS; ++k)
    {
        io_SetPcmBlockAddr(pPcm, USHORT(kHpiStatus + 2 * k), 1, 0, pPcm->pBoard);
        wStatus[k] = HpiReadData(pPcm->pHpiReg);
    }
    return 2 * ISDN_LAPD_STATUS_WORDS;
}

VOID io_ISDNSetCrcMode(PPCM pPcm, UCHAR ucMode)
{
    DbgPrint("io_ISDNSetCrcMode: ucPcmId %d, ucCrcMode %d", ULONG(pPcm->ucPcmId), ULONG(ucMode));
    io_SetPcmBlockAddr(pPcm, pPcm->IsdnLink.wCrcModeAddr, 0, 0, pPcm->pBoard);
    HpiWriteData(pPcm->pHpiReg, ucMode);
}

VOID io_ISDNSetLinkPara(PPCM pPcm, PUSHORT pWords)
{
    for (ULONG k = 0; k < 2; ++k)
    {
        io_SetPcmBlockAddr(pPcm, USHORT(kHpiPara + 2 * k), 1, -1, pPcm->pBoard);
        HpiWriteDataInc(pPcm->pHpiReg, pWords[k]);
        HpiWriteDataInc(pPcm->pHpiReg, pWords[k]);
    }
}

VOID io_HDCISDNWriteCtrlWord(PPCM pPcm, USHORT wCtrl)
{
    HdcWrite(pPcm, HdcAddr(pPcm, kHdcCtrl, 2), &wCtrl, 1);
}

ULONG io_HDCISDNSendIFrm(PPCM pPcm, USHORT wLen, PUCHAR pFrame)
{
    return SendFrame(pPcm, &kHdcDoor, wLen, pFrame);
}

ULONG io_HDCISDNRcvIFrm(PPCM pPcm, PUCHAR pBuf)
{
    return RecvFrame(pPcm, &kHdcDoor, pBuf);
}

ULONG io_HDCISDNReadLapdStatus(PPCM pPcm, USHORT wStatus[3])
{
    for (ULONG k = 0; k < ISDN_LAPD_STATUS_WORDS; ++k)
        HdcRead(pPcm, HdcAddr(pPcm, USHORT(kHdcStatus + kHdcStatusStep * k), 2), &wStatus[k], 1);
    return 2 * ISDN_LAPD_STATUS_WORDS;
}

VOID io_HDCISDNSetCrcMode(PPCM pPcm, UCHAR ucMode)
{
    DbgPrint("io_ISDNSetCrcMode: ucPcmId %d, ucCrcMode %d", ULONG(pPcm->ucPcmId), ULONG(ucMode));
    const USHORT w = ucMode;
    HdcWrite(pPcm, HdcAddr(pPcm, kHdcCrc, 2), &w, 1);
}

VOID io_HDCISDNSetLinkPara(PPCM pPcm, PUSHORT pWords)
{
    const USHORT at[2] = {HdcAddr(pPcm, kHdcPara0, 2), HdcAddr(pPcm, kHdcPara1, 2)};
    for (ULONG k = 0; k < 2; ++k)
        HdcWrite(pPcm, at[k], &pWords[k], 1);
    USHORT back[2];
    for (ULONG k = 0; k < 2; ++k)
        HdcRead(pPcm, at[k], &back[k], 1);
}

// ---- Commands and ticks ------------------------------------------------------

VOID DllCmd_Isdn(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PPCM pPcm = &pB->pPcm[pCmd->Head.wPara];
    if (!HasLink(pPcm))
        return;
    ISDN_LINK_CTRL& link = pPcm->IsdnLink;
    const BOARD_OPS& ops = pB->ops;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_ISDNSetCrcMode:
        if (ops.LinkSetCrcMode != nullptr)
            ops.LinkSetCrcMode(pPcm, pCmd->pMsg[0]);
        break;
    case E_DLLCMD_ISDNLapdStatusCredit:
        link.ucLapdStatusCredit = UCHAR(link.ucLapdStatusCredit + 1);
        break;
    case E_DLLCMD_ISDNRcvIFrmCredit:
        link.ucRcvIFrmCredit = UCHAR(link.ucRcvIFrmCredit + pCmd->pMsg[0]);
        break;
    case E_DLLCMD_ISDNSendIFrm:
        QueueIFrm(pPcm, pCmd);
        break;
    case E_DLLCMD_ISDNSetLinkPara:
    {
        USHORT w[2] = {MsgWord(pCmd, 0), MsgWord(pCmd, 1)};
        if (ops.LinkSetTimers != nullptr)
            ops.LinkSetTimers(pPcm, w);
        break;
    }
    default:
        break;
    }
}

VOID ISR_ISDNLinkHandler(PPCM pPcm)
{
    if (!HasLink(pPcm))
        return;
    ISDN_LINK_CTRL& link = pPcm->IsdnLink;
    const BOARD_OPS& ops = pPcm->pBoard->ops;
    if (ops.LinkSendFrame == nullptr || ops.LinkRecvFrame == nullptr || ops.LinkGetStatus == nullptr)
        return;

    while (PFIFO_ITEM pItem = FIFO_PeekMsg(link.pSendIFrm))
    {
        if (!ops.LinkSendFrame(pPcm, pItem->Head.wLen, pItem->Msg.ucData))
            break;
        FIFO_RemoveMsg(link.pSendIFrm);
        link.ucSysISDNSendIFrmCount = UCHAR(link.ucSysISDNSendIFrmCount + 1);
    }
    if (link.ucSysISDNSendIFrmCount != 0 &&
        ISR_SendPcmMsgToDll(pPcm, SYS_ISDNSentIFrm, 1, &link.ucSysISDNSendIFrmCount))
        link.ucSysISDNSendIFrmCount = 0;

    while (link.ucRcvIFrmCredit != 0)
    {
        UCHAR frame[LAPD_RCV_FRAME_MAX];
        const ULONG L = ops.LinkRecvFrame(pPcm, frame);
        if (L == 0)
            break;
        if (ISR_SendPcmMsgToDll(pPcm, SYS_ISDNRcvIFrm, USHORT(L), frame))
            link.ucRcvIFrmCredit = UCHAR(link.ucRcvIFrmCredit - 1);
        else
            DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_ISDNRcvIFrm error!!\n", ULONG(pPcm->ucPcmId));
    }

    if (link.ucLapdStatusCredit == 0)
        return;
    USHORT status[ISDN_LAPD_STATUS_WORDS];
    ops.LinkGetStatus(pPcm, status);
    if (RtlCompareMemory(status, link.wLapdStatus, sizeof(status)) == sizeof(status))
        return;
    RtlCopyMemory(link.wLapdStatus, status, sizeof(status));
    if (ISR_SendPcmMsgToDll(pPcm, SYS_ISDNRcvLapdStatus, USHORT(sizeof(status)), status))
        link.ucLapdStatusCredit = UCHAR(link.ucLapdStatusCredit - 1);
    else
        DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_ISDNRcvLapdStatus error!!\n", ULONG(pPcm->ucPcmId));
}

VOID ISR_ISDNPollLinkUp(PPCM pPcm)
{
    ISDN_LINK_CTRL& link = pPcm->IsdnLink;
    VOID (*pSet)(PPCM, USHORT) = pPcm->pBoard->ops.LinkSetParam;
    if (pPcm->wLineStatus & kLineUpBit)
    {
        link.dwLinkUpPolls += 1;
        if (link.dwLinkUpPolls == kPollsToLinkUp && link.wLinkCtrl != LAPD_LINK_UP)
        {
            link.wLinkCtrl = LAPD_LINK_UP;
            if (pSet != nullptr)
                pSet(pPcm, LAPD_LINK_UP);
        }
        return;
    }
    link.dwLinkUpPolls = 0;
    if (link.wLinkCtrl != 0)
    {
        link.wLinkCtrl = 0;
        if (pSet != nullptr)
            pSet(pPcm, 0);
    }
}
