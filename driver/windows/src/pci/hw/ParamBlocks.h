// The channel DSP parameter blocks that bring-up writes once the host-port
// DSPs run: each channel's 32-word parameter section at its control word,
// the echo-canceller coefficient blocks and the DTMF receiver scale word,
// with the board's coefficient array loaded from its coefficient file.
//
// Each initialiser walks channels 0 to BOARD.wMaxBCh - 1 and returns 1. A
// fax channel (type 11) has no parameter section: it gets no DSP word
// addresses, so no section is written for it.
#pragma once

#include "core/Board.h"

// Words of a channel's parameter section.
#define CH_PARAM_SECTION_WORDS 32

// Channel types of the fax channels and of the analog trunk channels.
#define CH_TYPE_FAX 11
#define CH_TYPE_ANALOG_TRUNK 19

// Fills BOARD.pAdjustParam from the coefficient file "aecoef<code in hex>
// <serial number>.dat": zero-filled, then as much of the file as the array
// holds. A missing file leaves it all zero.
VOID LoadAdjustParam(PBOARD pB);
// The name of that file.
#define ADJUST_FILE_NAME_CHARS 40
VOID AdjustParamFileName(PBOARD pB, WCHAR (&szName)[ADJUST_FILE_NAME_CHARS], PUNICODE_STRING pName);

// Class 4 and usage mode 1: the coefficient file; per channel the section,
// the coefficient block and the scale word, read back and printed.
ULONG InitChDspParaAec(PBOARD pB);
// The analog R-series: per channel the section.
ULONG InitChDspPara(PBOARD pB);
// The host-port digital boards: the coefficient file; per channel the
// section with word 29 from the channel and the scale word; a fax channel
// instead its function-block number at two block words.
ULONG InitChDspParaAecFax(PBOARD pB);
// Codes 320 and 368: the coefficient file; per channel the VESXTK section and
// the FSK control, 450 Hz clear and FSK minimum gate words.
ULONG InitChDspParaVESXTK(PBOARD pB);
// The Shv analog boards: per channel the init word.
ULONG InitChDspWordAll(PBOARD pB);
