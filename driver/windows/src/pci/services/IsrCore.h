// The interrupt service core of the boards behind a 9030, 9050 or 9052
// (HwIsr), its line scans and the DSP status queue of the DSP5502 voice
// DSPs.
//
// The core reaches every channel, span and DSP-word routine it calls through
// the table g_IsrCalls, which holds the routines themselves; a test may put
// routines of its own in the slots to watch the schedule, and must put the
// table back (IsrCallsDefault) when it ends.
#pragma once

#include "core/Board.h"

typedef struct _ISR_CALLS
{
    // Channel DSP words of the host-port boards.
    USHORT (*ReadChStatusWord)(PCHANNEL);
    VOID (*ClearChStatusWord)(PCHANNEL);
    USHORT (*ReadChStatus)(PCHANNEL, USHORT wSel);
    ULONG (*ReadChEvent)(PCHANNEL, UCHAR bWantFirst, PULONG pFirst);
    VOID (*ReadChLevel)(PCHANNEL, USHORT wSel);
    VOID (*GetTAPara)(PCHANNEL, USHORT wSel, SHORT nEnergy);
    VOID (*WriteChCtrlWord)(PCHANNEL);
    VOID (*WriteChDeferredCtrl)(PCHANNEL, UCHAR ucValue);
    // Detector words of the DSP5502 boards.
    VOID (*HDCGetTAPara)(PCHANNEL);
    VOID (*HDCPostChEvent)(PCHANNEL, USHORT wEnergy, USHORT wNoise);
    // Channel services.
    VOID (*ToneSendHandler)(PCHANNEL, USHORT wEvent, USHORT wParam);
    VOID (*HDCToneSendHandler)(PCHANNEL, USHORT wEvent, USHORT wParam);
    VOID (*UserToneHandler)(PCHANNEL, USHORT wEvent, USHORT wParam);
    VOID (*HDCUserToneHandler)(PCHANNEL, USHORT wEvent, USHORT wParam);
    VOID (*DtmfRcvHandler)(PCHANNEL, USHORT wEvent, USHORT wDetector);
    VOID (*FskRcvTick)(PBOARD, PCHANNEL, USHORT wEvent);
    VOID (*HDCFskRcvHandler)(PCHANNEL, USHORT wEvent, UCHAR ucCount, const UCHAR* pBytes);
    VOID (*DspFskRcvHandler)(PCHANNEL);
    VOID (*Ss1RcvR2Handler)(PCHANNEL, USHORT wDetector);
    VOID (*Ss1SpyRcvR2Handler)(PCHANNEL, USHORT wDetector);
    VOID (*BIHandlerClass1)(PCHANNEL, ULONG dwEnergy, ULONG dwNoise);
    VOID (*BIHandlerClass2)(PCHANNEL, ULONG dwEnergy, ULONG dwNoise);
    VOID (*BIHandlerPcm)(PCHANNEL, ULONG dwEnergy, ULONG dwNoise);
    VOID (*RecordAgc)(PCHANNEL, ULONG dwEnergy);
    VOID (*HDCRecordAgc)(PCHANNEL, ULONG dwEnergy);
    VOID (*ReadRecData)(PBOARD, PCHANNEL);
    VOID (*HDCRecordHandler)(PCHANNEL);
    VOID (*PlayHandler)(PCHANNEL, USHORT wEvent, UCHAR ucParam);
    VOID (*FaxTransmit)(PCHANNEL);
    VOID (*FaxReceive)(PCHANNEL);
    VOID (*PollChDspWord)(PCHANNEL);
    VOID (*IPHandler)(PCHANNEL, USHORT wEvent, UCHAR ucUp);
    VOID (*IPWriteDwnCtrl)(PCHANNEL);
    VOID (*SendChladResult)(PCHANNEL, UCHAR ucValue);
    // Span services and framer polls.
    VOID (*SS7LinkHandler)(PPCM);
    VOID (*HDCSS7LinkHandler)(PBOARD);
    VOID (*ISDNLinkHandler)(PPCM);
    VOID (*ISDNPollLinkUp)(PPCM);
    VOID (*Ss1ScanCasTs16)(PBOARD, PPCM);
    VOID (*Ss1SpyScanCasTs16)(PBOARD, PPCM);
    VOID (*SpyRcvMsg)(PPCM);
    VOID (*PcmStatus9075)(PBOARD, PPCM);
    VOID (*PcmStatusDS21Q50)(PPCM);
    // The tick of the recording boards 400 to 402.
    UCHAR (*HwIsrCard400)(PDEVICE_EXTENSION);
    // The ticks of the 9054 boards and of the 120e.
    UCHAR (*HwIsrCard325)(PDEVICE_EXTENSION);
    VOID (*SS7_31LinkHandler)(PBOARD);
    VOID (*IpHandler)(PBOARD, PPCM);
    VOID (*Ss1ScanCasAbcd)(PBOARD, PPCM);
    VOID (*Ss1ScanCasCosi)(PBOARD, PPCM);
    VOID (*Ss1SpyScanCasIdt)(PBOARD, PPCM);
    VOID (*Ss1ScanCasVL30)(PBOARD, PPCM);
    VOID (*Ss1SpyRcvR2FromDtmfMsg)(PCHANNEL, USHORT wDetector);
    VOID (*G729ARecordHandler)(PCHANNEL);
    VOID (*PcmStatusIDT82P)(PPCM);
    VOID (*PcmStatusVL30)(PPCM);
    VOID (*ModuleLineMonitor)(PBOARD);
    VOID (*RingCadenceTick)(PBOARD);
    VOID (*WriteCpldChip)(PDEVICE_EXTENSION, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
    VOID (*WriteCpldChip2)(PDEVICE_EXTENSION, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData);
    // The capture completion, called in the tick where the capture is read
    // by the host.
    VOID (*HDCHDLC_TransferOK)(PPCM, USHORT wRingOffset);
    // The E&M receive poll of a span.
    VOID (*EmPollCas)(PBOARD, PPCM);
} ISR_CALLS;

extern ISR_CALLS g_IsrCalls;
extern const ISR_CALLS IsrCallsDefault;

// The board class the tick branches on: the low nibble of ucBoardCaps, or
// 10 and 11 for the whole bytes 0xAA and 0xAB.
UCHAR IsrBoardClass(PBOARD pB);

// The channel pass of the recording boards 400 to 402: the caller-ID
// receive, the tone-send, FSK receive and user-tone ticks, the status word
// and its processing (without R2), the FSK event read and the play kick of
// the general pass, then the channels' deferred control words.
VOID ISR_RecorderChannelPass(PBOARD pB);

// The line scans of the tick.
VOID ISR_AckBoardInt(PDEVICE_EXTENSION pDevExt);
VOID ISR_ScanLineStatus(PBOARD pB);
VOID ISR_RingCadenceTickReg(PBOARD pB);
VOID ISR_PollHookState(PBOARD pB);

// Drains and decodes the status queue of one span of a 16E1 board into the
// channels of its timeslots and the per-timeslot scratch of BOARD.
VOID ISR_HdcStatusQueue(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm);

// The 9054 form: w is the DSP's write index from the span's status block;
// one of 640 or more leaves the span for this tick (read index kept), and an
// entry that does not decode ends the span's decode, both without a text.
VOID ISR_HdcStatusQueue9054(PDEVICE_EXTENSION pDevExt, PBOARD pB, PPCM pPcm, USHORT w);

// The detector step of a DSP5502 channel from the words its span's status
// queue delivered: tone analysis, (bR2) R2 receive, DTMF, and the detector
// modes with record gain control and barge-in.
VOID ISR_HdcDetectorStep(PBOARD pB, PCHANNEL pCh, BOOLEAN bR2);

// Words of the status ring.
#define HDC_STS_RING_WORDS 640
