// The paged DSP memory window of the 16E1 boards: a DSP select register, a
// page register (bits 8-15 of the DSP byte address) and a 256-byte window onto
// that page of the selected DSP5502, in the board register window. The
// bridge's local space 0 bus region descriptor (bridge register 0x28) says
// how the local bus is accessed: 0x800000A2 for the select and page
// registers, 0x40406162 for data words; the burst reads set its bits 3-5.
#pragma once

#include "core/BoardCodes.h"

#define DSP_WIN_SEL 10
#define DSP_WIN_PAGE 64
#define DSP_WIN_BASE 256
#define DSP_WIN_BYTES 256

#define DSP_WIN_DESC_REGS 0x800000A2 // select and page register writes
#define DSP_WIN_DESC_DATA 0x40406162 // data words

// On a board with the paged window, sets BOARD.DspWin: the three registers,
// no DSP and no page known, the access mode of the configuration
// (BOARD.ucDspWinMode). Does nothing on other boards.
VOID InitDspWindow(PBOARD pB);

// The DSP memory slots of BOARD_OPS: nWords 16-bit words from byte address
// wAddr of DSP ucDsp (an odd address returns 0 before any window access),
// page after page, the page after 0xFF being 0x00. The select and the page
// registers are written only when they differ from the window's caches.
// Pairs of words cross the bus as 32-bit accesses, the first word in the low
// half.

// 32-bit accesses, after the data descriptor and a 2 us wait.
ULONG io_WinWriteDsp32(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords);
// 16-bit accesses with 1 us pauses, the descriptor set for each register
// write and each run of data words.
ULONG io_WinWriteDsp16(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                       ULONG nWords);
// Blocks of 32-bit accesses (mode 0) or groups of four words as 64-bit
// accesses (mode 1); the descriptor is left alone.
ULONG io_WinWriteDspBlock(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr,
                          PUSHORT pBuf, ULONG nWords);
// 16-bit reads, the descriptor as io_WinWriteDsp16.
ULONG io_WinReadDsp16(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                      ULONG nWords);
// Bursts of 32, 16 and 8 words (the descriptor's burst bits set for each),
// then pairs, then an odd word.
ULONG io_WinReadDspBurst(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr, PUSHORT pBuf,
                         ULONG nWords);
// As io_WinReadDspBurst, after the data descriptor and a 2 us wait.
ULONG io_WinReadDspBurstEx(PDEVICE_EXTENSION pDevExt, PDSP_WINDOW pWin, UCHAR ucDsp, USHORT wAddr,
                           PUSHORT pBuf, ULONG nWords);
