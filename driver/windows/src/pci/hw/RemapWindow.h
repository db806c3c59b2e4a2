// DSP5502 memory of the 9054 boards through the bridge's local space 0: the
// remap register (local register 4) shows one 256-byte page of a DSP, DSP n's
// byte address A lying at local address (n + 1) << 16 | A, in the first 256
// bytes of the board register window. Remap 1 is the board-register view.
#pragma once

#include "core/BoardCodes.h"

// The remap value that shows the page of byte address wAddr of DSP ucDsp.
inline ULONG RemapDspPage(UCHAR ucDsp, USHORT wAddr)
{
    return (ULONG(ucDsp + 1) << 16) | (wAddr & 0xFF00) | 1;
}

// The DSP memory slots of BOARD_OPS: nWords 16-bit words from byte address
// wAddr (even; an odd one returns 0 with no access), advancing by 2 and
// wrapping from 0xFFFE to 0x0000 of the same DSP. The remap register is
// written at the first word and at every page change. The write reads the
// word before each word it wrote inside a page and leaves the board-register
// view; the read leaves the page of its last word. pWin is not used.
ULONG io_RemapWriteDsp(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords);
ULONG io_RemapReadDsp(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                      ULONG nWords);
