// The bus-link and mixer commands of the command table: links of local
// timeslots to and from the CT bus or between local streams, and the
// channel's DSP mixer with the play interlock.
//
// Switch choice: the CT-interface switch when the board has one, else the
// "812" switch, else (the mixing link only) the FPGA stream switch of the
// 120e and 32e boards. A command whose board has no switch for it, or whose
// timeslot or port lies outside that switch's ports, links nothing (the
// mixer part of a mixing command still runs). The switch routines' results
// are not passed on: the switch drivers report their failures.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The channel services the play interlock stops with event 17: the user
// tone (argument 0) and the tone being sent (argument 255). An empty slot is
// logged and skipped.
typedef VOID (*PCH_SERVICE)(PCHANNEL pCh, USHORT wEvent, USHORT wArg);
typedef struct _MIX_STOP_SERVICES
{
    PCH_SERVICE UserToneHandler;
    PCH_SERVICE ToneSendHandler;
} MIX_STOP_SERVICES;

extern const MIX_STOP_SERVICES g_MixStopServices;

// Event 17 of the play, user-tone and tone-send services: stop, because the
// mixer changes.
#define CH_EVENT_STOP_BY_MIX 17

// The play interlock of the mixing commands: on a channel with a
// deferred-control word, unless a play runs with control bit 0 set, and
// when the channel's configuration lets the mixer stop a play or the
// channel is idle: event 17 to the play service (deferred value 0) or to the
// running user tone and tone send (deferred value 1), then the deferred
// value 2 scheduled.
VOID MixPlayInterlock(PCHANNEL pCh, const MIX_STOP_SERVICES* pServices);

VOID DllCmd_LinkToBus(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_UnLinkToBus(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_LinkFromBus(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_UnLinkFromBus(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_LinkFromBusMix(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_UnLinkFromBusMix(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_SetMixerStopPlay(PBOARD pB, const DLLCMD_ITEM* pCmd);
