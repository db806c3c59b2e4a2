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

#define PCM_ERR_SS7_LINK u"InitSS7LinkHandler failed !"
#define PCM_ERR_SS7_31_LINK u"InitSS7_31LinkHandler failed !"
#define PCM_ERR_ISDN_LINK u"InitISDNLinkHandler failed !"
#define PCM_ERR_DMA u"ExAllocatePoolError,Insufficientresources!"

// Places the board's trunk channels on the spans' timeslots, in span order.
// Every timeslot map starts with no channel (65535).
VOID PcmPlaceChannels(PBOARD pB);

// Sizes in bytes of a span's DMA buffers by the row and work mode; 0: none.
typedef struct _SPAN_DMA_SIZES
{
    ULONG dwHdlc;
    ULONG dwPlay;
    ULONG dwRec;
    ULONG dwIp1, dwIp2; // an IP span's
} SPAN_DMA_SIZES;
VOID SpanDmaSizes(PBOARD pB, ULONG j, SPAN_DMA_SIZES* pSizes);

// The link handlers of a span: the send queues of its links.
ULONG InitSS7LinkHandler(PPCM pPcm);
ULONG InitSS7_31LinkHandler(PPCM pPcm);
ULONG InitISDNLinkHandler(PPCM pPcm);
ULONG FreeSS7LinkHandler(PPCM pPcm);
ULONG FreeSS7_31LinkHandler(PPCM pPcm);
ULONG FreeISDNLinkHandler(PPCM pPcm);

// The whole board's span set-up: 1 done; 0 failed, with the text in the
// last-error string. What it made before a failure stays for FreeBPcm and
// FreePcmDmaBuf.
ULONG InitBPcm(PBOARD pB);
// Frees the spans' link handlers.
ULONG FreeBPcm(PBOARD pB);
// Frees the spans' DMA buffers (the close paths).
VOID FreePcmDmaBuf(PBOARD pB);
