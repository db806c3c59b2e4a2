// The "812" CT-bus switch.
#pragma once

#include "core/BoardCodes.h"

// Fills BOARD.b812Present with the switch registers of the board's layout;
// bPresent 0 on a board without the switch.
VOID Init812Regs(PBOARD pB);
