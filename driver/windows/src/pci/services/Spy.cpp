// The spy reader of the host-port boards.
#include "services/Spy.h"

#include "core/Message.h"
#include "hw/HostPort.h"
#include "services/ChannelServices.h"
#include "services/Lapd.h"

namespace
{

constexpr USHORT kLinkBlock = 0x1180, kLinkStride = 32, kWrWord = 24, kRdWord = 25;
constexpr USHORT kDescBase = 0x980, kDescWords = 128;
constexpr USHORT kDataBase = 0x180, kDataWords = 1024;
// The ring holds at most this many frames.
constexpr ULONG kFramesPerTick = kDescWords / 2;
constexpr UCHAR kSpyTag = 0x10;

VOID ReadAt(PPCM pPcm, USHORT wBase, USHORT wStride, USHORT wAt, PUSHORT p, ULONG n)
{
    io_SetPcmBlockAddr(pPcm, wBase, wStride, SHORT(wAt), pPcm->pBoard);
    HpiReadRun(pPcm->pHpiReg, p, n);
}

} // namespace

ULONG io_SpyRcvMsg(PPCM pPcm, PUCHAR pBuf)
{
    USHORT idx[2];
    ReadAt(pPcm, kLinkBlock, kLinkStride, kWrWord, idx, 2);
    const USHORT W = idx[0], R = idx[1];
    if (W >= kDescWords || R >= kDescWords || ((W | R) & 1) != 0)
    {
        DbgPrint("%d# pcm spy ring out of range: write %u read %u\n", ULONG(pPcm->ucPcmId), ULONG(W),
                 ULONG(R));
        return 0;
    }
    if (W == R)
        return 0;
    USHORT desc[2];
    ReadAt(pPcm, kDescBase, kDescWords, R, desc, 2);
    ULONG L = desc[0];
    if (L > SPY_FRAME_MAX)
    {
        DbgPrint("fatal error @io_SpyRcvMsg():  RcvMsgLen>274!");
        L = SPY_FRAME_MAX;
    }
    const USHORT P = desc[1];
    if (P < kDataWords)
    {
        USHORT words[(SPY_FRAME_MAX + 1) / 2];
        const ULONG n = (L + 1) / 2;
        const ULONG first = n < ULONG(kDataWords - P) ? n : ULONG(kDataWords - P);
        ReadAt(pPcm, kDataBase, kDataWords, P, words, first);
        if (n > first)
            ReadAt(pPcm, kDataBase, kDataWords, 0, words + first, n - first);
        RtlCopyMemory(pBuf, words, L);
    }
    else
    {
        DbgPrint("%d# pcm spy frame offset out of range: 0x%x\n", ULONG(pPcm->ucPcmId), ULONG(P));
        L = 0;
    }
    io_SetPcmBlockAddr(pPcm, kLinkBlock, kLinkStride, kRdWord, pPcm->pBoard);
    HpiWriteData(pPcm->pHpiReg, USHORT((R + 2) % kDescWords));
    return L;
}

VOID ISR_SpyRcvMsg(PPCM pPcm)
{
    UCHAR msg[1 + SPY_FRAME_MAX];
    for (ULONG k = 0; k < kFramesPerTick; ++k)
    {
        const ULONG L = io_SpyRcvMsg(pPcm, msg + 1);
        if (L == 0)
            return;
        msg[0] = kSpyTag;
        if (!ISR_SendPcmMsgToDll(pPcm, SYS_SPY_MSG, USHORT(L + 1), msg))
            DbgPrint("SYS@ spy msg write buf fail");
    }
}
