// Steps of the bring-up and teardown whose routines this build does not
// carry yet: each does nothing and reports success, and logs that it ran, so
// that a board comes up without its firmware, framers or switch. Each is
// replaced by the real routine's call where it is used.
#pragma once

#include "core/Board.h"

// The DSP boot mode, reached through the device (the board record may not
// exist yet).
VOID Pending_SetDspBootMode(PDEVICE_EXTENSION pDevExt);
VOID Pending_ResetBoardOnInit(PBOARD pB);
VOID Pending_HoldDspReset(PBOARD pB);
VOID Pending_PulseDspReset(PBOARD pB);
VOID Pending_ResetBoardOnClose(PBOARD pB);

// Framers: 1 set up.
ULONG Pending_Init9075(PPCM pPcm);
ULONG Pending_InitDS21Q50(PPCM pPcm);
// A register of an MT9075 page.
VOID Pending_io_Write9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg, UCHAR ucValue);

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

// Switches: 1 set up.
LONG Pending_InitCTInterface16E1(PBOARD pB);
LONG Pending_Init_812(PBOARD pB);
LONG Pending_Init_812_Slaver(PBOARD pB);

// Usage mode 1: the lines and CAS of the spans.
VOID Pending_InitLineAndCas(PBOARD pB, const UCHAR* pCfg);
