// The steps that the bring-ups and teardowns of the boards behind a 9054
// bridge share (the 8et family and code 280, the 120e, the 32e): the checks
// that come first, the record copy, BOARD and its arrays, the DMA channels
// of the tick, the reply, the serviced tail, and on the way down the wait
// for a tick pass, the DMA stop, the bridge interrupt off and the freeing of
// every record. Each bring-up keeps its own order of steps and calls these
// where its order has them.
//
// A bring-up keeps what it holds in a BOARD9054_OPEN. Any failure after the
// first checks ends in Board9054OpenFailed, which frees whatever the open
// holds at that point (DMA channels closed first, so that no transfer can
// still write a buffer being freed) and leaves bOpened, bService and the
// owner as they were, so that the library may retry.
#pragma once

#include "core/DevExt.h"

// The reply's length.
#define BOARD9054_REPLY_BYTES 59
// The least length of the configuration record (B_CFG).
#define BOARD9054_RECORD_BYTES 1807

// The texts of the shared steps.
#define BOARD9054_ERR_OPENED u"fatalerror:DevicehasOpened!\n"
#define BOARD9054_ERR_COPY u"ExAllocatePoolError,Insufficientresources!"
#define BOARD9054_ERR_BOARD u"fatalerror@HwInitBoard()allocatingmemoryfailed!\n"
#define BOARD9054_ERR_CHANNELS u"Errorallocatingmemory5!"
#define BOARD9054_ERR_ADJUST u"Errorallocatingmemory6!"
#define BOARD9054_ERR_SPANS u"Errorallocatingmemory7!"
#define BOARD9054_ERR_SYS u"Errorallocatingmemory8!"
#define BOARD9054_ERR_BPCM u"ErrorInitBPcm!"

typedef struct _BOARD9054_OPEN
{
    PIRP irp;
    PIO_STACK_LOCATION stack;
    PUCHAR pBuffer; // the request's system buffer
    ULONG cbIn;
    ULONG cbOut;
    PUCHAR pCopy;   // the copy of the record, null once freed
    BOOLEAN bSys;   // the shared blocks were asked for (InitSys)
    BOOLEAN bSpans; // span set-up ran (InitBPcm)
} BOARD9054_OPEN;

// The checks that come first: a board already open (its text,
// STATUS_INVALID_PARAMETER), a reply buffer below 59 bytes
// (STATUS_INVALID_PARAMETER, no text); then Information := 0 and bService :=
// 0. STATUS_SUCCESS to go on. Nothing is held yet, so a failure here returns
// as it is.
NTSTATUS Board9054OpenBegin(PDEVICE_EXTENSION pdx, PIRP irp, BOARD9054_OPEN* pOpen);

// The copy of the record (tag "Wdm "); a record shorter than cbMin fails
// with pszTooSmall and STATUS_INVALID_PARAMETER. Either failure has run the
// clean-up.
NTSTATUS Board9054CopyRecord(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, ULONG cbMin, PCWSTR pszTooSmall);

// BOARD, zeroed and linked to the device, with its tone tables, the voice
// program variant from the record (byte 1782) and the channel count the
// identification sizes by (byte 19). Failure: pszNoMemory (null: the shared
// text), STATUS_INSUFFICIENT_RESOURCES, cleaned up.
NTSTATUS Board9054CreateBoard(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, PCWSTR pszNoMemory);

// The identification (the bridge's remap register on the board registers
// first) and the intake: every field of the record checked, then read, with
// 63 coefficient words a channel. An unsupported board fails with
// pszNotSupported and STATUS_DEVICE_NOT_READY; a record refused by its
// checks with their text and status. Cleaned up on failure.
NTSTATUS Board9054Identify(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, PCWSTR pszNotSupported);

// The channel array (wMaxBCh records), the coefficient array
// (usMaxChlOnBoard x ucAdjustParamLenOfChl words) and, with spans, the span
// array, zeroed: the texts 5, 6 and 7, STATUS_INSUFFICIENT_RESOURCES.
NTSTATUS Board9054AllocArrays(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen);

// The shared blocks mapped into the caller (InitSys): text 8,
// STATUS_DEVICE_NOT_READY.
NTSTATUS Board9054InitSys(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen);

// Each span's entry of the record, then the spans' set-up (InitBPcm):
// "ErrorInitBPcm!" after the set-up's own text, STATUS_DEVICE_NOT_READY.
// Nothing on a board without spans.
NTSTATUS Board9054InitSpans(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen);

// Opens DMA channels 3 and 4 for the tick's scatter-gather transfers (16-bit
// local bus, no wait states, READY input, both threshold fields 15, channel
// 0 first), the device extension as owner. A channel that a channel left
// open is closed first. A channel that does not open fails the bring-up
// (the tick could never re-arm): BOARD9054_ERR_COPY,
// STATUS_INSUFFICIENT_RESOURCES.
NTSTATUS Board9054OpenDma(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen);

// The failure path: pszText (null: the text already set stands) into the
// last-error string, then everything freed (Board9054FreeBoard's order and
// the record copy). Returns status.
NTSTATUS Board9054OpenFailed(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, NTSTATUS status, PCWSTR pszText);

// Frees the record copy (the step before the reply).
VOID Board9054FreeRecordCopy(BOARD9054_OPEN* pOpen);

// The reply in the system buffer: slot, the caller's views of the queue and
// voice blocks, with bIp and the IP block enabled its view, the identity
// byte and the board code; the IP fields without the IP block and the last
// four bytes are left as the buffer holds them.
VOID Board9054Reply(PBOARD pB, PUCHAR pBuffer, BOOLEAN bIp);

// The serviced tail: the command table, the interrupt count from 0, the
// bridge interrupt on (when connected), Information := 59, bOpened := 1, the
// caller's file object the owner; then, under IsrLock, bService := 1 and the
// board's tick on (board register tickReg := tickOn), the one order that
// cannot lose the tick.
VOID Board9054Serviced(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, ULONG tickReg, UCHAR tickOn);

// ---------------------------------------------------------------------------
// Teardown.

// A close request from another file object than the owner's while a board
// is open (irp null: the owner's cleanup, which always passes).
BOOLEAN Board9054CloseRefused(PDEVICE_EXTENSION pdx, PIRP irp);

// Waits until no tick pass that began before bService was cleared still
// runs (each pass runs under IsrLock after reading bService).
VOID Board9054WaitForTickPass(PDEVICE_EXTENSION pdx);

// Stops DMA channels 3 and 4: a transfer in progress is aborted, and each
// open channel closed, waiting (bounded) for its engine to stop; a channel is
// closed whatever it answers, with no transfer or element left on it, and
// the bridge's DMA interrupts are turned off. Then the board's tick is
// written off again (tickReg := 0), in case a completion re-armed it.
VOID Board9054StopDma(PDEVICE_EXTENSION pdx, ULONG tickReg);

// The bridge interrupt off, then every deferred routine queued before has
// run (a deferred routine turns the interrupt on again at its end, so the
// interrupt is turned off once more after them).
VOID Board9054BridgeIntOff(PDEVICE_EXTENSION pdx);

// Unmaps and frees the shared blocks, the channel, coefficient and span
// arrays with the spans' DMA buffers and link handlers, and BOARD; bOpened
// := 0, pBoard := null.
VOID Board9054FreeBoard(PDEVICE_EXTENSION pdx);

// ---------------------------------------------------------------------------
// The 8et family.

// The monitor pair table of the monitoring boards: row r (a stream), entry j
// (a timeslot of the row's half of the span): an even row pairs streams r and
// r + 1 on timeslot j, an odd row streams r - 1 and r on timeslot j + 16;
// idle, with the DSP word 0x1010.
VOID InitStreamPairTable(PBOARD pB);
