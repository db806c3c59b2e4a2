// R2 send and receive of SS1 channels, and the SS1 commands.
#include "services/Ss1R2.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/HdcCtrlWords.h"
#include "services/ChannelServices.h"
#include "services/Ss1Cas.h"

namespace
{

// Sender events.
constexpr USHORT kEvTick = 0, kEvStart = 6, kEvStop = 7;
// Deferred control values: tone on, tone ended.
constexpr UCHAR kDeferToneOn = 1, kDeferToneEnd = 2;
// Entries of the forward and backward tone tables.
constexpr UCHAR kFwdEntries = 16, kBwdEntries = 7;
// Parameters of the R2 start: table, signal, u32 duration.
constexpr USHORT kSendR2Len = 6;
// Receive states and modes.
constexpr UCHAR kArmed = 1, kTiming = 3, kReported = 4, kOffTiming = 5;
constexpr UCHAR kModeForward = 2, kModeBackward = 3;
constexpr UCHAR kNoIndex = 255;
// Bit 2 of the detect users: the R2 receiver polls the channel's status.
constexpr UCHAR kPollR2 = 0x04;

ULONG Dword(const UCHAR* p)
{
    return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
}

struct ToneOps
{
    VOID (*On)(PCHANNEL, USHORT, USHORT, USHORT);
    VOID (*Off)(PCHANNEL);
    BOOLEAN bHdc;
};

const ToneOps kHpiTone = {io_ToneOn, io_ToneOff, FALSE};
const ToneOps kHdcTone = {io_HDCToneOn, io_HDCToneOff, TRUE};

VOID ToneEnd(PCHANNEL pCh, const ToneOps& ops)
{
    ISR_ScheduleChAction(pCh, kDeferToneEnd, 0);
    ops.Off(pCh);
    pCh->Ss1.ucSendR2Step = 0;
}

VOID SendR2(PCHANNEL pCh, USHORT wEvent, const DLLCMD_ITEM* pCmd, const ToneOps& ops)
{
    SS1_CTRL* s = &pCh->Ss1;
    switch (wEvent)
    {
    case kEvStart:
    {
        if (s->ucSendR2Step != 0 || pCmd == nullptr || pCmd->Head.wLen < kSendR2Len)
            return;
        const UCHAR* p = pCmd->pMsg;
        const UCHAR forward = p[0], signal = p[1];
        const ULONG ticks = Dword(p + 2);
        const TONE_DESC* pTable = forward ? pCh->pR2FwdToneTable : pCh->pR2BwdToneTable;
        if (pTable == nullptr || signal >= (forward ? kFwdEntries : kBwdEntries))
            return;
        const TONE_DESC& e = pTable[signal];
        if (ops.bHdc)
            DbgPrint("---8et_debug---E_DLLCMD_SENDR2----Ch%d %x %x %x\n", pCh->wChNo, forward, signal, ticks);
        else
            DbgPrint("---8et_debug---E_DLLCMD_SENDR2----DSP%d\n", pCh->ucDspSel);
        ISR_ScheduleChAction(pCh, kDeferToneOn, 0);
        ops.On(pCh, e.wLevel, e.wFreq1, e.wFreq2);
        s->dwR2SendTicks = ticks;
        s->ucSendR2Step = 1;
        break;
    }
    case kEvTick:
        if (s->ucSendR2Step == 0)
            return;
        if (s->dwR2SendTicks > 1)
        {
            s->dwR2SendTicks -= 1;
            return;
        }
        s->dwR2SendTicks = 0;
        ToneEnd(pCh, ops);
        ISR_SendChMsgToDll(pCh, SYS_SS1_ENDOFSENDR2, 0, nullptr);
        if (ops.bHdc)
            DbgPrint("---8et_debug---Ch  %d :send SYS_SS1_ENDOFSENDR2\n", pCh->wChNo);
        break;
    case kEvStop:
        if (s->ucSendR2Step == 1)
            ToneEnd(pCh, ops);
        break;
    default:
        break;
    }
}

// The highest detector index of a receive mode.
UCHAR LastIndexOf(UCHAR ucMode)
{
    return ucMode == kModeForward ? SS1_R2_MAP_ENTRIES - 1 : kBwdEntries - 1;
}

VOID PostR2Off(PCHANNEL pCh, ULONG dwNow)
{
    const ULONG d = dwNow - pCh->Ss1.dwR2StartTick;
    const UCHAR b[4] = {UCHAR(d), UCHAR(d >> 8), UCHAR(d >> 16), UCHAR(d >> 24)};
    ISR_SendChMsgToDll(pCh, SYS_SS1_R2OFF, sizeof b, b);
    pCh->Ss1.ucR2RcvState = kArmed;
}

// The timing state with a tone of index x: a new index restarts the time;
// the minimum time reached reports the signal.
VOID TimeTone(PCHANNEL pCh, UCHAR x, ULONG dwNow)
{
    SS1_CTRL* s = &pCh->Ss1;
    if (x != s->ucR2Index)
    {
        s->ucR2Index = x;
        s->dwR2StartTick = dwNow;
    }
    if (dwNow - s->dwR2StartTick < s->dwR2MinTicks)
        return;
    if (x > LastIndexOf(s->ucRcvR2Mode))
        DbgPrint("fata error: ISR_Ss1RcvR2Handler(ch=%u): Received R2-index=%d out of range! ", pCh->wChNo,
                 x);
    const UCHAR signal = pCh->pR2DigitMap != nullptr ? pCh->pR2DigitMap[x] : x;
    ISR_SendChMsgToDll(pCh, SYS_SS1_R2FOUND, 1, &signal);
    s->ucR2Index = kNoIndex;
    s->ucR2RcvState = kReported;
    DbgPrint("---8et_debug---SYS_SS1_R2FOUND----Ch=%d  %d\n", pCh->wChNo, signal);
}

} // namespace

VOID ISR_Ss1SendR2Handler(PCHANNEL pCh, USHORT wEvent, const DLLCMD_ITEM* pCmd)
{
    SendR2(pCh, wEvent, pCmd, kHpiTone);
}

VOID ISR_HDCSs1SendR2Handler(PCHANNEL pCh, USHORT wEvent, const DLLCMD_ITEM* pCmd)
{
    SendR2(pCh, wEvent, pCmd, kHdcTone);
}

VOID io_HDCSetRcvR2Mode(PCHANNEL pCh, UCHAR ucMode)
{
    (VOID) io_HDCSetChMode(pCh, ucMode);
    PFN_DSP_MEM pRead = pCh->pBoard->ops.ReadDspBurstEx;
    USHORT w = 0;
    if (pRead != nullptr)
        (VOID) pRead(pCh->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCmdAddr, &w, 1);
}

BOOLEAN Ss1R2Tone(PCHANNEL pCh, USHORT wDetector, PUCHAR pIndex)
{
    const USHORT bit = BoardCodeHas(pCh->pBoard->wBoardMode, BOARD_F_R2_TONE_BIT15) ? 0x8000 : 0x0040;
    *pIndex = UCHAR(wDetector & 0x1F);
    return (wDetector & bit) != 0;
}

VOID ISR_Ss1RcvR2Handler(PCHANNEL pCh, USHORT wDetector)
{
    SS1_CTRL* s = &pCh->Ss1;
    const ULONG now = pCh->pBoard->dwIntCount;
    UCHAR x;
    BOOLEAN present = Ss1R2Tone(pCh, wDetector, &x);
    if (present && x >= SS1_R2_MAP_ENTRIES)
    {
        DbgPrint("fata error: ISR_Ss1RcvR2Handler(ch=%u): Received R2-index=%d out of range! ", pCh->wChNo,
                 x);
        present = FALSE;
    }
    switch (s->ucR2RcvState)
    {
    case kArmed:
        if (!present)
            return;
        s->ucR2Index = x;
        s->dwR2StartTick = now;
        s->ucR2RcvState = kTiming;
        TimeTone(pCh, x, now);
        break;
    case kOffTiming:
        if (!present)
        {
            if (now - s->dwR2EndTick >= s->dwR2MinTicks)
                PostR2Off(pCh, now);
            return;
        }
        s->ucR2RcvState = kTiming;
        TimeTone(pCh, x, now);
        break;
    case kTiming:
        if (present)
            TimeTone(pCh, x, now);
        else
            s->ucR2RcvState = kArmed;
        break;
    case kReported:
        if (present)
            return;
        s->dwR2EndTick = now;
        if (s->dwR2MinTicks == 0)
            PostR2Off(pCh, now);
        else
            s->ucR2RcvState = kOffTiming;
        break;
    default:
        break;
    }
}

VOID DllCmd_Ss1(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_NO_SS1_CMDS))
        return;
    PCHANNEL pCh = Ss1Channel(pB, pCmd->Head.wPara);
    if (pCh == nullptr)
        return;
    const UCHAR* p = pCmd->pMsg;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_SENDR2:
    case E_DLLCMD_STOPSENDR2:
        if (pB->ops.SendR2 != nullptr)
            pB->ops.SendR2(pCh, pCmd->Head.ucCmd == E_DLLCMD_SENDR2 ? kEvStart : kEvStop, pCmd);
        break;
    case DLLCMD_SETRXR2MODE:
        if (pCmd->Head.wLen < 2)
            break;
        if (p[1] != 0)
        {
            pCh->Ss1.ucRcvR2Mode = p[0] != 0 ? kModeForward : kModeBackward;
            DbgPrint("---8et_bedug--- DLLCMD_SETRXR2MODE[%d] p->ucRcvR2Mode=%x\n", pCh->wChNo,
                     pCh->Ss1.ucRcvR2Mode);
            if (pB->ops.SetRxR2Mode != nullptr)
                pB->ops.SetRxR2Mode(pCh, pCh->Ss1.ucRcvR2Mode);
            pCh->Ss1.ucR2RcvState = kArmed;
            pCh->bR2RcvOn = 1;
            pCh->ucDetectUsers = UCHAR(pCh->ucDetectUsers | kPollR2);
        }
        else
        {
            pCh->bR2RcvOn = 0;
            pCh->ucDetectUsers = UCHAR(pCh->ucDetectUsers & ~kPollR2);
        }
        break;
    case E_DLLCMD_SETTXCAS:
    {
        if (pCmd->Head.wLen < 1 || pB->ops.SendCas == nullptr || pCh->ucPcmIdx >= pB->ucMaxPcm)
            break;
        const UCHAR cas = p[0];
        PPCM pPcm = &pB->pPcm[pCh->ucPcmIdx];
        PCHANNEL pPartner = Ss1Channel(pB, pCh->Ss1.wPartnerCh);
        pB->ops.SendCas(pPcm, pCh, pPartner, cas);
        pB->ops.SendCas(pPcm, pCh, pPartner, cas);
        break;
    }
    default:
        break;
    }
}
