// The CPLD indirect ports of the 9054 boards and the module board: chips and
// functions behind the board CPLD, each reached through a port of four
// registers in the board register window (select byte, address high byte,
// address low byte, 16-bit data register). A port access is a sequence that
// must not interleave with another on the same port: the routines take no
// lock and are called only from the bring-up before the board is serviced or
// from inside the board tick.
#pragma once

#include "core/Board.h"

// The port bases in the board register window: select at +0, address high
// at +2, address low at +4, data at +6.
#define CPLD_PORT0_BASE 66
#define CPLD_WRITE_PORT_BASE 82 // write only
#define CPLD_PORT1_BASE 114
#define CPLD_PORT2_BASE 130
#define CPLD_PORT3_BASE 146

// Port 0 without a stall. io_ReadCpldChip returns the whole 16-bit data
// register: a caller that compares a byte masks it.
VOID io_WriteCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
USHORT io_ReadCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
// The second write port, without a stall.
VOID io_WriteCpldChip2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);

// The numbered ports: a write stalls 10 us after its data; a read stalls
// 10 us between the address and the 8-bit data read.
VOID io_WriteCpldPort0(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
VOID io_WriteCpldPort1(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
VOID io_WriteCpldPort2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
VOID io_WriteCpldPort3(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
UCHAR io_ReadCpldPort0(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
UCHAR io_ReadCpldPort1(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
UCHAR io_ReadCpldPort2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
UCHAR io_ReadCpldPort3(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo);
