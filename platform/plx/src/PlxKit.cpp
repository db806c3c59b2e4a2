#include "plx/PlxKit.h"

namespace
{

PLX_KIT_CALLBACKS g_callbacks = {nullptr, nullptr, nullptr};

#define KitPrint(...) DbgPrint("KVdev: " __VA_ARGS__)

NTSTATUS OnLowerDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// A Plug-and-Play request of the kit's own to the lower device, prepared by
// fill, sent and waited for; its status.
template <typename Fill> NTSTATUS LowerRequest(PPLX_KIT_EXTENSION kit, UCHAR minor, Fill fill)
{
    if (!kit->pLowerDeviceObject)
        return STATUS_NO_SUCH_DEVICE;
    PIRP irp = IoAllocateIrp(kit->pLowerDeviceObject->StackSize, FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = minor;
    fill(next);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoSetCompletionRoutine(irp, OnLowerDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(kit->pLowerDeviceObject, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return status;
}

VOID QueryBusInterface(PPLX_KIT_EXTENSION kit)
{
    if (kit->BusInterface.GetBusData)
        return;
    BUS_INTERFACE_STANDARD bus;
    RtlZeroMemory(&bus, sizeof bus);
    NTSTATUS status =
        LowerRequest(kit, IRP_MN_QUERY_INTERFACE,
                     [&](PIO_STACK_LOCATION next)
                     {
                         next->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
                         next->Parameters.QueryInterface.Size = sizeof bus;
                         next->Parameters.QueryInterface.Version = 1;
                         next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&bus);
                         next->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
                     });
    if (NT_SUCCESS(status) && bus.GetBusData && bus.SetBusData)
        kit->BusInterface = bus;
    else if (NT_SUCCESS(status) && bus.InterfaceDereference)
        bus.InterfaceDereference(bus.Context);
}

VOID ReleaseBusInterface(PPLX_KIT_EXTENSION kit)
{
    if (kit->BusInterface.InterfaceDereference)
        kit->BusInterface.InterfaceDereference(kit->BusInterface.Context);
    RtlZeroMemory(&kit->BusInterface, sizeof kit->BusInterface);
}

} // namespace

VOID PlxKitSetCallbacks(const PLX_KIT_CALLBACKS* callbacks)
{
    g_callbacks = *callbacks;
}

NTSTATUS PlxCompleteIrp(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PlxCompleteIrpWithInformation(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PlxForwardIrp(PPLX_KIT_EXTENSION kit, PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(kit->pLowerDeviceObject, irp);
}

NTSTATUS PlxForwardIrpAndWait(PPLX_KIT_EXTENSION kit, PIRP irp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, OnLowerDone, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(kit->pLowerDeviceObject, irp);
    if (status == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return irp->IoStatus.Status;
}

BOOLEAN PlxLockDevice(PPLX_KIT_EXTENSION kit)
{
    InterlockedIncrement(&kit->OutstandingIO);
    if (kit->bRemovePending)
    {
        PlxUnlockDevice(kit);
        return FALSE;
    }
    return TRUE;
}

VOID PlxUnlockDevice(PPLX_KIT_EXTENSION kit)
{
    if (InterlockedDecrement(&kit->OutstandingIO) == 0)
        KeSetEvent(&kit->RemoveEvent, 0, FALSE);
}

NTSTATUS PlxDispatchPnp(PDEVICE_OBJECT fdo, PIRP irp)
{
    auto* kit = static_cast<PPLX_KIT_EXTENSION>(fdo->DeviceExtension);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status;

    if (!PlxLockDevice(kit))
        return PlxCompleteIrpWithInformation(irp, STATUS_DELETE_PENDING, 0);

    switch (stack->MinorFunction)
    {
    case IRP_MN_START_DEVICE:
    {
        PCM_RESOURCE_LIST raw = stack->Parameters.StartDevice.AllocatedResources;
        PCM_RESOURCE_LIST translated = stack->Parameters.StartDevice.AllocatedResourcesTranslated;
        status = PlxForwardIrpAndWait(kit, irp);
        if (NT_SUCCESS(status))
            QueryBusInterface(kit);
        if (NT_SUCCESS(status) && g_callbacks.StartDevice)
            status = g_callbacks.StartDevice(fdo, raw, translated);
        PlxCompleteIrpWithInformation(irp, status, 0);
        break;
    }
    case IRP_MN_STOP_DEVICE:
        status = PlxForwardIrpAndWait(kit, irp);
        if (g_callbacks.StopDevice)
            g_callbacks.StopDevice(fdo);
        PlxCompleteIrp(irp, status);
        break;

    case IRP_MN_REMOVE_DEVICE:
        kit->bRemovePending = TRUE;
        // Drop this request's count and the one the device holds since it
        // was added, then wait for every request still inside.
        PlxUnlockDevice(kit);
        PlxUnlockDevice(kit);
        KeWaitForSingleObject(&kit->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
        if (g_callbacks.StopDevice)
            g_callbacks.StopDevice(fdo);
        ReleaseBusInterface(kit);
        status = PlxForwardIrp(kit, irp);
        if (g_callbacks.RemoveDevice)
            g_callbacks.RemoveDevice(fdo);
        return status;

    default:
        KitPrint("Forwarded IRP to next lower driver\n");
        status = PlxForwardIrp(kit, irp);
        break;
    }
    PlxUnlockDevice(kit);
    return status;
}

// ---- configuration space -----------------------------------------------------

static NTSTATUS ConfigRequest(PPLX_KIT_EXTENSION kit, UCHAR minor, ULONG offset, PVOID buffer, ULONG length)
{
    const PBUS_INTERFACE_STANDARD bus = &kit->BusInterface;
    if (bus->GetBusData)
    {
        PGET_SET_DEVICE_DATA access = minor == IRP_MN_READ_CONFIG ? bus->GetBusData : bus->SetBusData;
        return access(bus->Context, PCI_WHICHSPACE_CONFIG, buffer, offset, length) == length
                   ? STATUS_SUCCESS
                   : STATUS_UNSUCCESSFUL;
    }
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_INVALID_DEVICE_STATE;
    return LowerRequest(kit, minor,
                        [&](PIO_STACK_LOCATION next)
                        {
                            next->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
                            next->Parameters.ReadWriteConfig.Buffer = buffer;
                            next->Parameters.ReadWriteConfig.Offset = offset;
                            next->Parameters.ReadWriteConfig.Length = length;
                        });
}

NTSTATUS PlxPciConfigRead(PPLX_KIT_EXTENSION kit, ULONG offset, PVOID buffer, ULONG length)
{
    return ConfigRequest(kit, IRP_MN_READ_CONFIG, offset, buffer, length);
}

NTSTATUS PlxPciConfigWrite(PPLX_KIT_EXTENSION kit, ULONG offset, PVOID buffer, ULONG length)
{
    return ConfigRequest(kit, IRP_MN_WRITE_CONFIG, offset, buffer, length);
}

ULONG PlxPciConfigReadDword(PPLX_KIT_EXTENSION kit, ULONG offset)
{
    ULONG value = 0xFFFFFFFF;
    if (!NT_SUCCESS(PlxPciConfigRead(kit, offset, &value, sizeof value)))
        return 0xFFFFFFFF;
    return value;
}

// ---- BARs ----------------------------------------------------------------------

UCHAR PlxGetBarIndex(const ULONG configBars[PLX_MAX_BARS], PHYSICAL_ADDRESS rawStart, BOOLEAN isIo)
{
    for (UCHAR i = 0; i < PLX_MAX_BARS; ++i)
    {
        ULONG bar = configBars[i];
        if (bar == 0)
            continue;
        bool barIsIo = (bar & 1) != 0;
        if (barIsIo != (isIo != 0))
            continue;
        ULONG base = barIsIo ? (bar & ~ULONG(3)) : (bar & ~ULONG(15));
        if (ULONG64(base) == ULONG64(rawStart.QuadPart))
            return i;
    }
    return PLX_BAR_NONE;
}

NTSTATUS PlxPciBarMap(PPLX_KIT_EXTENSION kit, UCHAR index)
{
    if (index >= PLX_MAX_BARS)
        return STATUS_INVALID_PARAMETER;
    PCI_BAR_INFO& bar = kit->PciBar[index];
    if (bar.bIsIoSpace || bar.Size == 0)
        return STATUS_INVALID_PARAMETER;
    bar.pVa = MmMapIoSpace(bar.Physical, bar.Size, MmNonCached);
    return bar.pVa ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

VOID PlxPciBarResourcesUnmap(PPLX_KIT_EXTENSION kit)
{
    for (auto& bar : kit->PciBar)
    {
        if (bar.pVa && !bar.bIsIoSpace)
        {
            MmUnmapIoSpace(bar.pVa, bar.Size);
            bar.pVa = nullptr;
        }
    }
}

NTSTATUS PlxGetBusSlotNumber(PPLX_KIT_EXTENSION kit, PUCHAR bus, PUCHAR slot)
{
    ULONG value = 0, length = 0;
    NTSTATUS status = IoGetDeviceProperty(kit->pPhysicalDeviceObject, DevicePropertyBusNumber, sizeof value,
                                          &value, &length);
    if (!NT_SUCCESS(status))
        return status;
    *bus = UCHAR(value);
    status =
        IoGetDeviceProperty(kit->pPhysicalDeviceObject, DevicePropertyAddress, sizeof value, &value, &length);
    if (!NT_SUCCESS(status))
        return status;
    *slot = UCHAR(value >> 16);
    return STATUS_SUCCESS;
}

// ---- registers ---------------------------------------------------------------------

ULONG PlxRegRead(PPLX_KIT_EXTENSION kit, ULONG offset)
{
    return READ_REGISTER_ULONG(reinterpret_cast<PULONG>(static_cast<PUCHAR>(kit->PciBar[0].pVa) + offset));
}

VOID PlxRegWrite(PPLX_KIT_EXTENSION kit, ULONG offset, ULONG value)
{
    WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(static_cast<PUCHAR>(kit->PciBar[0].pVa) + offset), value);
}

BOOLEAN PlxSynchronizedRegisterModify(PVOID context)
{
    auto* c = static_cast<PLX_REG_RMW_CONTEXT*>(context);
    ULONG value = PlxRegRead(c->pKit, c->Offset);
    value = (value | c->BitsToSet) & ~c->BitsToClear;
    PlxRegWrite(c->pKit, c->Offset, value);
    return TRUE;
}

VOID PlxChipPciInterruptEnable(PPLX_KIT_EXTENSION kit, ULONG intcsr, ULONG enableBits)
{
    PlxRegWrite(kit, intcsr, PlxRegRead(kit, intcsr) | enableBits);
}

VOID PlxChipPciInterruptDisable(PPLX_KIT_EXTENSION kit, ULONG intcsr, ULONG enableBits)
{
    PlxRegWrite(kit, intcsr, PlxRegRead(kit, intcsr) & ~enableBits);
}

VOID PlxChipReset(PPLX_KIT_EXTENSION kit, ULONG cntrl)
{
    USHORT command = 0;
    PlxPciConfigRead(kit, 0x04, &command, sizeof command);
    ULONG value = PlxRegRead(kit, cntrl);
    PlxRegWrite(kit, cntrl, value | (1UL << 30));
    PlxSleep(100);
    PlxRegWrite(kit, cntrl, value & ~(1UL << 30));
    PlxRegWrite(kit, cntrl, value | (1UL << 29));
    PlxSleep(10);
    PlxRegWrite(kit, cntrl, value & ~(1UL << 29));
    PlxPciConfigWrite(kit, 0x04, &command, sizeof command);
}

VOID PlxChipMailboxWrite(PPLX_KIT_EXTENSION kit, ULONG mailbox, ULONG value)
{
    if (mailbox < 8)
        PlxRegWrite(kit, 0x40 + mailbox * 4, value);
}

// ---- physical memory -----------------------------------------------------------

BOOLEAN PlxPciPhysicalMemoryAllocate(PPLX_KIT_EXTENSION kit, PPLX_PHYSICAL_MEM mem, BOOLEAN cacheable)
{
    if (!kit->pDmaAdapter)
    {
        KitPrint("ERROR - DMA Adapter object does not exist, cannot allocate physical memory\n");
        return FALSE;
    }
    PHYSICAL_ADDRESS logical;
    logical.QuadPart = 0;
    PVOID va = kit->pDmaAdapter->DmaOperations->AllocateCommonBuffer(kit->pDmaAdapter, mem->Size, &logical,
                                                                     cacheable);
    if (!va)
        return FALSE;
    RtlZeroMemory(va, mem->Size);
    mem->pKernelVa = va;
    mem->PhysicalAddr = ULONG64(logical.QuadPart);
    mem->bCacheable = cacheable;
    return TRUE;
}

VOID PlxPciPhysicalMemoryFree(PPLX_KIT_EXTENSION kit, PPLX_PHYSICAL_MEM mem)
{
    if (!mem->pKernelVa || !kit->pDmaAdapter)
        return;
    PHYSICAL_ADDRESS logical;
    logical.QuadPart = LONGLONG(mem->PhysicalAddr);
    kit->pDmaAdapter->DmaOperations->FreeCommonBuffer(kit->pDmaAdapter, mem->Size, logical, mem->pKernelVa,
                                                      mem->bCacheable);
    mem->pKernelVa = nullptr;
    mem->PhysicalAddr = 0;
}

VOID PlxSleep(ULONG milliseconds)
{
    LARGE_INTEGER interval;
    interval.QuadPart = -LONGLONG(milliseconds) * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}
