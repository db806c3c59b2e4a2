// The DS21Q50 framers of the 16E1 boards: four framers to a chip behind one
// shared address port and a data port per chip in the board register window.
// Every access first sets the bridge's local bus for the framers (the tick's
// DSP accesses set it otherwise). The set-up runs before the board is
// serviced, the poll inside the board tick; they take no lock.
#pragma once

#include "core/BoardCodes.h"

// The bridge's local space 0 bus region descriptor of a framer access.
#define DS21Q50_BUS_REGION 0x4003E5E0UL

// On the boards with the paged DSP window, gives every span p below
// BOARD.ucMaxPcm its framer registers: the address port at +0, the data port
// at +2, +4, +6 or +8 for the chip p / 4 (spans from 16 on keep +8), and the
// framer p % 4 inside the chip. Does nothing on other boards.
VOID InitDs21q50Regs(PBOARD pB);

// Register r (0-63) of the span's framer.
VOID io_WriteDS21Q50(PPCM pPcm, UCHAR ucReg, UCHAR ucValue);
UCHAR io_ReadDS21Q50(PPCM pPcm, UCHAR ucReg);

// The span's set-up, every register read back: 1 set up and verified, 0
// failed. A register that does not read back prints
// "$16E1 @InitDS21Q50 fatal error: lines %d" with the number of its step
// (the chip clock reference is step 0, then the steps 1-16 of the span
// registers).
ULONG InitDS21Q50(PPCM pPcm);

// The span-status poll of the board tick (every eighth tick, every span).
VOID ISR_PcmStatusDS21Q50(PPCM pPcm);
