// The DSP firmware of the boards: the DSP reset and boot-mode steps, the
// host-port loaders, the DSP5502 firmware plans with their upload, set-up
// words and start, the 16E1 loader, and the step of each family that the
// bring-up calls.
//
// Every loader returns 1 when every DSP it loads runs, 0 at the first
// failure, with the failure's text as the device's last-error string (the
// string emptied, then the text appended). A DSP started before a failure
// stays started; later DSPs are not touched. Image and read-back buffers are
// released on every path. An image whose header or a section runs past the
// end of its file is refused whole, with the loader's text for a file it
// cannot load, before anything of it is written.
#pragma once

#include "core/Board.h"

// ---------------------------------------------------------------------------
// DSP reset and boot mode: single-byte writes to the board's DSP control
// register, with processor stalls. Each needs only the device: the board
// code (DEVICE_EXTENSION.Device.DeviceId) and the register window's size
// (DEVICE_EXTENSION.dwRegSize), so that the boot mode can be set before the
// board record exists.

// The byte offset of the DSP control register of the device.
ULONG DspCtrlOffset(PDEVICE_EXTENSION pDevExt);
#define DSP_BOOT_REG 48 // the boot register of the small-window layout

VOID ResetBoardOnInit(PDEVICE_EXTENSION pDevExt);
VOID PulseDspReset(PDEVICE_EXTENSION pDevExt);
VOID ResetBoardOnClose(PDEVICE_EXTENSION pDevExt);
VOID HoldDspReset(PDEVICE_EXTENSION pDevExt);
VOID SetDspBootMode(PDEVICE_EXTENSION pDevExt);

// ---------------------------------------------------------------------------
// Host-port loaders: per DSP slot, the select written directly (and kept in
// BOARD.ucCurDspSel) and the host-port control word; the image's sections
// written from their word address - 1 through the data-with-increment
// register and read back from their word address, compared word by word;
// then the start words 0x7B (16 when BOARD.ucDspStartMode is 7, else 24) and
// 0x7F (the entry address) where the loader writes them.

// The Shv analog boards: "fw01.dat" in every DSP slot of the board (types 2
// and 86).
ULONG InitShvDsp(PBOARD pB);
// The host-port digital boards in usage mode 0: voice, fax and signalling
// DSPs by the spans and the fax channels. A signalling slot of a span that
// does not exist gets no program.
ULONG InitDigitalDsp(PBOARD pB);
// The host-port digital boards in usage mode 1 (the slots by BOARD.wBoardMode).
ULONG InitCasDsp(PBOARD pB);
// The VESXTK boards: "fw25.bin" (types 2, 9, 92, 97, 106).
ULONG InitVESXTKDsp(PBOARD pB);
// The analog recorders: "fw27.dat" in slot 0, "fw26.dat" in slot 1.
ULONG InitAnalogDsp(PBOARD pB);
// The 32-channel board: "fw54.dat" (types 1-6, 9, 75).
ULONG InitDsp284(PBOARD pB);

// ---------------------------------------------------------------------------
// DSP5502 boards of the 9054 bridge: every DSP memory access through the
// board's BOARD_OPS slots (WriteDsp32, ReadDspBurstEx) with BOARD.DspWin,
// DSP byte addresses.

// Writes every section of the image file into DSP ucDsp and reads it back;
// the file buffer (the caller frees it) with the entry in *pwStartAddr, or
// null with the failure's text.
PVOID UploadDsp5502Image(PBOARD pB, UCHAR ucDsp, PCWSTR pszFile, PUSHORT pwStartAddr);
// The link rate words of a signalling DSP from its SSX_DSP entry; a link on
// a span the board does not have gets no word.
VOID WriteSigLinkRates(PBOARD pB, UCHAR ucDsp, const SSX_DSP* pSsx);
// The same words of spans first to first + 3 by their own signalling kind
// (no link count); a span the board does not have gets none.
VOID WriteSigLinkRatesByPcm(PBOARD pB, UCHAR ucDsp, ULONG dwFirst);
// Entry and run word on page 0 of the DSP; 0 with "Failed to run DSP!" when
// the run word does not read back. The bridge's remap register is left on
// page 0 of the DSP.
ULONG StartDsp5502(PBOARD pB, UCHAR ucDsp, USHORT wStartAddr);

// BOARD_OPS.InitDsp of the DSP5502 boards: the firmware plan of the board's
// group and work mode. A work mode without a plan in the group loads nothing
// and fails with a text; a board of no group fails with none.
ULONG InitDsp5502(PBOARD pB);
// BOARD_OPS.InitDsp of the 16E1 boards.
ULONG InitDsp5502x20(PBOARD pB);
