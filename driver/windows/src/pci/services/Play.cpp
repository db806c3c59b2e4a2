// The play commands and the play service of the host-port boards.
#include "services/Play.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "services/ChannelServices.h"
#include "services/IsrCore.h"
#include "services/ServiceCores.h"
#include "services/SpanPass9054.h"

#include "kernel/rtl.h"

namespace
{

// Host-port play ring sizes in DSP words: G.711 on the general boards, and
// ADPCM or every format on the 128-word boards.
constexpr USHORT kRingWordsG711 = 192;
constexpr USHORT kRingWordsSmall = 128;
// The ring's bytes: the most that one transfer moves.
constexpr ULONG kRingBytesMax = 2u * kRingWordsG711;
// The silence pad appended after the end of G.711 data.
constexpr ULONG kPadBytes = 128;
// The play nibble of wCtrlWord: bit 3 play on, bits 0-2 the format.
constexpr USHORT kCtrlPlayNibble = 0x000F;
constexpr USHORT kCtrlPlayOn = 0x0008;
constexpr USHORT kCtrlALaw = 8, kCtrlULaw = 9, kCtrlAdpcm = 10;
// The deferred channel-control values of a play.
constexpr UCHAR kDeferPlayEnded = 2;
// The board class of the 32-channel board (IsrBoardClass).
constexpr UCHAR kClass284 = 11;

// The silence byte of a format: A-law 0xD5, the others 0xFF.
UCHAR Silence(UCHAR format)
{
    return format == VOX_FMT_ALAW ? 0xD5 : 0xFF;
}

BOOLEAN IsG711(UCHAR format)
{
    return format == VOX_FMT_ALAW || format == VOX_FMT_ULAW;
}

// The boards whose host-port play ring is 128 words for every format.
BOOLEAN SmallRingBoard(PBOARD pB)
{
    const UCHAR caps = UCHAR(pB->ucBoardCaps & 0x0F);
    return caps == 1 || caps == 2 || caps == 4 || IsrBoardClass(pB) == kClass284;
}

VOID Post(PCHANNEL pCh, UCHAR ucCode)
{
    (void)ISR_SendChMsgToDll(pCh, ucCode, 0, nullptr);
}

VOID PostDataLen(PCHANNEL pCh, ULONG bytes)
{
    const UCHAR d[SYS_PLAY_DATALEN_LEN] = {UCHAR(bytes), UCHAR(bytes >> 8)};
    (void)ISR_SendChMsgToDll(pCh, SYS_PLAY_DATALEN, SYS_PLAY_DATALEN_LEN, d);
}

// Whether the digit is one of the channel's stop digits (a NUL digit is
// none).
BOOLEAN IsStopDigit(const PLAY_CTRL& P, UCHAR digit)
{
    if (digit == 0)
        return FALSE;
    for (ULONG i = 0; i < sizeof P.ucStopDigits && P.ucStopDigits[i] != 0; ++i)
        if (P.ucStopDigits[i] == digit)
            return TRUE;
    return FALSE;
}

typedef VOID (*PFN_PLAY_STOP)(PCHANNEL, BOOLEAN);

// The play ends with SYS_PLAY_END.
VOID PlayEnd(PCHANNEL pCh, PFN_PLAY_STOP pfnStop)
{
    pfnStop(pCh, TRUE);
    pCh->ucPlayState = PLAY_ST_IDLE;
}

// The drain count of a play whose FIFO ran dry: the countdown, or the end
// when nothing is left to drain.
VOID DrainOrEnd(PCHANNEL pCh, UCHAR ucTicks, PFN_PLAY_STOP pfnStop)
{
    pCh->Play.ucDrainTicks = ucTicks;
    if (ucTicks != 0)
        pCh->ucPlayState = PLAY_ST_COUNTDOWN;
    else
        PlayEnd(pCh, pfnStop);
}

// The countdown state: its last tick ends the play.
VOID Countdown(PCHANNEL pCh, PFN_PLAY_STOP pfnStop)
{
    if (pCh->Play.ucDrainTicks != 0)
        --pCh->Play.ucDrainTicks;
    if (pCh->Play.ucDrainTicks == 0)
        PlayEnd(pCh, pfnStop);
}

// Stop by command, in every state.
VOID StopByCommand(PCHANNEL pCh, PFN_PLAY_STOP pfnStop)
{
    pfnStop(pCh, FALSE);
    Post(pCh, SYS_PLAY_STOPBYCMD);
    pCh->ucPlayState = PLAY_ST_IDLE;
}

// The stop events shared by every play service: barge-in, digit and (where
// the service takes it) mixing stop a running play without SYS_PLAY_END.
BOOLEAN PlayStopEvent(PCHANNEL pCh, USHORT wEvent, UCHAR digit, PFN_PLAY_STOP pfnStop, BOOLEAN bMix)
{
    if (pCh->ucPlayState == PLAY_ST_IDLE)
        return FALSE;
    UCHAR code;
    if (wEvent == PLAY_EV_BARGEIN && pCh->Play.bStopOnBargeIn)
        code = SYS_PLAY_STOPBYBARGEIN;
    else if (wEvent == PLAY_EV_DIGIT && pCh->Play.bStopOnDigit && IsStopDigit(pCh->Play, digit))
        code = SYS_PLAY_STOPBYDTMF;
    else if (wEvent == PLAY_EV_MIX && bMix)
        code = SYS_PLAY_STOPBYMIX;
    else
        return FALSE;
    pfnStop(pCh, FALSE);
    pCh->ucPlayState = PLAY_ST_IDLE;
    Post(pCh, code);
    return TRUE;
}

// The host-port start: play bits and ring end by format and board.
VOID HpiStart(PCHANNEL pCh)
{
    PBOARD pB = pCh->pBoard;
    PLAY_CTRL& P = pCh->Play;
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord & ~kCtrlPlayNibble);
    USHORT bits = 0;
    USHORT words = kRingWordsG711;
    if (!SmallRingBoard(pB))
    {
        switch (P.ucFormat)
        {
        case VOX_FMT_ALAW:
            bits = kCtrlALaw;
            break;
        case VOX_FMT_ULAW:
            bits = kCtrlULaw;
            break;
        case VOX_FMT_ADPCM:
            bits = kCtrlAdpcm;
            words = kRingWordsSmall;
            break;
        default:
            bits = kCtrlALaw;
            DbgPrint(
                "fatal error @ISR_PlayHandler(): Play format = %u invalid, driver will be using A_LAW to "
                "play!",
                ULONG(P.ucFormat));
            break;
        }
    }
    else
    {
        words = kRingWordsSmall;
        switch (P.ucFormat)
        {
        case VOX_FMT_ALAW:
            bits = kCtrlALaw;
            break;
        case VOX_FMT_ULAW:
            bits = kCtrlULaw;
            break;
        case VOX_FMT_ADPCM:
            bits = kCtrlAdpcm;
            break;
        default:
            DbgPrint("fatal error @ISR_PlayHandler(): Play format = %u invalid!", ULONG(P.ucFormat));
            break;
        }
    }
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord | bits);
    P.wRingEnd = USHORT(P.wRingStart + words);
    P.wWritePtr = P.wRingStart;
    // The prefill sees the new state, so that it keeps an odd last byte of
    // the FIFO for its partner.
    pCh->ucPlayState = PLAY_ST_STARTING;
    PlayTransferToDsp(pCh, P.wRingEnd);
}

// The host-port tick of states 1 to 4.
VOID HpiTick(PCHANNEL pCh)
{
    PLAY_CTRL& P = pCh->Play;
    const UCHAR st = pCh->ucPlayState;
    if (st == PLAY_ST_COUNTDOWN)
    {
        Countdown(pCh, PlayStop);
        return;
    }
    if (st < PLAY_ST_RUNNING || st > PLAY_ST_DRAINING)
        return;
    if (st == PLAY_ST_PAD && FIFO_QueryFreeBytes(P.pQ) >= kPadBytes)
    {
        UCHAR pad[kPadBytes];
        RtlFillMemory(pad, sizeof pad, Silence(P.ucFormat));
        (void)FIFO_Append(P.pQ, sizeof pad, pad);
        pCh->ucPlayState = PLAY_ST_DRAINING;
    }
    const USHORT s = P.wRingStart, e = P.wRingEnd;
    USHORT p = io_ReadDspPlayPointer(pCh);
    if (p < s || p > e)
    {
        DbgPrint("fata error @io_ReadDspPlayPointer(): DSP play-pointer %04x out of range [%04x,%04x]!",
                 ULONG(p), ULONG(s), ULONG(e));
        p = s;
    }
    p = USHORT(p & ~1u);
    PlayTransferToDsp(pCh, p);
    if (pCh->ucPlayState != PLAY_ST_DRAINING || FIFO_QueryBytes(P.pQ) != 0)
        return;
    const USHORT w = P.wWritePtr;
    const ULONG backlog = w <= p ? ULONG(e - p + w - s) : ULONG(w - p);
    DrainOrEnd(pCh, UCHAR(IsG711(P.ucFormat) ? backlog >> 5 : (backlog + 15) >> 4), PlayStop);
}

} // namespace

VOID PlayTransferToDsp(PCHANNEL pCh, USHORT wDspPtr)
{
    PLAY_CTRL& P = pCh->Play;
    const USHORT s = P.wRingStart, e = P.wRingEnd;
    // The ring is the driver's own record; one that is not a ring of at most
    // 192 words, or a pointer outside it, moves nothing.
    if (P.pQ == nullptr || e <= s || e - s > kRingWordsG711)
        return;
    const USHORT p = USHORT(wDspPtr & ~1u);
    if (p < s || p > e)
        return;
    USHORT w = P.wWritePtr;
    if (w < s || w >= e)
        w = s;
    ULONG first, second;
    if (p < w)
    {
        first = ULONG(e - w) * 2;
        second = ULONG(p - s) * 2;
    }
    else
    {
        first = ULONG(p - w) * 2;
        second = 0;
    }
    ULONG n = FIFO_QueryBytes(P.pQ);
    if (n > first + second)
        n = first + second;
    // Only whole words reach the ring. While more data can come an odd last
    // byte waits in the FIFO for its partner; the last byte of a draining play
    // gets a silence byte as its partner.
    const BOOLEAN bLast = pCh->ucPlayState == PLAY_ST_DRAINING;
    if (!bLast)
        n &= ~1u;
    if (n == 0)
        return;
    UCHAR buf[kRingBytesMax];
    ULONG got = FIFO_Read(P.pQ, buf, n);
    if (got == 0)
        return;
    if (got & 1)
        buf[got++] = Silence(P.ucFormat);
    ULONG words = 0;
    const ULONG f = got < first ? got : first;
    if (f != 0)
    {
        const USHORT k = io_WritePlayData(pCh, w, buf, USHORT(f));
        words += k;
        w = USHORT(w + k);
        if (w >= e)
            w = s;
    }
    if (got > f)
    {
        const USHORT k = io_WritePlayData(pCh, s, buf + f, USHORT(got - f));
        words += k;
        w = USHORT(s + k);
    }
    P.wWritePtr = w;
    PostDataLen(pCh, words * 2);
}

VOID PlayStop(PCHANNEL pCh, BOOLEAN bPost)
{
    pCh->wCtrlWord = USHORT(pCh->wCtrlWord & ~kCtrlPlayOn);
    io_WriteChCtrlWord(pCh);
    pCh->bKeepPlaying = 0;
    ISR_ScheduleChAction(pCh, kDeferPlayEnded, 1);
    if (bPost)
        Post(pCh, SYS_PLAY_END);
}

VOID ISR_PlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam)
{
    if (pCh->Play.pQ == nullptr)
        return;
    switch (wEvent)
    {
    case PLAY_EV_TICK:
        HpiTick(pCh);
        return;
    case PLAY_EV_START:
        HpiStart(pCh);
        return;
    case PLAY_EV_STOP:
        StopByCommand(pCh, PlayStop);
        return;
    case PLAY_EV_DATAEND:
        if (pCh->bKeepPlaying)
            pCh->ucPlayState = PLAY_ST_STARTING;
        else
            pCh->ucPlayState = IsG711(pCh->Play.ucFormat) ? PLAY_ST_PAD : PLAY_ST_DRAINING;
        return;
    default:
        (void)PlayStopEvent(pCh, wEvent, ucParam, PlayStop, TRUE);
        return;
    }
}

// ---- DSP5502 play services -------------------------------------------------

namespace
{

// The 16E1 play ring: 12 blocks of 16 bytes.
constexpr UCHAR kHdcBlocks = 12;
constexpr ULONG kHdcBlockBytes = 16;
// The silence pad of the DSP5502 boards.
constexpr ULONG kHdcPadBytes = 64;
// The play bits of wHdcCtrlWord: bit 0 play on, bits 1-2 the format.
constexpr USHORT kHdcPlayNibble = 0x000F;
constexpr USHORT kHdcPlayOn = 0x0001;
constexpr USHORT kHdcALaw = 1, kHdcULaw = 3, kHdcAdpcm = 5;

VOID WriteHdcCtrl(PCHANNEL pCh)
{
    PBOARD pB = pCh->pBoard;
    if (pB->ops.WriteDsp32 != nullptr)
        (void)pB->ops.WriteDsp32(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCtrlAddr,
                                 &pCh->wHdcCtrlWord, 1);
}

// The channel's bit in its span's play mask, or 0 when the channel has no
// timeslot on a span of the board.
PPCM PlaySpan(PCHANNEL pCh, PULONG pBit)
{
    PBOARD pB = pCh->pBoard;
    *pBit = 0;
    if (pB->pPcm == nullptr || pCh->ucPcmIdx >= pB->ucMaxPcm || pCh->ucTs == 0 || pCh->ucTs > 32)
        return nullptr;
    *pBit = ULONG(1) << (pCh->ucTs - 1);
    return &pB->pPcm[pCh->ucPcmIdx];
}

// The play bits of a start on the DSP5502 boards; ADPCM (17) plays only
// where bAdpcm.
VOID HdcStartBits(PCHANNEL pCh, BOOLEAN bAdpcm)
{
    const UCHAR format = pCh->Play.ucFormat;
    USHORT bits = 0;
    if (format == VOX_FMT_ALAW)
        bits = kHdcALaw;
    else if (format == VOX_FMT_ULAW)
        bits = kHdcULaw;
    else if (format == VOX_FMT_OKI_ADPCM || (format == VOX_FMT_ADPCM && bAdpcm))
        bits = kHdcAdpcm;
    else
        DbgPrint("$16E1 @ISR_HDCPlayHandler fatal error: Play format = %u invalid!", ULONG(format));
    pCh->wHdcCtrlWord = USHORT((pCh->wHdcCtrlWord & ~kHdcPlayNibble) | bits);
}

// Appends the 64-byte silence pad when the FIFO has room for it.
BOOLEAN HdcPad(PCHANNEL pCh)
{
    if (FIFO_QueryFreeBytes(pCh->Play.pQ) < kHdcPadBytes)
        return FALSE;
    UCHAR pad[kHdcPadBytes];
    RtlFillMemory(pad, sizeof pad, Silence(pCh->Play.ucFormat));
    (void)FIFO_Append(pCh->Play.pQ, sizeof pad, pad);
    return TRUE;
}

VOID HdcWriteBlocks(PCHANNEL pCh, UCHAR ucBlock, const UCHAR* p, ULONG nBlocks)
{
    PBOARD pB = pCh->pBoard;
    if (nBlocks == 0 || pB->ops.WriteDspBlock == nullptr)
        return;
    USHORT words[kHdcBlocks * kHdcBlockBytes / 2];
    RtlCopyMemory(words, p, nBlocks * kHdcBlockBytes);
    (void)pB->ops.WriteDspBlock(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel,
                                USHORT(pCh->wHdcPlayRingAddr + kHdcBlockBytes * ucBlock), words,
                                nBlocks * kHdcBlockBytes / 2);
}

VOID HdcTick16E1(PCHANNEL pCh)
{
    PLAY_CTRL& P = pCh->Play;
    const UCHAR st = pCh->ucPlayState;
    if (st == PLAY_ST_COUNTDOWN)
    {
        Countdown(pCh, HDCPlayStop);
        return;
    }
    if (st < PLAY_ST_RUNNING || st > PLAY_ST_DRAINING)
        return;
    if (st == PLAY_ST_PAD && HdcPad(pCh))
        pCh->ucPlayState = PLAY_ST_DRAINING;
    UCHAR d = pCh->ucPlayBlk;
    if (d >= kHdcBlocks)
    {
        DbgPrint("$16E1 @ISR_HDCPlayHandler: ch=%d DSP play block %u out of range", ULONG(pCh->wChNo),
                 ULONG(d));
        d = 0;
    }
    HDCPlayTransferToDsp(pCh, d);
    if (pCh->ucPlayState != PLAY_ST_DRAINING || FIFO_QueryBytes(P.pQ) >= kHdcBlockBytes)
        return;
    const UCHAR w = P.ucBlock;
    const ULONG backlog = (w > d ? ULONG(w - d) : ULONG(w + kHdcBlocks - d)) * kHdcBlockBytes;
    DrainOrEnd(pCh, IsG711(P.ucFormat) ? UCHAR(backlog >> 6) : 0, HDCPlayStop);
}

} // namespace

VOID HDCPlayTransferToDsp(PCHANNEL pCh, UCHAR ucDspBlock)
{
    PLAY_CTRL& P = pCh->Play;
    UCHAR w = P.ucBlock < kHdcBlocks ? P.ucBlock : 0;
    const UCHAR d = ucDspBlock <= kHdcBlocks ? ucDspBlock : 0;
    ULONG first, second;
    if (d < w)
    {
        first = ULONG(kHdcBlocks - w);
        second = d;
    }
    else
    {
        first = ULONG(d - w);
        second = 0;
    }
    const ULONG room = first + second;
    if (room == 0 || P.pQ == nullptr)
        return;
    const ULONG a = FIFO_QueryBytes(P.pQ);
    ULONG n = a / kHdcBlockBytes;
    ULONG bytes = n * kHdcBlockBytes;
    // The last bytes of a draining play, less than a block, go down as a
    // block ended with silence rather than stay unplayed in the FIFO.
    if (n < room && a > bytes && pCh->ucPlayState == PLAY_ST_DRAINING)
    {
        bytes = a;
        ++n;
    }
    if (n > room)
    {
        n = room;
        bytes = n * kHdcBlockBytes;
    }
    if (n == 0)
        return;
    UCHAR buf[kHdcBlocks * kHdcBlockBytes];
    RtlFillMemory(buf, sizeof buf, Silence(P.ucFormat));
    if (FIFO_Read(P.pQ, buf, bytes) == 0)
        return;
    if (n <= first)
    {
        first = n;
        second = 0;
    }
    else
    {
        second = n - first;
    }
    HdcWriteBlocks(pCh, w, buf, first);
    w = UCHAR(w + first);
    if (w >= kHdcBlocks)
        w = 0;
    if (second != 0)
    {
        HdcWriteBlocks(pCh, 0, buf + first * kHdcBlockBytes, second);
        w = UCHAR(second);
    }
    P.ucBlock = w;
    PostDataLen(pCh, (first + second) * kHdcBlockBytes);
}

VOID HDCPlayStop(PCHANNEL pCh, BOOLEAN bPost)
{
    pCh->wHdcCtrlWord = USHORT(pCh->wHdcCtrlWord & ~kHdcPlayOn);
    ULONG bit;
    if (PPCM pPcm = PlaySpan(pCh, &bit))
        pPcm->dwPlayTsMask &= ~bit;
    WriteHdcCtrl(pCh);
    if (bPost)
        Post(pCh, SYS_PLAY_END);
}

VOID ISR_HDCPlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam)
{
    if (pCh->Play.pQ == nullptr)
        return;
    switch (wEvent)
    {
    case PLAY_EV_TICK:
        HdcTick16E1(pCh);
        return;
    case PLAY_EV_START:
        HdcStartBits(pCh, FALSE);
        pCh->Play.ucBlock = 0;
        pCh->ucPlayState = PLAY_ST_STARTING;
        HDCPlayTransferToDsp(pCh, kHdcBlocks);
        return;
    case PLAY_EV_STOP:
        StopByCommand(pCh, HDCPlayStop);
        return;
    case PLAY_EV_DATAEND:
        pCh->ucPlayState = IsG711(pCh->Play.ucFormat) ? PLAY_ST_PAD : PLAY_ST_DRAINING;
        return;
    default:
        (void)PlayStopEvent(pCh, wEvent, ucParam, HDCPlayStop, FALSE);
        return;
    }
}

VOID ISR_HDCDmaPlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam)
{
    if (pCh->Play.pQ == nullptr)
        return;
    switch (wEvent)
    {
    case PLAY_EV_TICK:
        if (pCh->ucPlayState == PLAY_ST_PAD && HdcPad(pCh))
            pCh->ucPlayState = PLAY_ST_DRAINING;
        else if (pCh->ucPlayState == PLAY_ST_COUNTDOWN)
            Countdown(pCh, HDCPlayStop);
        return;
    case PLAY_EV_START:
    {
        HdcStartBits(pCh, TRUE);
        pCh->Play.ucBlock = 0;
        WriteHdcCtrl(pCh);
        pCh->ucPlayState = PLAY_ST_RUNNING;
        ULONG bit;
        if (PPCM pPcm = PlaySpan(pCh, &bit))
            pPcm->dwPlayTsMask |= bit;
        pCh->wPlayMoved = 0;
        pCh->ucPlayStageCnt = 0;
        return;
    }
    case PLAY_EV_STOP:
        StopByCommand(pCh, HDCPlayStop);
        return;
    case PLAY_EV_DATAEND:
        if (!IsG711(pCh->Play.ucFormat))
            pCh->ucPlayState = PLAY_ST_DRAINING;
        else
            pCh->ucPlayState = HdcPad(pCh) ? PLAY_ST_DRAINING : PLAY_ST_PAD;
        return;
    default:
        (void)PlayStopEvent(pCh, wEvent, ucParam, HDCPlayStop, FALSE);
        return;
    }
}

VOID HDCPlay_TransferOK(PPCM pPcm)
{
    PBOARD pB = pPcm->pBoard;
    if (pB == nullptr || pB->ops.WriteDsp32 == nullptr)
        return;
    if (pB->dwWorkMode != 2)
    {
        USHORT w[2] = {USHORT(pPcm->wPlayWrPos / 2), pPcm->wHostPlayBlk};
        (void)pB->ops.WriteDsp32(pPcm->pDevExt, pPcm->pDspWin, pPcm->ucVoxDspSel,
                                 USHORT(pPcm->wStsBlockAddr + HDC_PLAY_POS_OFFSET), w, 2);
        return;
    }
    // Work mode 2: the transfer carried the span's SS7 transmit ring, on the
    // signalling DSP of its descriptor (descriptor n serves span n).
    const ULONG n = pPcm->ucPcmId;
    if (n >= SSX_DSP_COUNT)
        return;
    const SSX_DSP& d = pB->pSsxDsp[n];
    SS7_LINK_CTRL& L = pPcm->Ss7Link[0];
    (void)pB->ops.WriteDsp32(pPcm->pDevExt, d.pDspWin, d.ucResDspSel, L.wTxWrPntrAddr, &L.wTxWrPntr, 1);
    DbgPrint("----HDCPlay_TransferOK----pcm=%d,dsp=%d(%d),addr=%x,pointer=%x", int(n), int(n),
             int(d.ucResDspSel), ULONG(L.wTxWrPntrAddr), ULONG(L.wTxWrPntr));
}

// ---- the play commands -----------------------------------------------------

namespace
{

// A play event to the board's play service; the 32-channel board calls its
// own.
VOID PlayEvent(PBOARD pB, PCHANNEL pCh, BOOLEAN b284, USHORT wEvent)
{
    if (b284)
        ISR_PlayHandler(pCh, wEvent, 0);
    else if (pB->ops.PlayHandler != nullptr)
        pB->ops.PlayHandler(pCh, wEvent, 0);
}

} // namespace

VOID DllCmd_Play(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    const USHORT ch = pCmd->Head.wPara;
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_NO_PLAY_CMDS) || pB->pBCh == nullptr || ch >= pB->wMaxBCh)
        return;
    PCHANNEL pCh = &pB->pBCh[ch];
    PLAY_CTRL& P = pCh->Play;
    // The DSP5502 boards by their family, the 32-channel board by its class,
    // the host-port boards all others.
    const BOOLEAN bHdc = BoardFamilyIsDsp5502(pB->ucOpsFamily);
    const BOOLEAN b284 = !bHdc && IsrBoardClass(pB) == kClass284;
    const UCHAR* m = pCmd->pMsg;
    const USHORT len = pCmd->Head.wLen;
    // The control byte, the stop enables and the format: a command without
    // its byte is consumed without effect.
    if (pCmd->Head.ucCmd <= DLLCMD_STARTPLAY && len < 1)
    {
        DbgPrint("CH[%d] play command %u without its parameter byte, dropped", int(ch),
                 ULONG(pCmd->Head.ucCmd));
        return;
    }
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_SetChCtrlHiByte:
        if (bHdc)
        {
            pCh->wHdcCtrlWord = USHORT((pCh->wHdcCtrlWord & 0x00FF) | (m[0] << 8));
            WriteHdcCtrl(pCh);
        }
        else
        {
            pCh->wCtrlWord = USHORT((pCh->wCtrlWord & 0x00FF) | (m[0] << 8));
            io_WriteChCtrlWord(pCh);
        }
        return;
    case E_DLLCMD_SetPlayStopOnDigit:
        P.bStopOnDigit = m[0];
        return;
    case E_DLLCMD_SetPlayStopOnBargeIn:
        P.bStopOnBargeIn = m[0];
        return;
    case DLLCMD_STARTPLAY:
        if (P.bStopOnBargeIn && pCh->BiCtrl.bIsBargeIn)
        {
            Post(pCh, SYS_PLAY_STOPBYBARGEIN);
            return;
        }
        P.ucFormat = m[0];
        if (b284)
        {
            if (IsG711(P.ucFormat) || P.ucFormat == VOX_FMT_ADPCM)
                P.wRingEnd = USHORT(P.wRingStart + kRingWordsSmall);
        }
        else if (!bHdc)
        {
            DbgPrint("CH[%d] DLLCMD_STARTPLAY", int(pCh->wChNo));
            if (pB->ucOpsFamily == BOARD_FAMILY_RSERIES)
                P.wRingEnd = USHORT(P.wRingStart + kRingWordsSmall);
            else if (IsG711(P.ucFormat))
                P.wRingEnd = USHORT(P.wRingStart + kRingWordsG711);
            else if (P.ucFormat == VOX_FMT_ADPCM)
                P.wRingEnd = USHORT(P.wRingStart + kRingWordsSmall);
        }
        PlayEvent(pB, pCh, b284, PLAY_EV_START);
        return;
    case E_DLLCMD_STOPPLAY:
        PlayEvent(pB, pCh, b284, PLAY_EV_STOP);
        return;
    case E_DLLCMD_PLAYDATAEND:
        if (!bHdc && !b284 && len == 1 && m[0] == 1)
            pCh->bKeepPlaying = 1;
        PlayEvent(pB, pCh, b284, PLAY_EV_DATAEND);
        return;
    case E_DLLCMD_SetPlayStopDigits:
    {
        // More than PLAY_STOP_DIGITS_MAX characters: the first ones are kept.
        const ULONG n = len < PLAY_STOP_DIGITS_MAX ? len : PLAY_STOP_DIGITS_MAX;
        for (ULONG i = 0; i < n; ++i)
            P.ucStopDigits[i] = m[i];
        P.ucStopDigits[n] = 0;
        return;
    }
    default:
        return;
    }
}
