// The module board's line services (code 341), from its tick: the line
// monitor every tick and, on the builds with subscriber lines (module kinds
// 8 and 9), the ring cadence every 128th tick; and the two reporters that
// turn line values into SYS_CHLAD_RESULT, which the line scans of the other
// analog boards use as well.
//
// BOARD.dwHookMap, bit n = channel n: recorder and trunk channels 1 when the
// line is active (its value moved by at least 16, respectively 8, since the
// last reading); subscriber channels 1 on-hook, 0 off-hook. It starts at 0,
// so the first pass reports every on-hook subscriber.
//
// Only the eight line interfaces are read: a channel from 8 on has none,
// whatever type the configuration gave it, and keeps its bit.
//
// Tick context only (the board's deferred routine under its spin lock).
#pragma once

#include "core/Board.h"

// Channel types 8 and 19 only: the first value after channel initialisation
// is swallowed; a new value is stored and posted as {value - 132, 1} from
// 133 on, {132 - value, 0} up to 132.
VOID ISR_SendChladResult(PCHANNEL pCh, UCHAR ucValue);
// Any type, the value a signed line-voltage byte: {(255 - v) x 2, 1} from
// 128 on, {v x 2, 0} below.
VOID ISR_SendChladResult2(PCHANNEL pCh, UCHAR ucValue);

VOID ISR_ModuleLineMonitor(PBOARD pB);
// One step (128 ticks, 1.024 s): the ringing group stops, each of its
// channels counts a ring (SYS_RING_FIRST on the first, SYS_RING_CYCLE every
// time), and the next of the five groups rings.
VOID ISR_RingCadenceTick(PBOARD pB);
