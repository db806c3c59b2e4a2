// The DS21Q50 framers of the 16E1 boards: four framers to a chip behind one
// shared address port and a data port per chip in the board register window.
#pragma once

#include "core/BoardCodes.h"

// On the boards with the paged DSP window, gives every span p below
// BOARD.ucMaxPcm its framer registers: the address port at +0, the data port
// at +2, +4, +6 or +8 for the chip p / 4 (spans from 16 on keep +8), and the
// framer p % 4 inside the chip. Does nothing on other boards.
VOID InitDs21q50Regs(PBOARD pB);
