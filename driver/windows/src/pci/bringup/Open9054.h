// The steps that the bring-ups and teardowns of the boards behind a 9054
// (the 120e and the 32e) share: the checks and the record copy, BOARD and
// its arrays, the spans and channels, the DMA channels, the reply and the
// serviced tail, the clean-up of a failed bring-up, and the close's waits,
// DMA stop, channel steps and frees.
#pragma once

#include "bringup/BringUp.h"

#define OPEN9054_ERR_OPENED u"fatalerror:DevicehasOpened!\n"
#define OPEN9054_ERR_COPY u"ExAllocatePoolError,Insufficientresources!"
#define OPEN9054_ERR_BOARD u"fatalerror@HwInitBoard()allocatingmemoryfailed!\n"
#define OPEN9054_ERR_MEM5 u"Errorallocatingmemory5!"
#define OPEN9054_ERR_MEM6 u"Errorallocatingmemory6!"
#define OPEN9054_ERR_MEM7 u"Errorallocatingmemory7!"
#define OPEN9054_ERR_MEM8 u"Errorallocatingmemory8!"
#define OPEN9054_ERR_BPCM u"ErrorInitBPcm!"

// The length of the reply.
#define OPEN9054_REPLY_BYTES 59

// A bring-up in progress: the request and the record copy.
typedef struct _OPEN_9054
{
    PDEVICE_EXTENSION pdx;
    PIRP irp;
    PIO_STACK_LOCATION stack;
    PUCHAR pBuffer; // the request's system buffer
    ULONG cbIn;
    PUCHAR pCopy; // the copy of the record; null once freed
} OPEN_9054;

// Every step below gives STATUS_SUCCESS or the status of its failure, with
// the last-error text set and the clean-up done (Open9054Fail).

// The opened check and the room for the reply (nothing changed on either
// refusal), then Information := 0 and bService := 0.
NTSTATUS Open9054Enter(OPEN_9054* o, PDEVICE_EXTENSION pdx, PIRP irp);
// The copy of the record, and its length: pszTooSmall below a B_CFG.
NTSTATUS Open9054Copy(OPEN_9054* o, PCWSTR pszTooSmall);
// BOARD, linked, its tone tables and the voice-program variant of the
// record.
NTSTATUS Open9054Board(OPEN_9054* o, PCWSTR pszNoMemory);
// Identification (pszNotSupported when refused), the record's checks and
// intake with 63 adjust words, every channel on the board's array and
// ucResDspNum, the CT-interface switch absent; the arrays, the channels'
// entries and the shared blocks.
NTSTATUS Open9054Records(OPEN_9054* o, PCWSTR pszNotSupported, UCHAR ucResDspNum);
// The spans from the record and their set-up, then the channels.
NTSTATUS Open9054Spans(OPEN_9054* o);
// DMA channels 3 and 4 with the description of the 9054 boards. A channel
// that cannot be opened fails the bring-up: a board without them would run
// without voice.
NTSTATUS Open9054Dma(OPEN_9054* o);
// Calls BOARD_OPS.InitDsp, then BOARD_OPS.InitCmdSection and
// InitSsxLinkPara.
NTSTATUS Open9054Dsps(OPEN_9054* o, PCWSTR pszNotSupported);
NTSTATUS Open9054CmdSections(OPEN_9054* o, PCWSTR pszNotSupported);
// The clean-up of a failed bring-up: the DMA channels that are open, the
// shared blocks, the arrays, the spans' buffers and link handlers, BOARD and
// the copy; bOpened, bService and the owner are left as they were.
NTSTATUS Open9054Fail(OPEN_9054* o, NTSTATUS status, PCWSTR pszText);
// Frees the copy; writes the reply's slot, queue and voice addresses,
// identity byte and code, and the IP addresses when bIp (the rest of the
// buffer keeps what the request had there); Information := 59.
VOID Open9054Reply(OPEN_9054* o, BOOLEAN bIp);
// The command table, the interrupt count, the bridge interrupt, opened and
// owned by the caller, then serviced with the tick on (tick register
// tickReg := 0x0F).
VOID Open9054Serviced(OPEN_9054* o, ULONG tickReg);

// The bridge's local space 0 shows the board registers.
VOID Board9054Registers(PDEVICE_EXTENSION pdx);
// A 16-bit board register.
USHORT BoardRegisterRead16(PDEVICE_EXTENSION pdx, ULONG offset);
VOID BoardRegisterWrite16(PDEVICE_EXTENSION pdx, ULONG offset, USHORT value);

// ---------------------------------------------------------------------------
// Teardown.

// A close request from another file object than the owner's while a board
// is open (the owner's cleanup always passes).
BOOLEAN Close9054Refused(PDEVICE_EXTENSION pdx, PIRP irp);
// Waits until no tick pass or deferred routine that began before bService
// was cleared still runs.
VOID Close9054WaitPass(PDEVICE_EXTENSION pdx);
// Aborts the transfers in progress on DMA channels 3 and 4, stalls, and
// closes both with the idle check. An engine that has not stopped by then
// is stopped with the bridge reset, so that it writes no buffer that the
// close frees.
VOID Close9054DmaStop(PDEVICE_EXTENSION pdx, ULONG stallUs);
// The bridge interrupt off, and every deferred routine queued before has
// run (one may turn the interrupt on again as it ends: it is turned off
// once more).
VOID Close9054IntOff(PDEVICE_EXTENSION pdx);
// By work mode: 0 saves every channel's echo-canceller coefficients to the
// board's file, 3 writes every channel's cleared parameter block; nothing in
// the others.
VOID Close9054Channels(PBOARD pB);
// Unmaps and frees everything of the board; bOpened := 0, pBoard := null.
VOID Close9054Free(PDEVICE_EXTENSION pdx);

// Writes the channel's 31-word DSP5502 parameter block, then its parameter
// control word; the result of the second write.
ULONG io_HDCWriteChParamBlock(PCHANNEL pCh);
