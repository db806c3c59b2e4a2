// The command table: one row per code range, by the services that serve it.
#include "services/DllCmdTable.h"

#include "services/BargeIn.h"
#include "services/BusLinkCmds.h"
#include "services/ChParam.h"
#include "services/DtmfRcv.h"
#include "services/EandM.h"
#include "services/Fax.h"
#include "services/FskRcv.h"
#include "services/HdlcCapture.h"
#include "services/IpVoice.h"
#include "services/Lapd.h"
#include "services/LineCmd.h"
#include "services/Play.h"
#include "services/Record.h"
#include "services/Ss1R2.h"
#include "services/Ss7Link.h"
#include "services/ToneDtmf.h"
#include "services/UserTone.h"

#include "hw/Idt82p.h"
#include "hw/LineCas.h"

namespace
{

// One row per code range. The handler column is filled as the handlers are
// written; until then the slot is empty and its code is consumed without
// effect. wMinLen is what the handler reads of Msg.
struct DllCmdRow
{
    UCHAR ucFirst;
    UCHAR ucLast;
    PDLLCMD_HANDLER pfnHandler;
    UCHAR ucTarget;
    USHORT wMinLen;
};

#define CH DLLCMD_TARGET_CHANNEL
#define SPAN DLLCMD_TARGET_SPAN
#define LINK DLLCMD_TARGET_LINK
#define BRD DLLCMD_TARGET_BOARD

constexpr DllCmdRow g_DllCmdRows[] = {
    // DllCmd_Play: it checks the byte that codes 0-3 carry itself
    {E_DLLCMD_SetChCtrlHiByte, E_DLLCMD_PLAYDATAEND, DllCmd_Play, CH, 0},
    {E_DLLCMD_SetPlayStopDigits, E_DLLCMD_SetPlayStopDigits, DllCmd_Play, CH, 0},
    // DllCmd_UserTone: the start takes six double words, SetTAParamA word A,
    // SetTAParamB the six-word block B
    {E_DLLCMD_StartUserTone, E_DLLCMD_StartUserTone, DllCmd_UserTone, CH, 24},
    {E_DLLCMD_StopUserTone, E_DLLCMD_StopUserTone, DllCmd_UserTone, CH, 0},
    {E_DLLCMD_SetTAParamA, E_DLLCMD_SetTAParamA, DllCmd_UserTone, CH, 2},
    {E_DLLCMD_SetTAParamB, E_DLLCMD_SetTAParamB, DllCmd_UserTone, CH, 12},
    {E_DLLCMD_EnableTAReport, E_DLLCMD_DisableTAReport, DllCmd_UserTone, CH, 0},
    // DllCmd_FskRcv
    {E_DLLCMD_StartRcvFsk, E_DLLCMD_StopRcvFsk, DllCmd_FskRcv, CH, 0},
    {E_DLLCMD_StartRcvCallerId, E_DLLCMD_StopRcvCallerId, DllCmd_FskRcv, CH, 0},
    // DllCmd_EnergyDetect: the level and time take a word, the others a byte
    {E_DLLCMD_SetBargeInLevel, E_DLLCMD_SetBargeInTime, DllCmd_EnergyDetect, CH, 2},
    {E_DLLCMD_EnergyDetectUser, E_DLLCMD_EnergyDetectUser, DllCmd_EnergyDetect, CH, 1},
    {E_DLLCMD_SetEnergyReport, E_DLLCMD_SetEnergyReport, DllCmd_EnergyDetect, CH, 1},
    // DllCmd_ToneDtmf
    {E_DLLCMD_SetSendTonePara, E_DLLCMD_SetSendTonePara, DllCmd_ToneDtmf, CH, 2},
    {E_DLLCMD_SendTone, E_DLLCMD_SendTone, DllCmd_ToneDtmf, CH, 1},
    {E_DLLCMD_SetSendToneTime, E_DLLCMD_SetSendToneTime, DllCmd_ToneDtmf, CH, 4},
    {DLLCMD_ENABLE_RCVDTMF, DLLCMD_DISABLE_RCVDTMF, DllCmd_ToneDtmf, CH, 0},
    {E_DLLCMD_SetDtmfDetectPara, E_DLLCMD_SetDtmfDetectPara, DllCmd_ToneDtmf, CH, 1},
    {E_DLLCMD_SetChGainHiByte, E_DLLCMD_SetChGainLoByte, DllCmd_ToneDtmf, CH, 1},
    // DllCmd_Record: the start, the gain and G.729 commands take a byte, the
    // terminator digits Head.wLen characters
    {DLLCMD_StartRecord, DLLCMD_StartRecord, DllCmd_Record, CH, 1},
    {E_DLLCMD_StopRecord, E_DLLCMD_StopRecord, DllCmd_Record, CH, 0},
    {E_DLLCMD_SetRecordTermDigits, E_DLLCMD_SetRecordTermDigits, DllCmd_Record, CH, 0},
    {E_DLLCMD_SetRecordAgc, E_DLLCMD_SetRecordGainHiByte, DllCmd_Record, CH, 1},
    // DllCmd_HdlcRecord: the HDLC record start takes its control word and bus
    // timeslot, the mode its control word; the capture's mask is a u32, its
    // start a parameter word, the map a parameter word and at least a mask
    {E_DLLCMD_StartHdlcRec, E_DLLCMD_StartHdlcRec, DllCmd_HdlcRecord, CH, 4},
    {E_DLLCMD_StopHdlcRec, E_DLLCMD_StopHdlcRec, DllCmd_HdlcRecord, CH, 0},
    {E_DLLCMD_SetHdlcRecMode, E_DLLCMD_SetHdlcRecMode, DllCmd_HdlcRecord, CH, 2},
    {E_DLLCMD_EnableG729Record, E_DLLCMD_EnableG729Record, DllCmd_Record, CH, 1},
    {E_DLLCMD_SetHdlcSlotMask, E_DLLCMD_SetHdlcSlotMask, DllCmd_HdlcRecord, CH, 4},
    {DLLCMD_StartHdlcRecord, DLLCMD_StartHdlcRecord, DllCmd_HdlcRecord, CH, 2},
    {E_DLLCMD_WriteHdlcCtrl, E_DLLCMD_WriteHdlcCtrl, DllCmd_HdlcRecord, CH, 0},
    {E_DLLCMD_SetHdlcSlotMap, E_DLLCMD_SetHdlcSlotMap, DllCmd_HdlcRecord, CH, 6},
    // DllCmd_Ss1: the R2 start takes table, signal and duration, the receive
    // mode direction and switch, the CAS send the ABCD
    {E_DLLCMD_SENDR2, E_DLLCMD_SENDR2, DllCmd_Ss1, CH, 6},
    {E_DLLCMD_STOPSENDR2, E_DLLCMD_STOPSENDR2, DllCmd_Ss1, CH, 0},
    {DLLCMD_SETRXR2MODE, DLLCMD_SETRXR2MODE, DllCmd_Ss1, CH, 2},
    {E_DLLCMD_SETTXCAS, E_DLLCMD_SETTXCAS, DllCmd_Ss1, CH, 1},
    // DllCmd_Ss7: the span in the low byte, the link in the high byte (the
    // span's own codes use its single link whatever the link byte); the
    // handler checks each code's parameter length
    {E_DLLCMD_SS7SendMsu, E_DLLCMD_SS7StatusCredit, DllCmd_Ss7, LINK, 0},
    {E_DLLCMD_SS7LinkSendMsu, E_DLLCMD_SS7LinkRcvMsuCredit, DllCmd_Ss7, LINK, 0},
    // DllCmd_Isdn
    {E_DLLCMD_ISDNSetCrcMode, E_DLLCMD_ISDNSetCrcMode, DllCmd_Isdn, SPAN, 1},
    {E_DLLCMD_ISDNLapdStatusCredit, E_DLLCMD_ISDNLapdStatusCredit, DllCmd_Isdn, SPAN, 0},
    {E_DLLCMD_ISDNRcvIFrmCredit, E_DLLCMD_ISDNRcvIFrmCredit, DllCmd_Isdn, SPAN, 1},
    {E_DLLCMD_ISDNSendIFrm, E_DLLCMD_ISDNSendIFrm, DllCmd_Isdn, SPAN, 0},
    {E_DLLCMD_ISDNSetLinkPara, E_DLLCMD_ISDNSetLinkPara, DllCmd_Isdn, SPAN, 4},
    // Bus links: the timeslots are in Msg
    {E_DLLCMD_LinkToBus, E_DLLCMD_LinkToBus, DllCmd_LinkToBus, BRD, 4},
    {E_DLLCMD_UnLinkToBus, E_DLLCMD_UnLinkToBus, DllCmd_UnLinkToBus, BRD, 4},
    {E_DLLCMD_LinkFromBus, E_DLLCMD_LinkFromBus, DllCmd_LinkFromBus, BRD, 4},
    {E_DLLCMD_UnLinkFromBus, E_DLLCMD_UnLinkFromBus, DllCmd_UnLinkFromBus, BRD, 2},
    {E_DLLCMD_LinkFromBusMix, E_DLLCMD_LinkFromBusMix, DllCmd_LinkFromBusMix, CH, 10},
    {E_DLLCMD_UnLinkFromBusMix, E_DLLCMD_UnLinkFromBusMix, DllCmd_UnLinkFromBusMix, CH, 8},
    {E_DLLCMD_SetMixer, E_DLLCMD_SetMixer, DllCmd_SetMixerStopPlay, CH, 3},
    {E_DLLCMD_SetChCtrlBit0, E_DLLCMD_SetChCtrlBit0, DllCmd_ChParam52, CH, 1},
    {E_DLLCMD_SetMixerDirect, E_DLLCMD_SetMixerDirect, DllCmd_SetMixer, CH, 3},
    // ISR_OnDllCmdModuleProc: the flash takes its time, the A/D control bits and
    // the relay, barge-in and scan settings a byte
    {DLLCMD_STARTRING, DLLCMD_HANGUP, ISR_OnDllCmdModuleProc, CH, 0},
    {E_DLLCMD_FLASH, E_DLLCMD_FLASH, ISR_OnDllCmdModuleProc, CH, 2},
    {E_DLLCMD_SetAdCtrlBits, E_DLLCMD_SetAdCtrlBits, ISR_OnDllCmdModuleProc, CH, 1},
    {DLLCMD_ResetCallerIdReceiver, DLLCMD_CloseCallerIdReceiver, ISR_OnDllCmdModuleProc, CH, 0},
    {E_DLLCMD_SetAuxRelay, E_DLLCMD_SetAdScanOff, ISR_OnDllCmdModuleProc, CH, 1},
    {E_DLLCMD_SetR2MinTime, E_DLLCMD_SetR2MinTime, DllCmd_SetR2MinTime, CH, 4},
    {E_DLLCMD_SetEnergyDetectCtrl, E_DLLCMD_SetEnergyDetectCtrl, DllCmd_EnableEnergyDetect, CH, 1},
    {E_DLLCMD_SetChCtrlField5, E_DLLCMD_SetChCtrlField5, DllCmd_ChParam68, CH, 2},
    {E_DLLCMD_SetChCtrlMode, E_DLLCMD_SetChCtrlMode, DllCmd_ChParam69, CH, 1},
    {E_DLLCMD_SetChFlagA, E_DLLCMD_SetChFlagA, DllCmd_ChParam77, CH, 1},
    {E_DLLCMD_SetChFlagB, E_DLLCMD_SetChFlagB, DllCmd_ChParam78, CH, 1},
    {E_DLLCMD_SetChCtrlBit1, E_DLLCMD_SetChCtrlBit1, DllCmd_ChParam80, CH, 1},
    {E_DLLCMD_SetClockSource, E_DLLCMD_SetClockSource, DllCmd_SetClockSource, BRD, 1},
    {E_DLLCMD_FaxReset, E_DLLCMD_FaxReset, DllCmd_FaxReset, CH, 0},
    {E_DLLCMD_EmSendCas, E_DLLCMD_EmSendCas, DllCmd_EmSendCas, CH, 1},
    {E_DLLCMD_SetType16Para, E_DLLCMD_SetType16Para, DllCmd_SetType16ChParam, CH, 2},
    {E_DLLCMD_Set450HZClear, E_DLLCMD_Set450HZClear, DllCmd_Set450HZClear, CH, 1},
    {E_DLLCMD_SetFSKMinGate, E_DLLCMD_SetFSKMinGate, DllCmd_SetFSKMinGate, CH, 2},
    {E_DLLCMD_OpenIPChan_UpStrm, E_DLLCMD_OpenIPChan_DwnStrm, DllCmd_OpenIPChan, CH, 1},
    {E_DLLCMD_CloseIPChan_UpStrm, E_DLLCMD_CloseIPChan_DwnStrm, DllCmd_CloseIPChan, CH, 0},
    {E_DLLCMD_InjectDtmf, E_DLLCMD_InjectDtmf, DllCmd_InjectDtmf, CH, 1},
    {E_DLLCMD_Reserved105, E_DLLCMD_Reserved105, DllCmd_SetPcmLoopback, SPAN, 0},
    {DLLCMD_SETPCMLOOPBACK, DLLCMD_SETPCMLOOPBACK, DllCmd_SetPcmLoopback, SPAN, 1},
    {E_DLLCMD_StartIpSnd, E_DLLCMD_StopIpRcv, DllCmd_IpSndRcv, CH, 0},
};

#undef CH
#undef SPAN
#undef LINK
#undef BRD

struct DllCmdTable
{
    DLLCMD_SLOT Slot[DLLCMD_TABLE_SIZE];
};

// Every code up to E_DLLCMD_StopIpRcv gets the slot of its row, or an empty
// slot; the last slot stays empty.
constexpr DllCmdTable BuildDllCmdTable()
{
    DllCmdTable t{};
    for (const DllCmdRow& row : g_DllCmdRows)
        for (ULONG c = row.ucFirst; c <= row.ucLast && c < DLLCMD_TABLE_SIZE - 1; ++c)
            t.Slot[c] = DLLCMD_SLOT{row.pfnHandler, row.ucTarget, row.wMinLen};
    return t;
}

constexpr DllCmdTable g_DllCmdTable = BuildDllCmdTable();

} // namespace

const DLLCMD_SLOT* const DLLCMD_TABLE = g_DllCmdTable.Slot;

VOID InitDllCmdTable() {}
