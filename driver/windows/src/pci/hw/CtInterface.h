// The CT-bus interface switch: an index register and a data register in the
// board register window, at one of two layouts, through which the driver
// reaches the chip's registers and its connection memory.
//
// Every register access first prepares the bridge: behind a 9030 the local
// space 0 bus region descriptor gets the value the chip's bus cycles need,
// behind a 9054 the remap register shows the board registers.
//
// A port names a stream position by one number, stream x 128 + slot; the
// connection word of an output lies at CTIF_CONN_BASE | (stream & 31) << 8 |
// slot and names its source as stream << 8 | slot, with CTIF_CONN_FROM_CT
// for a source on the CT-bus side, or is CTIF_CONN_OFF. Register 0 chooses
// the memory: CTIF_CTRL_CTBUS the outputs toward the CT bus, CTIF_CTRL_LOCAL
// the local outputs.
#pragma once

#include "core/BoardCodes.h"

// Sets BOARD.bCTInterface by the board's row: on the boards with the paged DSP
// window the index register at +18 and the data register at +24; on the boards
// of the second layout the index at +2 and the data at +50; either way
// present. On any other board bPresent is 0 and the addresses stay as they
// are.
VOID InitCTInterfaceRegs(PBOARD pB);

#define CTIF_CTRL_INIT 0x1408
#define CTIF_CTRL_CTBUS 0x1402
#define CTIF_CTRL_LOCAL 0x1400
#define CTIF_CONN_BASE 0x2000
#define CTIF_CONN_FROM_CT 0x4000
#define CTIF_CONN_OFF 0xC000
// The ports of the chip's 32 streams of 128 slots.
#define CTIF_PORTS 4096

VOID io_WriteCTInterfaceReg(PDEVICE_EXTENSION pDevExt, PCTIF_REGS pRegs, USHORT wAddr, USHORT wValue);
USHORT io_ReadCTInterfaceReg(PDEVICE_EXTENSION pDevExt, PCTIF_REGS pRegs, USHORT wAddr);

// The connection-word address of an output and the source value of a port,
// by stream and slot (the stream wraps at 32).
inline USHORT CtIfConnAddr(ULONG stream, ULONG slot)
{
    return USHORT(CTIF_CONN_BASE | ((stream & 31) << 8) | (slot & 0x7F));
}
inline USHORT CtIfSource(ULONG stream, ULONG slot)
{
    return USHORT(((stream & 31) << 8) | (slot & 0x7F));
}

// The start-up of the boards with the paged DSP window: 1, or 0 when the
// chip stays in reset or a register does not read back.
ULONG InitCTInterface16E1(PBOARD pB);
// The start-up of the 9054 DSP5502 boards and the module board: 1, or -3
// after the text that names the register that failed.
LONG InitCTInterface(PBOARD pB);

// Single connections by port: 1 when the word reads back, else -1.
LONG io_LinkToCTInterface(PBOARD pB, USHORT wFrom, USHORT wTo);
LONG io_UnlinkToCTInterface(PBOARD pB, USHORT wIgnored, USHORT wTo);
LONG io_LinkFromCTInterface(PBOARD pB, USHORT wFrom, USHORT wTo);
LONG io_UnlinkFromCTInterface(PBOARD pB, USHORT wIgnored, USHORT wTo);
LONG LinkLoc2Loc(PBOARD pB, USHORT wFrom, USHORT wTo);
