// The DSP host port of the boards behind the 9030, 9050 and 9052 bridges.
#pragma once

#include "core/BoardCodes.h"

// Fills BOARD.pHpiReg with the host-port registers of the board's layout;
// leaves it alone on a board without a host port.
VOID InitHpiRegs(PBOARD pB);
