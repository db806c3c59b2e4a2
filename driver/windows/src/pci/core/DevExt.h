// DEVICE_EXTENSION: the per-device record of the driver. It starts with the
// bridge kit's record; the fields after it are the driver's own, in order.
#pragma once

#include "kernel/kernel.h"

#include <cstddef>
#include "plx/PlxKit.h"

#include "core/PlxRegs.h"

struct _BOARD;
typedef struct _BOARD BOARD, *PBOARD;

struct _DEVICE_EXTENSION;
typedef struct _DEVICE_EXTENSION DEVICE_EXTENSION, *PDEVICE_EXTENSION;

// One element of a scatter-gather transfer, filled by the caller and copied into
// the channel record: a 48-byte record.
typedef struct _DMA_SGL_ELEMENT
{
    ULONG PciAddr;   // bus address of the host buffer
    ULONG LocalAddr; // DSP-side address of the element
    ULONG ByteCount;
    ULONG Flags;      // bit 1: local to PCI (DSP to host)
    UCHAR bLastPiece; // nonzero: run the completion routine for this element
    PVOID pContext;   // the PCM or CHANNEL the element belongs to
    USHORT wValue;    // argument of the completion routine
    ULONG dwKind;     // selects the completion routine
    // A fetch's read position, which its caller moves past the piece: a start
    // that fails sets it back to wValue, so that the next fetch reads the
    // bytes again (null: nothing to set back).
    PUSHORT pFetchPos;
} DMA_SGL_ELEMENT, *PDMA_SGL_ELEMENT;
static_assert(sizeof(DMA_SGL_ELEMENT) == 48, "DMA_SGL_ELEMENT is 48 bytes");
static_assert(offsetof(DMA_SGL_ELEMENT, bLastPiece) == 16 && offsetof(DMA_SGL_ELEMENT, pContext) == 24 &&
                  offsetof(DMA_SGL_ELEMENT, wValue) == 32 && offsetof(DMA_SGL_ELEMENT, dwKind) == 36 &&
                  offsetof(DMA_SGL_ELEMENT, pFetchPos) == 40,
              "DMA_SGL_ELEMENT field offsets");

#define DMA_SGL_MAX_ELEMENTS 700
// The descriptor buffer holds the largest chain: a descriptor per element and
// the room to align the first descriptor.
#define DMA_SGL_DESCRIPTOR_BYTES (DMA_SGL_MAX_ELEMENTS * PCI9054_DESC_BYTES + PCI9054_DESC_BYTES)

typedef struct _DMA_CHANNEL_RECORD
{
    BOOLEAN bOpen;                // open for scatter-gather
    UCHAR bInProgress;            // a transfer runs
    UCHAR bAborted;               // the running transfer was told to abort
    PLX_PHYSICAL_MEM Descriptors; // descriptor buffer, kept while the channel is open
    DMA_SGL_ELEMENT Element[DMA_SGL_MAX_ELEMENTS];
    ULONG ElementCount;
} DMA_CHANNEL_RECORD;

// The ten per-bridge routines, in slot order.
typedef struct _PLX_CHIP_OPS
{
    PKSERVICE_ROUTINE Isr;                                       // 0 interrupt service
    VOID (*PciIntEnable)(PDEVICE_EXTENSION);                     // 1 bridge PCI interrupt on
    VOID (*PciIntDisable)(PDEVICE_EXTENSION);                    // 2 bridge PCI interrupt off
    VOID (*BridgeReset)(PDEVICE_EXTENSION);                      // 3 software reset and reload
    ULONG (*SourceDecode)(PDEVICE_EXTENSION);                    // 4 interrupt-source decode
    VOID (*LocalSpaceInfo)(PDEVICE_EXTENSION);                   // 5 local-space information
    VOID (*CommonBufferNotify)(PDEVICE_EXTENSION, ULONG, ULONG); // 6 common-buffer notification
    BOOLEAN (*PowerStateCheck)(PDEVICE_EXTENSION);               // 7 power-state support check
    BOOLEAN (*CapabilityCheck)(PDEVICE_EXTENSION);               // 8 PCI capability check
    ULONG (*PmDataRead)(PDEVICE_EXTENSION);                      // 9 power-management data (9030)
} PLX_CHIP_OPS;

// One block shared with the opening process: its descriptor list and its
// kernel and user addresses.
typedef struct _SHARED_BLOCK_MAP
{
    PMDL pMdl;
    PVOID pKernelVa;
    PVOID pUserVa;
} SHARED_BLOCK_MAP;

enum
{
    SHARED_BLOCK_QUEUES = 0,
    SHARED_BLOCK_VOICE = 1,
    SHARED_BLOCK_284 = 2,
    SHARED_BLOCK_IP = 3,
    SHARED_BLOCK_COUNT = 4
};

#define LAST_ERROR_MAX_BYTES 400
#define LAST_ERROR_BUFFER_BYTES 402
#define DEVICE_TEXT_CHARS 200

struct _DEVICE_EXTENSION
{
    PLX_KIT_EXTENSION Kit;

    struct
    {
        UCHAR BusNumber;
        UCHAR SlotNumber;
        USHORT DeviceId; // board code from the serial EEPROM
    } Device;

    KSPIN_LOCK IsrLock;
    PKINTERRUPT pInterrupt;
    KDPC BoardDpc;

    DMA_CHANNEL_RECORD DmaChannel[2]; // driver channels 3 and 4
    KSPIN_LOCK DmaLock;

    ULONG ChipType;
    UCHAR Revision;
    USHORT wEepromCtrlReg;
    USHORT wRegBound;
    PLX_CHIP_OPS ChipOps;

    ULONG SerialNumber; // EEPROM serial dword with its halves swapped
    UCHAR bService;
    ULONG dwIntCount;
    PBOARD pBoard;
    ULONG64 pRegBase; // kernel address of BAR 2
    ULONG dwRegSize;

    UNICODE_STRING LastError;
    WCHAR szText[DEVICE_TEXT_CHARS]; // a step formats a message here before appending it

    SHARED_BLOCK_MAP SharedMap[SHARED_BLOCK_COUNT];

    UCHAR ucUsageMode;
    UCHAR bOpened;
    PFILE_OBJECT pOwnerFileObject;
    UCHAR ucUsageMode2;

    // Frame state of our own: one control, cleanup or stop at a time, and
    // whether the hardware has gone (stopped or removed). The mark is
    // written with interlocked operations while FrameLockEvent is held, and
    // read by the interrupt side through DeviceHardwareGone.
    KEVENT FrameLockEvent;
    LONG volatile bHardwareGone;
    // The process that SharedMap's user mappings belong to (null while no
    // block is mapped): a teardown in another thread unmaps them there.
    PEPROCESS pSharedOwner;
};

inline BOOLEAN DeviceHardwareGone(PDEVICE_EXTENSION pdx)
{
    return ReadAcquire(&pdx->bHardwareGone) != 0;
}
