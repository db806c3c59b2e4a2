// The channel's detector mode, recomputed whenever one of its inputs
// changes: 2 when barge-in and energy detection are enabled for the channel
// (CHANNEL.ucOpBIEnable), its user tone is not in state 1 and no tone is
// being sent; otherwise 1 when record AGC is on; otherwise 0.
#pragma once

#include "core/Board.h"

VOID UpdateDetectMode(PCHANNEL pCh);
