// The tone and DTMF parameter commands of a channel.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The command table's handler of the tone-send parameters, the tone start,
// DTMF receive on and off, the DTMF detector counts and the two bytes of the
// channel's gain word.
VOID DllCmd_ToneDtmf(PBOARD pB, const DLLCMD_ITEM* pCmd);
