// Barge-in detection: each tick the channel's DSP gives two 32-bit measures
// of the received signal (e, and n, the second measure or 0 with energy
// reports on); the detector of the board's class decides whether the tick is
// a hit, and wHitsNeeded consecutive hits make a barge-in, reported with
// SYS_BARGEIN 1 (and play event 15, which stops a play started with
// stop-on-barge-in); the first tick without a hit reports SYS_BARGEIN 0.
//
// Detectors (declared with the tick's services): BIHandlerClass1 for the
// DSP5502 boards and the host-port boards of class 1, BIHandlerClass2 for
// classes 2 and 8, BIHandlerPcm for the 32-channel board. A sensitivity
// level above 31, which the tables do not have, is taken as level 31.
#pragma once

#include "core/DllCmd.h"
#include "services/ChannelServices.h"

// The integer square root of the class detectors: rounded by its last
// halving step without a final comparison, so that it can be one above the
// exact root (5 -> 3, 17 -> 5).
ULONG IntSqrt(ULONG x);

// A tone or user tone starts: the run of hits is cleared and a running
// barge-in is reported ended.
VOID BIHandlerClear(PCHANNEL pCh);

// The command table's handler of the barge-in level and time, the users of
// energy detection and the energy report switch (codes 15, 16, 76, 79).
VOID DllCmd_EnergyDetect(PBOARD pB, const DLLCMD_ITEM* pCmd);
