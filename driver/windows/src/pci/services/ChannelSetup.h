// The set-up halves of the channel services that channel initialisation runs
// for every voice channel, in this order: tone send, SS1, E&M, SS1
// monitoring, barge-in, user tone. Each resets its own service's fields of
// the channel; none fails.
#pragma once

#include "core/Board.h"

// A partner that the rules below reach past the last channel of the board
// (a channel count that is no multiple of the group) is CH_NO_PARTNER.

// The tone-send block: its tone parameter word 35190.
VOID InitToneSend(PCHANNEL pCh);
// The SS1 fields: idle CAS 0x88, debounce tick 0 and the partner channel of
// the CAS pair (by the board's span type: 12 apart within each group of 24
// on T1, else 15 apart within each group of 30).
VOID InitSs1Channel(PBOARD pB, PCHANNEL pCh);
// The E&M fields: partner channel (15 apart within each group of 30),
// transmitted CAS 3, last received CAS 255, debounce tick 0.
VOID InitEmChannel(PCHANNEL pCh);
// The monitoring-direction SS1 fields: idle CAS 0x88, debounce tick 0,
// partner channel (15 apart within each group of 30).
VOID InitSs1SpyChannel(PCHANNEL pCh);
// The barge-in detector: hit count, barge-in and detected flags, floor flag
// and floor counters cleared; the configured thresholds stay.
VOID InitBIHandler(PCHANNEL pCh);
// The tone-analysis and user-tone group: parameter B not set.
VOID InitUserTone(PCHANNEL pCh);
