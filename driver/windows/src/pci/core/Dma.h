// Scatter-gather DMA on the bridge's two DMA channels (the 9054 boards and
// the recorders 400 to 402): open and close, queuing and starting a transfer,
// the descriptor chain in host memory, abort, and the completion with its
// dispatch to the channel services.
//
// Driver channel 3 is bridge channel 0, driver channel 4 bridge channel 1.
// Results are the kit's status codes (ApiSuccess ...).
//
// Lock order: IsrLock before DmaLock. The interrupt side (tick, deferred
// routine) calls DmaSglAppend, DmaSglStart and SglDmaTransferComplete at
// DISPATCH_LEVEL with IsrLock held; DmaChannelOpen, DmaControl and
// DmaChannelClose run at PASSIVE_LEVEL (bring-up and teardown).
//
// The descriptor buffer of a channel holds the largest chain (700
// descriptors); it is allocated when the channel opens (an open that cannot
// have it fails with ApiInsufficientResources) and freed when it closes, so
// the interrupt side never allocates.
//
// Completions run for a finished transfer only. A transfer that was aborted,
// or that a close ends before the hardware finished it, is discarded: its
// completions do not run and the board's tick is not re-armed. A close that
// finds a finished transfer not yet completed runs its completions but leaves
// the tick alone (the board is being closed). A start that cannot build its
// chain re-arms the tick when no other transfer is in flight, as the
// completion would have, and sets the read position of every fetch it
// carried back to where that fetch began (DMA_SGL_ELEMENT.pFetchPos).
#pragma once

#include "core/DevExt.h"
#include "core/PlxRegs.h"

struct _PCM;
typedef struct _PCM PCM, *PPCM;

#define DMA_SGL_LOCAL_TO_PCI 0x2 // DMA_SGL_ELEMENT.Flags: DSP to host

// Completion kinds (DMA_SGL_ELEMENT.dwKind).
#define DMA_KIND_RECORD 1   // local to PCI: HDCRecord_TransferOK
#define DMA_KIND_HDLC 3     // local to PCI: HDCHDLC_TransferOK
#define DMA_KIND_IP_WRITE 4 // PCI to local: io_IPWriteRcvReadPtr (other kinds: HDCPlay_TransferOK)
#define DMA_KIND_IP_DATA 5  // local to PCI: IpDataRcv_TransferOK

// Channel description of DmaChannelOpen.
typedef struct _DMA_CHANNEL_DESC
{
    ULONG dwOptions;    // transfer options (bits 0-14) and threshold nibbles (19-22, 23-26, 27-30)
    ULONG dwThreshold4; // bits 0-3: the fourth threshold nibble
    ULONG dwPriority;   // 0 channel 0 first, 1 channel 1 first, 4 rotating
} DMA_CHANNEL_DESC, *PDMA_CHANNEL_DESC;
static_assert(sizeof(DMA_CHANNEL_DESC) == 12, "channel description is three words");

ULONG DmaChannelOpen(PDEVICE_EXTENSION pDevExt, ULONG channel, const DMA_CHANNEL_DESC* pDesc);
ULONG DmaSglAppend(PDEVICE_EXTENSION pDevExt, ULONG channel, const DMA_SGL_ELEMENT* pElement);
ULONG DmaSglStart(PDEVICE_EXTENSION pDevExt, ULONG channel);
// command 3: abort.
ULONG DmaControl(PDEVICE_EXTENSION pDevExt, ULONG channel, ULONG command);
// check nonzero: a channel still active is waited for, bounded
// (DMA_CLOSE_WAIT_US); it is closed either way, and the result then says it
// was still active (0x206, or 0x208 with its enable bit clear). A channel
// whose engine has not stopped keeps its descriptor buffer (the engine may
// still fetch from it) until a later close finds it stopped.
ULONG DmaChannelClose(PDEVICE_EXTENSION pDevExt, ULONG channel, UCHAR check);
// At the stop, before the adapter goes: closes the channels still open and
// frees every descriptor buffer, stopping an engine that still runs with the
// bridge reset first. PASSIVE_LEVEL, with the interrupt disconnected.
VOID DmaChannelsRelease(PDEVICE_EXTENSION pDevExt);
// Completion of bridge channel 0 or 1, from the deferred routines.
VOID SglDmaTransferComplete(PDEVICE_EXTENSION pDevExt, UCHAR bridgeChannel);
// Fills the channel's descriptor chain; the bus address of the first
// descriptor, 0 on failure. The caller holds DmaLock.
ULONG SglDescriptorBuild(PDEVICE_EXTENSION pDevExt, UCHAR bridgeChannel);

#define DMA_CLOSE_WAIT_US 10000
#define DMA_CLOSE_POLL_US 10

// The channel's command and status byte (DMACSR byte lane, DMA_CSR_* bits).
// Writes go to the channel's own lane only, never to the other channel's.
UCHAR DmaCsrRead(PDEVICE_EXTENSION pDevExt, UCHAR bridgeChannel);
VOID DmaCsrWrite(PDEVICE_EXTENSION pDevExt, UCHAR bridgeChannel, UCHAR value);
// Sets the clear-interrupt bit, keeping the channel's enable bit.
VOID DmaClearInterrupt(PDEVICE_EXTENSION pDevExt, UCHAR bridgeChannel);

// Driver-wide table through which the completion reaches the channel
// services' DMA completions; an empty slot (the default) skips that
// completion.
typedef struct _DMA_COMPLETION_ROUTINES
{
    VOID (*HDCPlay_TransferOK)(PPCM pPcm);
    VOID (*HDCRecord_TransferOK)(PPCM pPcm, USHORT wRingOffset);
    VOID (*HDCHDLC_TransferOK)(PPCM pPcm, USHORT wRingOffset);
    VOID (*io_IPWriteRcvReadPtr)(PVOID pContext);
    VOID (*IpDataRcv_TransferOK)(PVOID pContext, USHORT wValue);
} DMA_COMPLETION_ROUTINES;

// Copies the table (null: every slot empty). Not while a transfer runs.
VOID DmaCompletionsInstall(const DMA_COMPLETION_ROUTINES* pRoutines);
// The same, unless a slot is filled already (the driver's own completions at
// load, which leave a table put in before them).
VOID DmaCompletionsInstallDefault(const DMA_COMPLETION_ROUTINES* pRoutines);
