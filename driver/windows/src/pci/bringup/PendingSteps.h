// Steps of the bring-up and teardown whose routines this build does not
// carry yet: each does nothing and reports success, and logs that it ran, so
// that a board comes up without its firmware, framers or switch. Each is
// replaced by the real routine's call where it is used.
#pragma once

#include "core/Board.h"

// The DSP resets and boot mode, reached through the device (the board
// record may not exist yet).
VOID Pending_SetDspBootMode(PDEVICE_EXTENSION pDevExt);
VOID Pending_ResetBoardOnInit(PDEVICE_EXTENSION pDevExt);
VOID Pending_HoldDspReset(PDEVICE_EXTENSION pDevExt);
VOID Pending_PulseDspReset(PDEVICE_EXTENSION pDevExt);
VOID Pending_ResetBoardOnClose(PDEVICE_EXTENSION pDevExt);

// Firmware loaders: 1 loaded.
ULONG Pending_InitDigitalDsp(PBOARD pB);
ULONG Pending_InitCasDsp(PBOARD pB);
ULONG Pending_InitShvDsp(PBOARD pB);
ULONG Pending_InitDsp284(PBOARD pB);
ULONG Pending_InitAnalogDsp(PBOARD pB);
ULONG Pending_InitVESXTKDsp(PBOARD pB);
ULONG Pending_InitDsp5502x20(PBOARD pB);

// Command sections and link control.
ULONG Pending_InitChCmdSection(PBOARD pB);
VOID Pending_io_SS7ClearLinkCtrl(PPCM pPcm);

// Creates the file pName of the drivers folder, or replaces its content,
// with cbBuf bytes of pBuf; a failure is not reported. This one does write.
VOID Pending_SaveBinFile(PCUNICODE_STRING pName, const VOID* pBuf, ULONG cbBuf);
