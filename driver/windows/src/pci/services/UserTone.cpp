// User tones and the tone-analysis settings: the host-port form writes the
// channel's tone command and tone-analysis words through the host port, the
// DSP5502 form its copy of command word 0 and its blocks through the board's
// write method.
#include "services/UserTone.h"

#include "core/BoardCodes.h"
#include "core/Message.h"
#include "hw/ChDspWords.h"
#include "hw/HdcCtrlWords.h"
#include "services/BargeIn.h"
#include "services/IsrCore.h"
#include "services/ServiceCores.h"

namespace
{

// Bit 0 of the status-poll flags: the tone-analysis report wants the DSP
// status read.
constexpr UCHAR kPollTaReport = 0x01;

USHORT FreqWord(const USER_TONE& u)
{
    return USHORT((u.wTone2 << 8) + u.wTone1);
}

VOID ToneOn(PCHANNEL pCh)
{
    io_ToneOn(pCh, FreqWord(pCh->UserTone), pCh->UserTone.wLevel1, pCh->UserTone.wLevel2);
}

VOID HdcToneOn(PCHANNEL pCh)
{
    io_HDCToneOn(pCh, FreqWord(pCh->UserTone), pCh->UserTone.wLevel1, pCh->UserTone.wLevel2);
}

// The tone on and off: on host-port channels with deferred channel actions
// 1 and 2, on DSP5502 channels without.
VOID SwitchOn(PCHANNEL pCh, BOOLEAN bHdc)
{
    if (bHdc)
    {
        HdcToneOn(pCh);
        return;
    }
    ISR_ScheduleChAction(pCh, 1, 0);
    ToneOn(pCh);
}

VOID SwitchOff(PCHANNEL pCh, BOOLEAN bHdc)
{
    if (bHdc)
    {
        io_HDCToneOff(pCh);
        return;
    }
    ISR_ScheduleChAction(pCh, 2, 0);
    io_ToneOff(pCh);
}

VOID Enter(PCHANNEL pCh, UCHAR ucState)
{
    pCh->UserTone.dwTicks = 0;
    pCh->UserTone.ucUserToneState = ucState;
}

// An on period begins: the start, and every on period of the cadence.
VOID OnPeriod(PCHANNEL pCh, BOOLEAN bHdc)
{
    SwitchOn(pCh, bHdc);
    Enter(pCh, 1);
    BIHandlerClear(pCh);
    UpdateDetectMode(pCh);
}

VOID CadenceTick(PCHANNEL pCh, BOOLEAN bHdc)
{
    USER_TONE& u = pCh->UserTone;
    if (u.ucUserToneState == 1)
    {
        u.dwTicks += 1;
        if (u.dwTicks < u.dwOnTicks)
            return;
        SwitchOff(pCh, bHdc);
        Enter(pCh, 2);
        UpdateDetectMode(pCh);
    }
    else if (u.ucUserToneState == 2)
    {
        u.dwTicks += 1;
        if (u.dwTicks >= u.dwOffTicks)
            OnPeriod(pCh, bHdc);
    }
}

// A stop: the tone off if it is on (by the mixer, with no deferred action).
VOID Stop(PCHANNEL pCh, BOOLEAN bHdc, BOOLEAN bByMix)
{
    const UCHAR st = pCh->UserTone.ucUserToneState;
    if (st == 1)
    {
        if (bByMix)
            io_ToneOff(pCh);
        else
            SwitchOff(pCh, bHdc);
        Enter(pCh, 0);
        UpdateDetectMode(pCh);
    }
    else if (st == 2)
    {
        Enter(pCh, 0);
    }
}

ULONG Dword(const UCHAR* p)
{
    return ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
}

USHORT Word(const UCHAR* p)
{
    return USHORT(p[0] | (p[1] << 8));
}

// Sets or clears bits of the DSP5502 command word's copy and writes it.
VOID HdcCmdBit(PCHANNEL pCh, USHORT wBit, BOOLEAN bOn)
{
    if (bOn)
        pCh->wHdcCmdWord = USHORT(pCh->wHdcCmdWord | wBit);
    else
        pCh->wHdcCmdWord = USHORT(pCh->wHdcCmdWord & ~wBit);
    (void)HdcWriteCmdWord(pCh);
}

// The six fields of E_DLLCMD_StartUserTone, read once from the ring.
VOID TakeTone(PCHANNEL pCh, const UCHAR* p)
{
    USER_TONE& u = pCh->UserTone;
    u.wTone1 = USHORT(Dword(p));
    u.wLevel1 = USHORT(Dword(p + 4));
    u.wTone2 = USHORT(Dword(p + 8));
    u.wLevel2 = USHORT(Dword(p + 12));
    u.dwOnTicks = Dword(p + 16);
    u.dwOffTicks = Dword(p + 20);
}

VOID SetParamA(PCHANNEL pCh, USHORT a, BOOLEAN bHdc)
{
    if (bHdc)
        io_HDCSetChCtrlHigh(pCh, a);
    else
        io_SetTAParaWord(pCh, a);
    pCh->bTaParaA = a != 0 ? 1 : 0;
    if (bHdc)
        HdcCmdBit(pCh, HDC_CMD_TA_PARA_A, pCh->bTaParaA != 0);
}

VOID SetParamB(PCHANNEL pCh, const UCHAR* pMsg, BOOLEAN bHdc)
{
    USHORT p[6];
    for (ULONG i = 0; i < 6; ++i)
        p[i] = Word(pMsg + 2 * i);
    if (bHdc)
    {
        io_HDCWriteTAParaBlock(pCh, p);
    }
    else
    {
        const ULONG dw[3] = {p[0] + 65536u * p[1], p[2] + 65536u * p[3], p[4] + 65536u * p[5]};
        io_WriteTAParaBlock(pCh, dw);
    }
    pCh->bTaParaB = (p[2] != 0 || p[3] != 0) ? 1 : 0;
    if (bHdc)
        HdcCmdBit(pCh, HDC_CMD_TA_PARA_B, pCh->bTaParaB != 0);
}

} // namespace

VOID ISR_UserToneHandler(PCHANNEL pCh, USHORT wEvent, USHORT)
{
    switch (wEvent)
    {
    case USER_TONE_EVENT_START:
        if (pCh->UserTone.ucUserToneState == 0)
            OnPeriod(pCh, FALSE);
        return;
    case USER_TONE_EVENT_TICK:
        CadenceTick(pCh, FALSE);
        return;
    case USER_TONE_EVENT_STOP:
        Stop(pCh, FALSE, FALSE);
        return;
    case USER_TONE_EVENT_END_BY_MIX:
        Stop(pCh, FALSE, TRUE);
        (void)ISR_SendChMsgToDll(pCh, SYS_USERTONE_END, 0, nullptr);
        return;
    default:
        return;
    }
}

VOID ISR_HDCUserToneHandler(PCHANNEL pCh, USHORT wEvent, USHORT)
{
    switch (wEvent)
    {
    case USER_TONE_EVENT_START:
        if (pCh->UserTone.ucUserToneState == 0)
            OnPeriod(pCh, TRUE);
        return;
    case USER_TONE_EVENT_TICK:
        CadenceTick(pCh, TRUE);
        return;
    case USER_TONE_EVENT_STOP:
        Stop(pCh, TRUE, FALSE);
        return;
    default:
        return;
    }
}

VOID DllCmd_UserTone(PBOARD pB, const DLLCMD_ITEM* pCmd)
{
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_NO_TONE_CMDS) ||
        BoardCodeHas(pB->wBoardMode, BOARD_F_NO_USER_TONE))
        return;
    PCHANNEL pCh = &pB->pBCh[pCmd->Head.wPara];
    const BOOLEAN hdc = BoardFamilyIsDsp5502(pB->ucOpsFamily);
    auto handler = hdc ? g_IsrCalls.HDCUserToneHandler : g_IsrCalls.UserToneHandler;
    switch (pCmd->Head.ucCmd)
    {
    case E_DLLCMD_StartUserTone:
        if (pCh->UserTone.ucUserToneState != 0)
            return;
        TakeTone(pCh, pCmd->pMsg);
        handler(pCh, USER_TONE_EVENT_START, 0);
        return;
    case E_DLLCMD_StopUserTone:
        handler(pCh, USER_TONE_EVENT_STOP, 0);
        return;
    case E_DLLCMD_SetTAParamA:
        SetParamA(pCh, Word(pCmd->pMsg), hdc);
        return;
    case E_DLLCMD_SetTAParamB:
        SetParamB(pCh, pCmd->pMsg, hdc);
        return;
    case E_DLLCMD_EnableTAReport:
        if (hdc)
            io_HDCSetCtrlBits30(pCh);
        else
            pCh->ucStatusPollFlags = UCHAR(pCh->ucStatusPollFlags | kPollTaReport);
        pCh->bTaReport = 1;
        return;
    case E_DLLCMD_DisableTAReport:
        if (hdc)
            io_HDCClearCtrlBits30(pCh);
        else
            pCh->ucStatusPollFlags = UCHAR(pCh->ucStatusPollFlags & ~kPollTaReport);
        pCh->bTaReport = 0;
        return;
    default:
        return;
    }
}
