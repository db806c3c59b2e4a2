// The CT-bus interface switch: an index register and a data register in the
// board register window, at one of two layouts.
#pragma once

#include "core/BoardCodes.h"

// Sets BOARD.bCTInterface by the board's row: on the boards with the paged DSP
// window the index register at +18 and the data register at +24; on the boards
// of the second layout the index at +2 and the data at +50; either way
// present. On any other board bPresent is 0 and the addresses stay as they
// are.
VOID InitCTInterfaceRegs(PBOARD pB);
