// The analog line commands: ring start and stop, pickup and hang-up, the
// timed on-hook (flash), the line-scan control bits, the caller-ID
// receiver, the two relay words, barge-in detection and the line-scan list
// (codes 56 to 63 and 70 to 73), all served by one handler from the command
// table inside the board tick.
//
// On the ordinary analog boards the commands change register shadows and
// channel state that the tick writes out or acts on later (relay words only
// for channels 0 to 15); on the module board (341) they drive the line
// interfaces at once (hw/Slic.h). Board code 352 ignores them; 368 only
// prints the pickup and hang-up of its E&M channels.
//
// Ring groups: five groups of four entries (255 free), the group that rings
// now (BOARD.ucRingGroupIdx) and the count of channels put into ringing
// (BOARD.ucRingGroupCnt, never below 0); shared with the ring cadences.
#pragma once

#include "core/DllCmd.h"

VOID ISR_OnDllCmdModuleProc(PBOARD pB, const DLLCMD_ITEM* pCmd);
