// The bridge kit: Plug-and-Play dispatch, the outstanding-request count,
// request completion, PCI configuration access, BAR mapping, bus and slot,
// the bridge routines shared by the per-bridge tables, register
// read-modify-write under interrupt synchronisation, physical memory for DMA,
// and sleeping.
//
// The kit owns the leading part of every device extension (PLX_KIT_EXTENSION);
// a driver's extension starts with it. The driver hands the kit its start,
// stop and remove routines with PlxKitSetCallbacks in DriverEntry.
#pragma once

#include "kernel/kernel.h"

// Kit status codes.
typedef enum _PLX_STATUS
{
    ApiSuccess = 0x200,
    ApiFailed = 0x201,
    ApiNullParam = 0x202,
    ApiDmaChannelUnavailable = 0x203,
    ApiDmaChannelInvalid = 0x204,
    ApiDmaInProgress = 0x206,
    ApiDmaDone = 0x207,
    ApiDmaPaused = 0x208,
    ApiDmaCommandInvalid = 0x20A,
    ApiInsufficientResources = 0x213,
    ApiInvalidOffset = 0x21F,
    ApiDmaSglBuildFailed = 0x240,
} PLX_STATUS;

typedef struct _PCI_BAR_INFO
{
    PVOID pVa;                 // kernel address of a mapped memory BAR
    PHYSICAL_ADDRESS Physical; // bus address of the BAR
    ULONG Size;
    BOOLEAN bIsIoSpace;
    PVOID pMdl;
} PCI_BAR_INFO;

#define PLX_MAX_BARS 6
#define PLX_BAR_NONE 255

typedef struct _PLX_KIT_EXTENSION
{
    PDEVICE_OBJECT pDeviceObject;
    PDMA_ADAPTER pDmaAdapter;
    PDEVICE_OBJECT pLowerDeviceObject;
    PDEVICE_OBJECT pPhysicalDeviceObject;
    LONG OutstandingIO; // starts at 1; the remove drops the last one
    KEVENT RemoveEvent; // signalled when OutstandingIO reaches 0
    BOOLEAN bRemovePending;
    CHAR Name[16];           // "KVdev-%d"
    UNICODE_STRING LinkName; // Win32 link, empty when none was made
    WCHAR LinkNameBuffer[40];
    DEVICE_POWER_STATE PowerState;
    PCI_BAR_INFO PciBar[PLX_MAX_BARS];
    // The bus driver's standard interface, held from the first start to the
    // remove: configuration access at any IRQL up to DISPATCH_LEVEL.
    BUS_INTERFACE_STANDARD BusInterface;
} PLX_KIT_EXTENSION, *PPLX_KIT_EXTENSION;

typedef NTSTATUS (*PLX_START_DEVICE)(PDEVICE_OBJECT fdo, PCM_RESOURCE_LIST raw, PCM_RESOURCE_LIST translated);
typedef VOID (*PLX_STOP_DEVICE)(PDEVICE_OBJECT fdo);
typedef VOID (*PLX_REMOVE_DEVICE)(PDEVICE_OBJECT fdo);

typedef struct _PLX_KIT_CALLBACKS
{
    PLX_START_DEVICE StartDevice;
    PLX_STOP_DEVICE StopDevice;
    PLX_REMOVE_DEVICE RemoveDevice;
} PLX_KIT_CALLBACKS;

VOID PlxKitSetCallbacks(const PLX_KIT_CALLBACKS* callbacks);

// Plug-and-Play dispatch (IRP_MJ_PNP).
NTSTATUS PlxDispatchPnp(PDEVICE_OBJECT fdo, PIRP irp);
// Passes a request unchanged to the lower device.
NTSTATUS PlxForwardIrp(PPLX_KIT_EXTENSION kit, PIRP irp);
// Passes a request down and waits until the lower drivers completed it.
NTSTATUS PlxForwardIrpAndWait(PPLX_KIT_EXTENSION kit, PIRP irp);

// Outstanding-request count: lock fails while the device is being removed.
BOOLEAN PlxLockDevice(PPLX_KIT_EXTENSION kit);
VOID PlxUnlockDevice(PPLX_KIT_EXTENSION kit);

// Completion, with Information unchanged or set.
NTSTATUS PlxCompleteIrp(PIRP irp, NTSTATUS status);
NTSTATUS PlxCompleteIrpWithInformation(PIRP irp, NTSTATUS status, ULONG_PTR information);

// PCI configuration space of the board, through the bus driver: its
// standard interface once the device has started (legal up to
// DISPATCH_LEVEL), else a configuration request (PASSIVE_LEVEL only; above it
// the access fails with STATUS_INVALID_DEVICE_STATE).
NTSTATUS PlxPciConfigRead(PPLX_KIT_EXTENSION kit, ULONG offset, PVOID buffer, ULONG length);
NTSTATUS PlxPciConfigWrite(PPLX_KIT_EXTENSION kit, ULONG offset, PVOID buffer, ULONG length);
ULONG PlxPciConfigReadDword(PPLX_KIT_EXTENSION kit, ULONG offset); // 0xFFFFFFFF on failure

// BARs: the index whose configuration value matches a raw start (PLX_BAR_NONE
// when none does), mapping of a memory BAR, and unmapping of all of them.
UCHAR PlxGetBarIndex(const ULONG configBars[PLX_MAX_BARS], PHYSICAL_ADDRESS rawStart, BOOLEAN isIo);
NTSTATUS PlxPciBarMap(PPLX_KIT_EXTENSION kit, UCHAR index);
VOID PlxPciBarResourcesUnmap(PPLX_KIT_EXTENSION kit);

// PCI bus number and slot (device address >> 16) of the board.
NTSTATUS PlxGetBusSlotNumber(PPLX_KIT_EXTENSION kit, PUCHAR bus, PUCHAR slot);

// Register access relative to BAR 0.
ULONG PlxRegRead(PPLX_KIT_EXTENSION kit, ULONG offset);
VOID PlxRegWrite(PPLX_KIT_EXTENSION kit, ULONG offset, ULONG value);

// Register read-modify-write, run through KeSynchronizeExecution: the
// register becomes (value | set) & ~clear.
typedef struct _PLX_REG_RMW_CONTEXT
{
    PPLX_KIT_EXTENSION pKit;
    ULONG Offset;
    ULONG BitsToSet;
    ULONG BitsToClear;
} PLX_REG_RMW_CONTEXT;
BOOLEAN PlxSynchronizedRegisterModify(PVOID context);

// Bridge routines shared by the per-bridge tables. intcsr and cntrl are the
// offsets of the interrupt control and the control register of the bridge.
VOID PlxChipPciInterruptEnable(PPLX_KIT_EXTENSION kit, ULONG intcsr, ULONG enableBits);
VOID PlxChipPciInterruptDisable(PPLX_KIT_EXTENSION kit, ULONG intcsr, ULONG enableBits);
// Software reset (bit 30 for 100 ms), then configuration reload (bit 29 for
// 10 ms); the PCI command register is restored afterwards.
VOID PlxChipReset(PPLX_KIT_EXTENSION kit, ULONG cntrl);
VOID PlxChipMailboxWrite(PPLX_KIT_EXTENSION kit, ULONG mailbox, ULONG value);

// Physical memory for DMA from the device's adapter.
typedef struct _PLX_PHYSICAL_MEM
{
    PVOID pKernelVa;
    ULONG64 PhysicalAddr; // bus address
    ULONG Size;
    BOOLEAN bCacheable;
} PLX_PHYSICAL_MEM, *PPLX_PHYSICAL_MEM;
BOOLEAN PlxPciPhysicalMemoryAllocate(PPLX_KIT_EXTENSION kit, PPLX_PHYSICAL_MEM mem, BOOLEAN cacheable);
VOID PlxPciPhysicalMemoryFree(PPLX_KIT_EXTENSION kit, PPLX_PHYSICAL_MEM mem);

// Waits n milliseconds at PASSIVE_LEVEL.
VOID PlxSleep(ULONG milliseconds);
