// The SS7 link commands and the host-port MTP2 link service.
#include "services/Ss7Link.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/HdcCtrlWords.h"
#include "hw/HostPort.h"
#include "services/ChannelServices.h"

namespace
{

// ---------------------------------------------------------------------------
// The link's areas on its DSP: base and stride by link index, size in words.

struct HpiArea
{
    USHORT wBase;
    USHORT wStride;
    USHORT wSize;
};

constexpr HpiArea kLinkBlock{0x1180, 32, 32};
constexpr HpiArea kRxDesc{0x0580, 64, 64};
constexpr HpiArea kRxData{0x0180, 512, 512};
constexpr HpiArea kTxDesc{0x0A00, 64, 64};
constexpr HpiArea kTxData{0x0600, 512, 512};
constexpr HpiArea kChoDesc{0x1140, 32, 32};
constexpr HpiArea kChoData{0x0F40, 256, 256};
constexpr HpiArea kErrCodes{0x18F0, 64, SS7_ERRMSGSPC};

// Link block words.
enum
{
    LB_STATUS = 10, // 10-16: Link_Error, L2_Obstacle, Poc_Obstacle, Link_Status, CFSN, Error_Type, CMC
    LB_ERR_WR = 23,
    LB_RX_WR = 24,
    LB_RX_RD = 25,
    LB_CHO_WR = 26,
    LB_CHO_RD = 27,
    LB_TX_WR = 28,
    LB_TX_RD = 29,
};

// The longest MSU the transmit rings can ever take: one word of the data
// ring always stays free.
constexpr ULONG kMaxSendMsu = 2 * (512 - 1);

constexpr ULONG kSs7 = 7;

// A message read from the DSP: an MSU with its length word, the seven
// status words or the error words of one pass.
constexpr ULONG kMsgBufWords = 1 + (SS7_MAX_RCV_MSU + 1) / 2 > SS7_ERRMSGSPC ? 1 + (SS7_MAX_RCV_MSU + 1) / 2
                                                                             : SS7_ERRMSGSPC;

VOID SetAddr(PPCM pPcm, const HpiArea& a, LONG nOffset)
{
    io_SetPcmBlockAddr(pPcm, a.wBase, a.wStride, SHORT(nOffset), pPcm->pBoard);
}

USHORT ReadLinkWord(PPCM pPcm, ULONG w)
{
    SetAddr(pPcm, kLinkBlock, LONG(w));
    return HpiReadData(pPcm->pHpiReg);
}

VOID WriteLinkWord(PPCM pPcm, ULONG w, USHORT v)
{
    SetAddr(pPcm, kLinkBlock, LONG(w));
    HpiWriteData(pPcm->pHpiReg, v);
}

// A descriptor index as the DSP memory holds it: even and inside its area.
BOOLEAN IndexSound(USHORT i, const HpiArea& a)
{
    return (i & 1) == 0 && i < a.wSize;
}

USHORT NextIndex(USHORT i, const HpiArea& a)
{
    return USHORT(i + 2 >= a.wSize ? 0 : i + 2);
}

// nWords of a data ring from position pos (< size), two words an access
// except at the ring's last word or for a single word left.
VOID ReadRing(PPCM pPcm, const HpiArea& a, ULONG pos, PUSHORT pBuf, ULONG nWords)
{
    PHPI_REGS h = pPcm->pHpiReg;
    SetAddr(pPcm, a, LONG(pos));
    while (nWords > 0)
    {
        if (pos == ULONG(a.wSize) - 1 || nWords == 1)
        {
            *pBuf++ = HpiReadDataInc(h);
            pos += 1;
            nWords -= 1;
        }
        else
        {
            const ULONG dw = HpiReadDataInc32(h);
            *pBuf++ = USHORT(dw);
            *pBuf++ = USHORT(dw >> 16);
            pos += 2;
            nWords -= 2;
        }
        if (pos == a.wSize)
        {
            pos = 0;
            SetAddr(pPcm, a, 0);
        }
    }
}

VOID WriteRing(PPCM pPcm, const HpiArea& a, ULONG pos, const USHORT* pBuf, ULONG nWords)
{
    PHPI_REGS h = pPcm->pHpiReg;
    SetAddr(pPcm, a, LONG(pos) - 1);
    while (nWords > 0)
    {
        if (pos == ULONG(a.wSize) - 1 || nWords == 1)
        {
            HpiWriteDataInc(h, *pBuf++);
            pos += 1;
            nWords -= 1;
        }
        else
        {
            HpiWriteDataInc32(h, ULONG(pBuf[0]) | (ULONG(pBuf[1]) << 16));
            pBuf += 2;
            pos += 2;
            nWords -= 2;
        }
        if (pos == a.wSize)
        {
            pos = 0;
            SetAddr(pPcm, a, -1);
        }
    }
}

// One MSU from a descriptor ring into pBuf (u16 L, then the bytes).
ULONG ReadMsu(PPCM pPcm, ULONG wrWord, ULONG rdWord, const HpiArea& desc, const HpiArea& data, PUSHORT pBuf,
              PCSTR pszLong)
{
    const USHORT w = ReadLinkWord(pPcm, wrWord);
    const USHORT r = ReadLinkWord(pPcm, rdWord);
    if (w == r)
        return 0;
    if (!IndexSound(w, desc) || !IndexSound(r, desc))
    {
        DbgPrint("#%u ss7 descriptor index out of range: write %u, read %u, nothing read\n",
                 ULONG(pPcm->ucPcmId), ULONG(w), ULONG(r));
        return 0;
    }
    SetAddr(pPcm, desc, r);
    ULONG len = HpiReadDataInc(pPcm->pHpiReg);
    const USHORT pos = HpiReadDataInc(pPcm->pHpiReg);
    if (len > SS7_MAX_RCV_MSU)
    {
        DbgPrint("%s", pszLong);
        len = SS7_MAX_RCV_MSU;
    }
    if (pos >= data.wSize)
    {
        // The data cannot be found: the descriptor is passed over.
        DbgPrint("#%u ss7 descriptor data offset %u out of range, MSU dropped\n", ULONG(pPcm->ucPcmId),
                 ULONG(pos));
        WriteLinkWord(pPcm, rdWord, NextIndex(r, desc));
        return 0;
    }
    pBuf[0] = USHORT(len);
    ReadRing(pPcm, data, pos, pBuf + 1, (len + 1) / 2);
    WriteLinkWord(pPcm, rdWord, NextIndex(r, desc));
    return len + 2;
}

// The seven status words in message order from link block words 10-16.
constexpr ULONG kStatusOrder[SS7_MTP2_STATUS_WORDS] = {3, 1, 2, 0, 4, 5, 6};
constexpr ULONG kCfsn = 4; // in message order

// The SS7 parameter command goes to the DSP5502 link words on the DSP5502
// boards, to the host-port link block on the others.
BOOLEAN ParaByDsp5502(PBOARD pB)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pB->wBoardMode);
    return BoardFamilyIsDsp5502(pRow->ucFamily) && (pRow->dwFlags & BOARD_F_SS7_PARA_HOST_PORT) == 0;
}

// Appends the whole item to the link's "SendMsu" FIFO when its MSU length
// word fits it.
VOID QueueMsu(SS7_LINK_CTRL& link, const DLLCMD_ITEM* pCmd)
{
    if (link.pSendMsu == nullptr)
        return;
    const ULONG n = FIFO_ITEM_HEAD_SIZE + pCmd->Head.wLen;
    PFIFO_ITEM pItem = FIFO_TryAppendMsg(link.pSendMsu, n);
    if (pItem == nullptr)
    {
        DbgPrint("fata error: FIFO_AppendMsg(\"SendMsu\") failed! Cmd=%u, Para=%u", ULONG(pCmd->Head.ucCmd),
                 ULONG(pCmd->Head.wPara));
        return;
    }
    pItem->Head = pCmd->Head;
    RtlCopyMemory(pItem->Msg.ucData, pCmd->pMsg, pCmd->Head.wLen);
    const ULONG len = ULONG(pItem->Msg.ucData[0]) | (ULONG(pItem->Msg.ucData[1]) << 8);
    if (len + 2 > pCmd->Head.wLen)
    {
        DbgPrint("ss7 MSU length %u does not fit its %u parameter bytes, dropped\n", len,
                 ULONG(pCmd->Head.wLen));
        return;
    }
    FIFO_CommitMsg(link.pSendMsu, n);
}

VOID AddCredit(USHORT& credit, const DLLCMD_ITEM* pCmd)
{
    credit = USHORT(credit + pCmd->pMsg[0]);
}

} // namespace

VOID DllCmd_Ss7(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const USHORT wPara = pCmd->Head.wPara;
    const ULONG k = wPara >> 8;
    if (k > 31)
    {
        DbgPrint("error, link id >31 param= %x\n", ULONG(wPara));
        return;
    }
    const ULONG j = wPara & 0xFF;
    if (j >= pB->ucMaxPcm || pB->pPcm == nullptr)
    {
        DbgPrint("error, pcm id %u >= %u param= %x\n", j, ULONG(pB->ucMaxPcm), ULONG(wPara));
        return;
    }
    const UCHAR code = pCmd->Head.ucCmd;
    const ULONG need = code == E_DLLCMD_SS7SendMsu || code == E_DLLCMD_SS7LinkSendMsu ? 2
                       : code == E_DLLCMD_SS7SetLinkPara || code == E_DLLCMD_SS7LinkSetPara
                           ? SS7_LINK_PARA_BYTES
                           : 1;
    if (pCmd->Head.wLen < need)
    {
        DbgPrint("ss7 command %u with %u parameter bytes of %u dropped\n", ULONG(code),
                 ULONG(pCmd->Head.wLen), need);
        return;
    }
    PPCM pPcm = &pB->pPcm[j];
    SS7_LINK_CTRL& link0 = pPcm->Ss7Link[0];
    SS7_LINK_CTRL& linkK = pPcm->Ss7Link[1 + k];
    USHORT w[7];
    switch (code)
    {
    case E_DLLCMD_SS7SendMsu:
        QueueMsu(link0, pCmd);
        break;
    case E_DLLCMD_SS7SetLinkPara:
        RtlCopyMemory(w, pCmd->pMsg, SS7_LINK_PARA_BYTES);
        if (ParaByDsp5502(pB))
            io_HDCSS7SetLinkPara(pPcm, w);
        else
            io_SS7SetLinkPara(pPcm, w);
        break;
    case E_DLLCMD_SS7RcvMsuCredit:
        AddCredit(link0.wRcvMsuCredit, pCmd);
        break;
    case E_DLLCMD_SS7ChoMsuCredit:
        AddCredit(link0.wChoMsuCredit, pCmd);
        break;
    case E_DLLCMD_SS7StatusCredit:
        AddCredit(link0.wStatusCredit, pCmd);
        break;
    case E_DLLCMD_SS7LinkSendMsu:
        if (linkK.wEnabled == 1)
            QueueMsu(linkK, pCmd);
        break;
    case E_DLLCMD_SS7LinkSetPara:
        RtlCopyMemory(w, pCmd->pMsg, SS7_LINK_PARA_BYTES);
        io_HDCSS7_31SetLinkPara(pPcm, UCHAR(k), w);
        break;
    case E_DLLCMD_SS7LinkRcvMsuCredit:
        AddCredit(linkK.wRcvMsuCredit, pCmd);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Host-port operations.

VOID io_SS7SetLinkPara(PPCM pPcm, const USHORT wPara[7])
{
    PHPI_REGS h = pPcm->pHpiReg;
    SetAddr(pPcm, kLinkBlock, -1);
    for (ULONG i = 0; i < 6; i += 2)
        HpiWriteDataInc32(h, ULONG(wPara[i]) | (ULONG(wPara[i + 1]) << 16));
    HpiWriteDataInc(h, wPara[6]);
}

ULONG io_SS7SendMsu(PPCM pPcm, const UCHAR* pMsg)
{
    const ULONG len = ULONG(pMsg[0]) | (ULONG(pMsg[1]) << 8);
    const USHORT r = ReadLinkWord(pPcm, LB_TX_RD);
    const USHORT w = ReadLinkWord(pPcm, LB_TX_WR);
    if (!IndexSound(w, kTxDesc) || !IndexSound(r, kTxDesc))
    {
        DbgPrint("#%u ss7 transmit descriptor index out of range: write %u, read %u\n", ULONG(pPcm->ucPcmId),
                 ULONG(w), ULONG(r));
        return 0;
    }
    const ULONG freeDesc = r > w ? ULONG(r - w) : ULONG(kTxDesc.wSize) - (w - r);
    if (freeDesc < 3)
        return 0;
    // The data continues after the MSU queued last.
    PHPI_REGS h = pPcm->pHpiReg;
    SetAddr(pPcm, kTxDesc, w == 0 ? kTxDesc.wSize - 2 : w - 2);
    const ULONG prevLen = HpiReadDataInc(h);
    const ULONG prevPos = HpiReadDataInc(h);
    ULONG p = prevPos + prevLen / 2 + prevLen % 2;
    if (p >= kTxData.wSize)
        p -= kTxData.wSize;
    ULONG freeData = kTxData.wSize;
    ULONG q = 0;
    if (r != w)
    {
        SetAddr(pPcm, kTxDesc, r + 1);
        q = HpiReadData(h);
        freeData = q > p ? q - p : kTxData.wSize - (p - q);
    }
    if (p >= kTxData.wSize || q >= kTxData.wSize)
    {
        DbgPrint("#%u ss7 transmit data offset out of range: %u, %u\n", ULONG(pPcm->ucPcmId), p, q);
        return 0;
    }
    if (2 * freeData < len + 2)
        return 0;
    // Whole words: an odd length's last word carries one byte.
    USHORT data[kMaxSendMsu / 2 + 1];
    const ULONG nWords = (len + 1) / 2;
    data[nWords - 1] = 0;
    RtlCopyMemory(data, pMsg + 2, len);
    WriteRing(pPcm, kTxData, p, data, nWords);
    SetAddr(pPcm, kTxDesc, LONG(w) - 1);
    HpiWriteDataInc(h, USHORT(len));
    HpiWriteDataInc(h, USHORT(p));
    WriteLinkWord(pPcm, LB_TX_WR, NextIndex(w, kTxDesc));
    return 1;
}

ULONG io_SS7RcvMsu(PPCM pPcm, PUSHORT pBuf)
{
    return ReadMsu(pPcm, LB_RX_WR, LB_RX_RD, kRxDesc, kRxData, pBuf,
                   "fata error @io_SS7RcvMsu():  RcvMsuLen>274!");
}

ULONG io_SS7ReadChoMsu(PPCM pPcm, PUSHORT pBuf)
{
    return ReadMsu(pPcm, LB_CHO_WR, LB_CHO_RD, kChoDesc, kChoData, pBuf,
                   "fata error @io_SS7ReadChoMsu():  RcvMsuLen>274!");
}

ULONG io_SS7ReadMtp2Status(PPCM pPcm, PUSHORT pBuf)
{
    PHPI_REGS h = pPcm->pHpiReg;
    SetAddr(pPcm, kLinkBlock, LB_STATUS);
    if (HpiPresent(h))
        (void)READ_REGISTER_USHORT(h->pAddr);
    USHORT raw[SS7_MTP2_STATUS_WORDS];
    for (ULONG i = 0; i < 6; i += 2)
    {
        const ULONG dw = HpiReadDataInc32(h);
        raw[i] = USHORT(dw);
        raw[i + 1] = USHORT(dw >> 16);
    }
    raw[6] = HpiReadDataInc(h);
    SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
    BOOLEAN changed = FALSE, reported = FALSE;
    for (ULONG i = 0; i < SS7_MTP2_STATUS_WORDS; ++i)
    {
        pBuf[i] = raw[kStatusOrder[i]];
        if (pBuf[i] != link.wMtp2Status[i])
        {
            changed = TRUE;
            reported = reported || i != kCfsn;
        }
    }
    if (!changed)
        return 0;
    if (reported)
        DbgPrint("#%u MTP2_STATUS-->%04x %04x %04x %04x %04x %04x %04x", ULONG(pPcm->ucPcmId), ULONG(pBuf[0]),
                 ULONG(pBuf[1]), ULONG(pBuf[2]), ULONG(pBuf[3]), ULONG(pBuf[4]), ULONG(pBuf[5]),
                 ULONG(pBuf[6]));
    RtlCopyMemory(link.wMtp2Status, pBuf, sizeof(link.wMtp2Status));
    return 2 * SS7_MTP2_STATUS_WORDS;
}

ULONG io_SS7ReadMtp2ErrorCode(PPCM pPcm, PUSHORT pBuf)
{
    const USHORT d = ReadLinkWord(pPcm, LB_ERR_WR);
    if (d >= SS7_ERRMSGSPC)
    {
        DbgPrint("fata error @io_SS7ReadMtp2ErrorCode():  wDspWriteOffset >= ERRMSGSPC!");
        return 0;
    }
    SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
    if (link.wErrRdOffset >= SS7_ERRMSGSPC)
        link.wErrRdOffset = 0;
    ULONG n = 0;
    SetAddr(pPcm, kErrCodes, link.wErrRdOffset);
    while (link.wErrRdOffset != d)
    {
        pBuf[n++] = HpiReadDataInc(pPcm->pHpiReg);
        if (++link.wErrRdOffset == SS7_ERRMSGSPC)
        {
            link.wErrRdOffset = 0;
            SetAddr(pPcm, kErrCodes, 0);
        }
    }
    return n;
}

VOID io_SS7ClearLinkCtrl(PPCM pPcm)
{
    if (pPcm->ucSsx != kSs7 || (pPcm->pdwSs7Module != nullptr && *pPcm->pdwSs7Module != 0))
        return;
    SetAddr(pPcm, kLinkBlock, LB_ERR_WR - 1);
    for (ULONG i = LB_ERR_WR; i <= LB_TX_RD; ++i)
        HpiWriteDataInc(pPcm->pHpiReg, 0);
}

// ---------------------------------------------------------------------------
// The tick's pass over a span's link.

VOID ISR_SS7LinkHandler(PPCM pPcm)
{
    SS7_LINK_CTRL& link = pPcm->Ss7Link[0];
    const ULONG id = pPcm->ucPcmId;
    // Transmit: each queued MSU while the DSP's rings take it.
    if (link.pSendMsu != nullptr)
    {
        for (PFIFO_ITEM pItem = FIFO_PeekMsg(link.pSendMsu); pItem != nullptr;
             pItem = FIFO_PeekMsg(link.pSendMsu))
        {
            const ULONG len = ULONG(pItem->Msg.ucData[0]) | (ULONG(pItem->Msg.ucData[1]) << 8);
            if (len > kMaxSendMsu)
            {
                DbgPrint("#%u ss7 MSU of %u bytes never fits the transmit ring, dropped\n", id, len);
                FIFO_RemoveMsg(link.pSendMsu);
                continue;
            }
            if (io_SS7SendMsu(pPcm, pItem->Msg.ucData) == 0)
                break;
            FIFO_RemoveMsg(link.pSendMsu);
            link.wSentMsuCount++;
        }
    }
    if (link.wSentMsuCount != 0)
    {
        const UCHAR sent = UCHAR(link.wSentMsuCount);
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7SentMsu, 1, &sent))
            link.wSentMsuCount = 0;
    }
    USHORT buf[kMsgBufWords];
    if (link.wStatusCredit != 0 && io_SS7ReadMtp2Status(pPcm, buf) == 2 * SS7_MTP2_STATUS_WORDS)
    {
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMtp2Status, 2 * SS7_MTP2_STATUS_WORDS, buf))
            link.wStatusCredit--;
        else
            DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMtp2Status error!!\n", id);
        DbgPrint("#%u MTP2_STATUS-->%u %u %u %u %u %u %u", id, ULONG(buf[0]), ULONG(buf[1]), ULONG(buf[2]),
                 ULONG(buf[3]), ULONG(buf[4]), ULONG(buf[5]), ULONG(buf[6]));
    }
    if (link.wErrCodeCredit != 0 && link.wMtp2Status[0] == 0)
    {
        const ULONG n = io_SS7ReadMtp2ErrorCode(pPcm, buf);
        if (n > 0)
        {
            if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMtp2ErrCode, USHORT(2 * n), buf))
                link.wErrCodeCredit--;
            else
                DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMtp2ErrCode error!!\n", id);
        }
    }
    while (link.wRcvMsuCredit != 0)
    {
        const ULONG n = io_SS7RcvMsu(pPcm, buf);
        if (n == 0)
            break;
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7RcvMsu, USHORT(n), buf))
            link.wRcvMsuCredit--;
        else
            DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n", id);
    }
    while (link.wChoMsuCredit != 0)
    {
        const ULONG n = io_SS7ReadChoMsu(pPcm, buf);
        if (n == 0)
            break;
        if (ISR_SendPcmMsgToDll(pPcm, SYS_SS7ChoMsu, USHORT(n), buf))
            link.wChoMsuCredit--;
        else
            DbgPrint("#%u pcm @ISR_SendPcmMsgToDll SYS_SS7RcvMsu error!!\n", id);
    }
}
