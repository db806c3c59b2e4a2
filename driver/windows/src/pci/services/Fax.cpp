// Fax data, the fax status poll and the fax channel commands.
#include "services/Fax.h"

#include "core/Message.h"
#include "hw/HostPort.h"
#include "services/ChannelServices.h"

namespace
{

constexpr USHORT kTxRing = 2043, kRxRing = 2300;
constexpr USHORT kTxHostPtr = 2641, kTxDspPtr = 2645;
constexpr USHORT kRxDspPtr = 2649, kRxHostPtr = 2653;
constexpr USHORT kStatusLo = 2657, kStatusHi = 2661;
constexpr USHORT kResetWord = 16124, kResetValue = 0x5678;
constexpr UCHAR kTypeFax = 11, kTypePort = 16;

USHORT ReadWord(PCHANNEL pCh, USHORT wBase)
{
    io_SetChBlockAddr(pCh, wBase, 1, 0, pCh->pBoard);
    return HpiReadData(pCh->pHpiReg);
}

VOID WriteWord(PCHANNEL pCh, USHORT wBase, USHORT wValue)
{
    io_SetChBlockAddr(pCh, wBase, 1, 0, pCh->pBoard);
    HpiWriteData(pCh->pHpiReg, wValue);
}

BOOLEAN InRing(PCHANNEL pCh, USHORT a, USHORT b)
{
    if (a < FAX_RING_ENTRIES && b < FAX_RING_ENTRIES)
        return TRUE;
    DbgPrint("fata error: %d# FAX Channle pointer out of range! ", pCh->wChNo);
    return FALSE;
}

} // namespace

USHORT io_FaxWriteTxData(PCHANNEL pCh, USHORT wEntry, const UCHAR* pBytes, USHORT n)
{
    io_SetChBlockAddr(pCh, kTxRing, FAX_RING_ENTRIES, wEntry, pCh->pBoard);
    for (USHORT i = 0; i < n; ++i)
        HpiWriteDataInc(pCh->pHpiReg, pBytes[i]);
    return n;
}

VOID io_FaxReadRxData(PCHANNEL pCh, USHORT wEntry, PUCHAR pBytes, USHORT n)
{
    io_SetChBlockAddr(pCh, kRxRing, FAX_RING_ENTRIES, wEntry, pCh->pBoard);
    for (USHORT i = 0; i < n; ++i)
        pBytes[i] = UCHAR(HpiReadDataInc(pCh->pHpiReg));
}

USHORT io_FaxReadTxDspPtr(PCHANNEL pCh)
{
    return ReadWord(pCh, kTxDspPtr);
}

USHORT io_FaxReadTxHostPtr(PCHANNEL pCh)
{
    return ReadWord(pCh, kTxHostPtr);
}

VOID io_FaxWriteTxHostPtr(PCHANNEL pCh, USHORT wValue)
{
    WriteWord(pCh, kTxHostPtr, wValue);
}

USHORT io_FaxReadRxDspPtr(PCHANNEL pCh)
{
    return ReadWord(pCh, kRxDspPtr);
}

USHORT io_FaxReadRxHostPtr(PCHANNEL pCh)
{
    return ReadWord(pCh, kRxHostPtr);
}

VOID io_FaxWriteRxHostPtr(PCHANNEL pCh, USHORT wValue)
{
    WriteWord(pCh, kRxHostPtr, wValue);
}

VOID io_FaxResetDsp(PCHANNEL pCh)
{
    WriteWord(pCh, kResetWord, kResetValue);
    DbgPrint("sys #%d Reset Read-0x%x", pCh->wChNo, ReadWord(pCh, kResetWord));
}

VOID ISR_FaxTransmit(PCHANNEL pCh)
{
    const USHORT r = io_FaxReadTxDspPtr(pCh);
    USHORT w = io_FaxReadTxHostPtr(pCh);
    if (!InRing(pCh, r, w))
        return;
    const USHORT l = r == 0 ? USHORT(FAX_RING_ENTRIES - 1) : USHORT(r - 1);
    USHORT first, second;
    if (l < w)
    {
        first = USHORT(FAX_RING_ENTRIES - w);
        second = l;
    }
    else
    {
        first = USHORT(l - w);
        second = 0;
    }
    if (pCh->pFaxTxQ == nullptr)
        return;
    UCHAR buf[FAX_RING_ENTRIES];
    const USHORT c = USHORT(FIFO_Read(pCh->pFaxTxQ, buf, ULONG(first) + second));
    if (c == 0)
        return;
    if (c <= first)
    {
        io_FaxWriteTxData(pCh, w, buf, c);
        w = USHORT(w + c);
        if (w == FAX_RING_ENTRIES)
            w = 0;
    }
    else
    {
        io_FaxWriteTxData(pCh, w, buf, first);
        io_FaxWriteTxData(pCh, 0, buf + first, USHORT(c - first));
        w = USHORT(c - first);
    }
    io_FaxWriteTxHostPtr(pCh, w);
    (void)ISR_SendChMsgToDll(pCh, SYS_FAX_SENT, sizeof c, &c);
}

VOID ISR_FaxReceive(PCHANNEL pCh)
{
    USHORT r = io_FaxReadRxHostPtr(pCh);
    const USHORT w = io_FaxReadRxDspPtr(pCh);
    if (!InRing(pCh, r, w) || w == r || pCh->pFaxRxQ == nullptr)
        return;
    USHORT first = w > r ? USHORT(w - r) : USHORT(FAX_RING_ENTRIES - r);
    USHORT second = w > r ? USHORT(0) : w;
    // Only what the library's FIFO can take leaves the DSP's ring; the rest
    // waits there for a later tick.
    const ULONG room = FIFO_QueryFreeBytes(pCh->pFaxRxQ);
    if (first > room)
        first = USHORT(room);
    if (second > room - first)
        second = USHORT(room - first);
    if (first == 0)
        return;
    UCHAR buf[FAX_RING_ENTRIES];
    io_FaxReadRxData(pCh, r, buf, first);
    if (second != 0)
        io_FaxReadRxData(pCh, 0, buf + first, second);
    r = second != 0 ? second : USHORT(r + first);
    if (r == FAX_RING_ENTRIES)
        r = 0;
    io_FaxWriteRxHostPtr(pCh, r);
    (void)FIFO_Append(pCh->pFaxRxQ, ULONG(first) + second, buf);
}

VOID ISR_PollChDspWord(PCHANNEL pCh)
{
    const USHORT lo = UCHAR(ReadWord(pCh, kStatusLo));
    const USHORT hi = UCHAR(ReadWord(pCh, kStatusHi));
    const USHORT v = USHORT(hi * 256 + lo);
    if (v == pCh->wFaxStatus)
        return;
    pCh->wFaxStatus = v;
    const UCHAR bytes[2] = {UCHAR(v), UCHAR(v >> 8)};
    (void)ISR_SendChMsgToDll(pCh, SYS_FAX_STATUS, sizeof bytes, bytes);
}

VOID DllCmd_FaxReset(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    if (pCh->ucChType != kTypeFax)
        return;
    io_FaxResetDsp(pCh);
    io_FaxWriteTxHostPtr(pCh, 0);
    io_FaxWriteRxHostPtr(pCh, 0);
}

VOID DllCmd_SetType16ChParam(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    if (pCh->ucChType != kTypePort)
        return;
    const USHORT v = USHORT(pCmd->pMsg[0] | (pCmd->pMsg[1] << 8));
    io_SetChDspAddr(pCh, pCh->wInitWordAddr, pB);
    HpiWriteData(pCh->pHpiReg, v);
    pCh->wType16Param = v;
}
