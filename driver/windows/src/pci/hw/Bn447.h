// The BN447 interface part of board codes 322 and 338, behind CPLD port 0:
// a register address of 24 bits, bits 16-23 in the select (0x20 | bits
// 16-23), bits 8-15 and 0-7 in the address high and low bytes. Runs in the
// bring-up, before the board is serviced.
#pragma once

#include "core/Board.h"

UCHAR io_ReadBN447(PBOARD pB, ULONG ulReg);
// Writes, reads back and prints "Error io_WriteBN447(%06x : %02x) != %02x\n"
// on a difference; the caller goes on.
VOID io_WriteBN447(PBOARD pB, ULONG ulReg, UCHAR ucValue);

// Prints the interface's identification and the part's, resets the part and
// sets up its globals and every span's registers.
VOID InitBN447(PBOARD pB);
