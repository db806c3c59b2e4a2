// The channel parameter commands: single settings of a channel's DSP changed
// while the board runs. Each handler keeps the value in the channel record
// (where bring-up puts the configured value) and writes it in the layout of
// the board: on host-port boards as a whole word at a channel DSP word, on
// the DSP5502 boards as bits of one of the two channel command words, written
// whole through BOARD_OPS.WriteDsp32 at the channel's voice DSP.
//
// The words, by their record fields: the auxiliary control word
// CHANNEL.wCtrlBitWord at wCtrlBitAddr, the mode at wCtrlModeAddr, the 5-bit
// field at wCtrlField5Addr, the energy-detect control at wInitWordAddr, the
// flags at wFlagAAddr and wFlagBAddr, the FSK minimum gate and the 450 Hz
// clear of the VESXTK boards at wFskMinGateAddr and w450HzClearAddr; the
// DSP5502 channel control word CHANNEL.wHdcCmdWord at wHdcCmdAddr and channel
// parameter word CHANNEL.wHdcCmd1 at wHdcCmd1Addr.
//
// On the codes 295, 306, 307, 323, 339 and 352 the commands of the control
// bits, flags, mode, field and energy control do nothing (the flag B command
// still keeps its value).
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

VOID DllCmd_ChParam52(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_ChParam77(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_ChParam78(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_ChParam80(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_SetMixer(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_ChParam69(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_ChParam68(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_EnableEnergyDetect(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_SetR2MinTime(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_SetFSKMinGate(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_Set450HZClear(PBOARD pB, const DLLCMD_ITEM* pCmd);
