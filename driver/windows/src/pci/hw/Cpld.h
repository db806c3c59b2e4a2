// Indirect port 0 of the board CPLD: chips and functions behind the board
// CPLD, reached through four registers in the board register window (select
// byte, address high byte, address low byte, 16-bit data register). A port
// access is a sequence that must not interleave with another on the same
// port: the routines take no lock and are called only from the bring-up
// before the board is serviced or from inside the board tick.
#pragma once

#include "core/Board.h"

// The port base in the board register window: select at +0, address high at
// +2, address low at +4, data at +6.
#define CPLD_PORT0_BASE 66

// Port 0 without a stall. io_ReadCpldChip returns the whole 16-bit data
// register: a caller that compares a byte masks it.
VOID io_WriteCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
USHORT io_ReadCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
