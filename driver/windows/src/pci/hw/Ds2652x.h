// The DS2652X octal T1/E1 framers with line interfaces of board 280: chip 0
// for spans 0-7, chip 1 for spans 8-15. A 16-bit register address goes to
// window +0, the byte to the chip's data offset (BOARD.dwDs2652xDataOfs: 6
// for chip 0, 12 for chip 1). Span registers at span x 0x200 + r, line
// interface registers at 0x1000 + span x 0x20 + r, chip globals 0xF1-0xF8.
// Runs only in the bring-up, before the board is serviced.
#pragma once

#include "core/Board.h"

// Every access first sets the bridge's remap register to the board
// registers; a write ends with the address once more and a dummy read.
VOID io_WriteDS2652X(PBOARD pB, USHORT wAddr, UCHAR ucValue);
UCHAR io_ReadDS2652X(PBOARD pB, USHORT wAddr);

// Reset, identification, clock source, clear and the spans' set-up of one
// chip: 1 done, -1 failed. A register that does not read back prints
// "DS2652X Addr=%02x, W=%02x,R=%02x".
LONG InitDS2652X(PBOARD pB, ULONG ulChip);

// The spans' set-up of the chip that BOARD.dwDs2652xDataOfs names, with the
// chip's port count: the first min(port count, BOARD.ucMaxPcm) spans; span s
// is PCM s on chip 0 and PCM s + 8 on chip 1; a missing PCM is skipped.
// Nothing is read back.
VOID e1_configure(PBOARD pB, UCHAR ucPorts);
VOID t1_configure(PBOARD pB, UCHAR ucPorts);
