// Span set-up: the span records' channel placement, signalling and voice DSP
// assignment, signalling-DSP descriptors, link handlers and DMA buffers.
#pragma once

#include "core/Board.h"
#include "core/BoardCodes.h"

// Texts of the span set-up failures.
#define PCM_ERR_DSP_NUMBER u"DSP Number is insufficient!"

// The paths of span set-up outside work mode 4.
enum
{
    SPAN_PATH_GENERAL = 0,
    SPAN_PATH_WIDE = 1,   // the wide board
    SPAN_PATH_32E = 2,    // the 32e group
    SPAN_PATH_MODULE = 3, // the module board
};

// The row's span assignment (SPAN_ASSIGN_*) and path of the board.
ULONG SpanAssignOf(PBOARD pB);
ULONG SpanSetupPath(PBOARD pB);

// Resets the 20 signalling-DSP descriptors: free, serving nothing, each on
// the DSP of its own index.
VOID SsxDspReset(PBOARD pB);

// The signalling and voice DSPs of span j, after its channels are placed
// (an IP span's channels get their IP DSP channels here). *pnIpPcm is the
// board's running count of IP spans. 1 done; 0 failed, with the text in the
// last-error string: a span of a signalling kind that finds no signalling
// DSP, or an IP span beyond the two IP DSPs.
ULONG PcmAssignDsp(PBOARD pB, ULONG j, PUCHAR pnIpPcm);

// The LAPD address word of an ISDN span, once its DSP is assigned.
USHORT PcmLapdWord(PBOARD pB, ULONG j);

// Work mode 4: enables the link records of every flagged timeslot 1 to 31
// and spreads the links, four per DSP, over the fitted DSPs. 1 done; 0 when
// the fitted DSPs cannot carry them all, with the text.
ULONG PcmAssignLinks31(PBOARD pB);
