// The "812" CT-bus switch: its register map, the byte-wide indirect port
// interface with its busy handshake, the connection operations of the
// bus-link commands and the two start-ups.
//
// A port is reached by writing its number to the index register, then the
// data register. Port 0 takes the commands (4 write, 2 read, 0x80 soft
// reset, then 0) and reads the status (bit 0 busy); ports 1 and 2 the chip
// address ar; ports 4 to 6 the data bytes dr0 to dr2. The chip's control
// registers lie at ar 0 to 15, the connection memory of the CT-bus outputs
// at SW812_AR_TO_BUS + bus timeslot, that of the local outputs at
// SW812_AR_FROM_BUS + local timeslot; a timeslot is stream x 128 + slot,
// 0 to SW812_TIMESLOTS - 1.
//
// Results: 1 success, negative failure. A connection operation refuses a
// timeslot from SW812_TIMESLOTS on (-1, nothing written): such a value
// would reach the other connection memory or a control register of a chip
// that every board on the CT bus shares.
#pragma once

#include "core/BoardCodes.h"

#define SW812_AR_TO_BUS 0x2000
#define SW812_AR_FROM_BUS 0x3000
#define SW812_ENABLE 0x80
#define SW812_TIMESLOTS 4096

// Fills BOARD.b812Present with the switch registers of the board's layout;
// bPresent 0 on a board without the switch.
VOID Init812Regs(PBOARD pB);

VOID io_Write812Port(SW812_REGS* pRegs, UCHAR ucPort, UCHAR ucValue);
UCHAR io_Read812Port(SW812_REGS* pRegs, UCHAR ucPort);
// 1 once the busy bit reads clear, -1 after n + 1 busy reads; no delay.
LONG io_Wait812Ready(SW812_REGS* pRegs, LONG n);
// One chip register or connection word of dr_num data bytes (at most 3,
// written from the last down), then the write command. 1, or -1 when the
// chip stays busy (nothing written).
LONG io_Write_812_Reg(SW812_REGS* pRegs, USHORT ar, UCHAR dr_num, UCHAR dr0, UCHAR dr1, UCHAR dr2);
// Data byte dr_no (1 to 3) of ar into *pOut: 1, -1 (busy before the
// command) or -2 (busy after it).
LONG io_Read_812_Reg(SW812_REGS* pRegs, USHORT ar, UCHAR dr_no, PUCHAR pOut);
// One control register written and read back under mask: 1, -1 (write), -2
// (read) or -3 (compare); failures go to the device's last-error string.
LONG io_Check_812_Reg(PBOARD pB, USHORT ar, UCHAR ucValue, UCHAR ucMask);

// The bus timeslot carries the local timeslot (or stops carrying it). 1; -1
// when the word was not written; -2 when a read-back failed or differs.
LONG io_LinkToBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs);
LONG io_UnLinkToBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs);
// The local timeslot carries the bus timeslot (or stops carrying it); not
// read back. 1 or -1.
LONG io_LinkFromBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs);
LONG io_UnLinkFromBus(SW812_REGS* pRegs, USHORT wBusTs, USHORT wLocalTs);

// The clock-master start-up (it sets BOARD.ucClockRef from the spans' clock
// modes) and the clock-slave start-up: 1, or the first failing step's result.
LONG Init_812(PBOARD pB);
LONG Init_812_Slaver(PBOARD pB);
