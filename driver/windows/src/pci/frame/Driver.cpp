// The device frame of kvd2k: driver entry, AddDevice, start, stop and remove,
// create, close, cleanup and system control, unload, and the DMA adapter.
#include "frame/Driver.h"
#include "core/BoardCodes.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "frame/IoCtl.h"
#include "services/IpVoice.h"
#include "services/ServiceCores.h"

#define FramePrint(...) DbgPrint("KVdev: " __VA_ARGS__)

static const WCHAR kDeviceNameFormat[] = u"\\Device\\KVdev-%d";
static const WCHAR kLinkNameFormat[] = u"\\DosDevices\\KVdev-%d";
static const WCHAR kKarvelKey[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel";
static const WCHAR kSlotKeyFormat[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\Karvel\\SlotNumber%d";

static NTSTATUS StartDevice(PDEVICE_OBJECT fdo, PCM_RESOURCE_LIST raw, PCM_RESOURCE_LIST translated);
static VOID StopDevice(PDEVICE_OBJECT fdo);
static VOID RemoveDevice(PDEVICE_OBJECT fdo);
static NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
static VOID DriverUnload(PDRIVER_OBJECT driver);
static NTSTATUS DispatchCreate(PDEVICE_OBJECT fdo, PIRP irp);
static NTSTATUS DispatchClose(PDEVICE_OBJECT fdo, PIRP irp);
static NTSTATUS DispatchCleanup(PDEVICE_OBJECT fdo, PIRP irp);
static NTSTATUS DispatchSystemControl(PDEVICE_OBJECT fdo, PIRP irp);

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    (void)registryPath;
    FramePrint("PLX Driver v%d.%d%d - built on %s %s\n", 4, 0, 0, __DATE__, __TIME__);
    FramePrint("Supports WDM v%x.%x\n", 1, 0x10);

    static const PLX_KIT_CALLBACKS callbacks = {StartDevice, StopDevice, RemoveDevice};
    PlxKitSetCallbacks(&callbacks);
    static const ISR_SERVICE_CORE core = {HwIsr, HwIsr9054};
    IsrServiceCoreInstallDefault(&core);
    static const DMA_COMPLETION_ROUTINES completions = {
        HDCPlay_TransferOK, HDCRecord_TransferOK, HDCHDLC_TransferOK,
        [](PVOID pContext) { io_IPCommitSend(static_cast<PPCM>(pContext)); },
        [](PVOID pContext, USHORT wStart) { IpDataRcv_TransferOK(static_cast<PPCM>(pContext), wStart); }};
    DmaCompletionsInstallDefault(&completions);

    driver->DriverUnload = DriverUnload;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchIoControl;
    driver->MajorFunction[IRP_MJ_PNP] = PlxDispatchPnp;
    driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = DispatchSystemControl;
    driver->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

static VOID DriverUnload(PDRIVER_OBJECT driver)
{
    (void)driver;
    FramePrint("Unloading Driver...\n");
    FramePrint("...Driver unloaded\n");
}

static NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    PDEVICE_OBJECT fdo = nullptr;
    WCHAR deviceName[40];
    UNICODE_STRING uDeviceName;
    int number = -1;

    for (int n = 0; n < 64; ++n)
    {
        kv_swprintf(deviceName, 40, kDeviceNameFormat, n);
        RtlInitUnicodeString(&uDeviceName, deviceName);
        status = IoCreateDevice(driver, sizeof(DEVICE_EXTENSION), &uDeviceName, FILE_DEVICE_UNKNOWN, 0, FALSE,
                                &fdo);
        if (NT_SUCCESS(status))
        {
            number = n;
            break;
        }
    }
    if (number < 0)
    {
        FramePrint("ERROR - Unable to create Device\n");
        return status;
    }

    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    RtlZeroMemory(pdx, sizeof(DEVICE_EXTENSION));
    PPLX_KIT_EXTENSION kit = &pdx->Kit;

    // The Win32 link; a missing link is not fatal.
    kit->LinkName.Buffer = kit->LinkNameBuffer;
    kit->LinkName.Length = 0;
    kit->LinkName.MaximumLength = sizeof(kit->LinkNameBuffer);
    {
        WCHAR linkName[40];
        UNICODE_STRING uLink;
        kv_swprintf(linkName, 40, kLinkNameFormat, number);
        RtlInitUnicodeString(&uLink, linkName);
        if (NT_SUCCESS(IoCreateSymbolicLink(&uLink, &uDeviceName)))
            RtlCopyUnicodeString(&kit->LinkName, &uLink);
        else
            FramePrint("WARNING - Unable to create symbolic link for Win32 Apps\n");
    }

    kit->pDeviceObject = fdo;
    kit->pPhysicalDeviceObject = pdo;
    kit->OutstandingIO = 1;
    RtlStringCbPrintfA(kit->Name, sizeof(kit->Name), "KVdev-%d", number);
    KeInitializeSpinLock(&pdx->IsrLock);
    KeInitializeSpinLock(&pdx->DmaLock);
    for (auto& ch : pdx->DmaChannel)
    {
        ch.bOpen = FALSE;
        ch.bInProgress = FALSE;
    }
    KeInitializeEvent(&kit->RemoveEvent, NotificationEvent, FALSE);
    KeInitializeEvent(&pdx->FrameLockEvent, SynchronizationEvent, TRUE);

    // The last-error text: the device must not come up without it.
    pdx->LastError.Length = 0;
    pdx->LastError.MaximumLength = 400;
    pdx->LastError.Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, 402, KV_POOL_TAG("Wdm ")));
    if (!pdx->LastError.Buffer)
    {
        FramePrint("ERROR - Unable to allocate the last-error buffer\n");
        if (kit->LinkName.Length)
            IoDeleteSymbolicLink(&kit->LinkName);
        IoDeleteDevice(fdo);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    RtlZeroMemory(pdx->LastError.Buffer, 402);

    kit->pLowerDeviceObject = IoAttachDeviceToDeviceStack(fdo, pdo);

    kit->PowerState = PowerDeviceD0;
    POWER_STATE state;
    state.DeviceState = PowerDeviceD0;
    PoSetPowerState(fdo, DevicePowerState, state);
    fdo->Flags |= DO_BUFFERED_IO;
    fdo->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);

    pdx->pRegBase = 0;
    pdx->pBoard = nullptr;
    pdx->bService = 0;
    pdx->bOpened = 0;
    pdx->pOwnerFileObject = nullptr;
    return STATUS_SUCCESS;
}

// The attributes that name the board's slot key; name and buffer must live as
// long as the attributes are used.
static VOID SlotKeyAttributes(PDEVICE_EXTENSION pdx, WCHAR (&buffer)[80], PUNICODE_STRING name,
                              POBJECT_ATTRIBUTES attributes)
{
    kv_swprintf(buffer, 80, kSlotKeyFormat, int(pdx->Device.SlotNumber));
    RtlInitUnicodeString(name, buffer);
    InitializeObjectAttributes(attributes, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
}

// Writes the slot key with the board's serial dword and board code.
static VOID WriteSlotKey(PDEVICE_EXTENSION pdx, ULONG serialDword)
{
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    HANDLE key = nullptr;
    ULONG disposition = 0;

    RtlInitUnicodeString(&name, kKarvelKey);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr,
                               nullptr);
    if (NT_SUCCESS(
            ZwCreateKey(&key, KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition)))
        ZwClose(key);
    else
        FramePrint("Create Key \\REGISTRY\\MACHINE\\SYSTEM\\Karvel error!");

    WCHAR slotKey[80];
    SlotKeyAttributes(pdx, slotKey, &name, &attributes);
    if (!NT_SUCCESS(
            ZwCreateKey(&key, KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition)))
        return;
    FramePrint("Create Key OK!");
    UNICODE_STRING valueName;
    ULONG value = serialDword;
    RtlInitUnicodeString(&valueName, u"SerialNumber");
    ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof value);
    value = pdx->Device.DeviceId;
    RtlInitUnicodeString(&valueName, u"BoardType");
    ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof value);
    ZwClose(key);
}

static NTSTATUS StartDevice(PDEVICE_OBJECT fdo, PCM_RESOURCE_LIST raw, PCM_RESOURCE_LIST translated)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    PPLX_KIT_EXTENSION kit = &pdx->Kit;
    ULONG config[64];
    NTSTATUS status = PlxPciConfigRead(kit, 0, config, sizeof config);
    if (!NT_SUCCESS(status))
        return status;

    const ULONG* bars = &config[4];
    BOOLEAN haveInterrupt = FALSE;
    ULONG vector = 0;
    KIRQL level = 0;
    KAFFINITY affinity = 0;
    KINTERRUPT_MODE mode = LevelSensitive;

    if (raw && translated && raw->Count && translated->Count)
    {
        PCM_PARTIAL_RESOURCE_LIST rawList = &raw->List[0].PartialResourceList;
        PCM_PARTIAL_RESOURCE_LIST trList = &translated->List[0].PartialResourceList;
        ULONG count = rawList->Count < trList->Count ? rawList->Count : trList->Count;
        for (ULONG i = 0; i < count; ++i)
        {
            PCM_PARTIAL_RESOURCE_DESCRIPTOR r = KvPartialDescriptor(rawList, i);
            PCM_PARTIAL_RESOURCE_DESCRIPTOR t = KvPartialDescriptor(trList, i);
            switch (t->Type)
            {
            case CmResourceTypePort:
            {
                UCHAR index = PlxGetBarIndex(bars, r->u.Port.Start, TRUE);
                if (index == PLX_BAR_NONE)
                    break;
                kit->PciBar[index].Physical = t->u.Port.Start;
                kit->PciBar[index].Size = t->u.Port.Length;
                kit->PciBar[index].bIsIoSpace = TRUE;
                break;
            }
            case CmResourceTypeMemory:
            {
                UCHAR index = PlxGetBarIndex(bars, r->u.Memory.Start, FALSE);
                if (index == PLX_BAR_NONE)
                    break;
                kit->PciBar[index].Physical = t->u.Memory.Start;
                kit->PciBar[index].Size = t->u.Memory.Length;
                kit->PciBar[index].bIsIoSpace = FALSE;
                if (!NT_SUCCESS(PlxPciBarMap(kit, index)))
                    FramePrint("ERROR - Unable to map 0x%08lx ==> Kernel VA\n",
                               (ULONG)t->u.Memory.Start.u.LowPart);
                break;
            }
            case CmResourceTypeInterrupt:
                haveInterrupt = TRUE;
                vector = t->u.Interrupt.Vector;
                level = KIRQL(t->u.Interrupt.Level);
                affinity = t->u.Interrupt.Affinity;
                mode = (t->Flags == CM_RESOURCE_INTERRUPT_LATCHED) ? Latched : LevelSensitive;
                break;
            default:
                FramePrint("Resource type %d not used\n", int(t->Type));
                break;
            }
        }
    }

    // A start that fails leaves no BAR mapped: the stop of the remove that
    // follows then finds nothing to do.
    if (!kit->PciBar[0].pVa)
    {
        FramePrint("ERROR - BAR 0 address not configured, unable to load driver\n");
        PlxPciBarResourcesUnmap(kit);
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    PlxChipTypeGet(pdx, &pdx->ChipType, &pdx->Revision);
    FramePrint("ChipType = %x, Revision=%x", (unsigned)pdx->ChipType, (unsigned)pdx->Revision);
    if (pdx->ChipType != 0x9030 && pdx->ChipType != 0x9050 && pdx->ChipType != 0x9052 &&
        pdx->ChipType != 0x9054)
        pdx->ChipType = 0x9054;

    PlxChipSetup(pdx);

    if (!kit->PciBar[2].pVa)
    {
        FramePrint("ERROR - BAR 2 address not configured, unable to load driver\n");
        PlxPciBarResourcesUnmap(kit);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    pdx->pRegBase = ULONG64(ULONG_PTR(kit->PciBar[2].pVa));
    pdx->dwRegSize = kit->PciBar[2].Size;

    ULONG serialDword = 0, codeDword = 0;
    EepromReadByOffset(pdx, PlxEepromPartType(pdx), PlxEepromSerialOffset(pdx), &serialDword);
    pdx->SerialNumber = (serialDword << 16) + (serialDword >> 16);
    EepromReadByOffset(pdx, PlxEepromPartType(pdx), PlxEepromCodeOffset(pdx), &codeDword);
    pdx->Device.DeviceId = USHORT(codeDword >> 16);

    if (!NT_SUCCESS(PlxGetBusSlotNumber(kit, &pdx->Device.BusNumber, &pdx->Device.SlotNumber)))
        FramePrint("WARNING - Unable to get bus and slot number\n");

    pdx->pInterrupt = nullptr;
    if (haveInterrupt)
    {
        if (pdx->ChipOps.PciIntDisable)
            pdx->ChipOps.PciIntDisable(pdx);
        status = IoConnectInterrupt(&pdx->pInterrupt, pdx->ChipOps.Isr, pdx, nullptr, vector, level, level,
                                    mode, TRUE, affinity, FALSE);
        if (!NT_SUCCESS(status))
        {
            FramePrint("ERROR - IoConnectInterrupt() failed, status = 0x%08x\n", (unsigned)status);
            pdx->pInterrupt = nullptr;
        }
    }
    else
    {
        FramePrint("No interrupt found\n");
    }

    if (pdx->ChipType == 0x9054 ||
        (pdx->ChipType == 0x9050 && BoardCodeHas(pdx->Device.DeviceId, BOARD_F_DMA_9050)))
        DmaAdapterAllocate(pdx);

    WriteSlotKey(pdx, serialDword);
    FrameLock(pdx);
    InterlockedExchange(&pdx->bHardwareGone, FALSE);
    FrameUnlock(pdx);
    return STATUS_SUCCESS;
}

static VOID StopDevice(PDEVICE_OBJECT fdo)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    PPLX_KIT_EXTENSION kit = &pdx->Kit;

    // The registers are mapped from a successful start to the end of its
    // stop: a stop that finds them gone (the stop before a remove, or a start
    // that failed) has nothing left to do.
    if (!kit->PciBar[0].pVa)
        return;

    // The mark first: from here on no interrupt or deferred routine serves a
    // tick, and no control reaches the board. A board still open is closed
    // while its registers are still mapped: the owner's later cleanup then
    // finds nothing to close.
    FrameLock(pdx);
    InterlockedExchange(&pdx->bHardwareGone, TRUE);
    HwCloseBoardForStop(pdx);
    FrameUnlock(pdx);

    {
        UNICODE_STRING name;
        OBJECT_ATTRIBUTES attributes;
        HANDLE key = nullptr;
        WCHAR slotKey[80];
        SlotKeyAttributes(pdx, slotKey, &name, &attributes);
        if (NT_SUCCESS(ZwOpenKey(&key, KEY_ALL_ACCESS, &attributes)))
        {
            FramePrint("Create Key OK!");
            ZwDeleteKey(key);
            FramePrint("Delete Key OK!");
            ZwClose(key);
        }
    }

    // A deferred routine that looked at the mark before it was set runs
    // under IsrLock: taking the lock once waits for it.
    {
        KIRQL irql;
        KeAcquireSpinLock(&pdx->IsrLock, &irql);
        KeReleaseSpinLock(&pdx->IsrLock, irql);
    }

    if (pdx->pInterrupt)
    {
        if (pdx->ChipOps.PciIntDisable)
            KeSynchronizeExecution(pdx->pInterrupt, PlxChipSynchronizedIntDisable, pdx);
        IoDisconnectInterrupt(pdx->pInterrupt);
        pdx->pInterrupt = nullptr;
    }
    // A deferred routine queued by the last interrupt must not run after the
    // registers are gone, nor one still running on another processor.
    KeRemoveQueueDpc(&pdx->BoardDpc);
    KeFlushQueuedDpcs();

    // DMA channels that no close reached give their descriptor buffers back
    // before the adapter goes.
    if (pdx->Kit.pDmaAdapter)
        DmaChannelsRelease(pdx);

    if (pdx->ChipOps.CommonBufferNotify)
        pdx->ChipOps.CommonBufferNotify(pdx, 0, 0);

    if (pdx->Kit.pDmaAdapter)
        DmaAdapterFree(pdx);

    PlxPciBarResourcesUnmap(kit);
    pdx->pRegBase = 0;
}

static VOID RemoveDevice(PDEVICE_OBJECT fdo)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    PPLX_KIT_EXTENSION kit = &pdx->Kit;

    if (pdx->LastError.Buffer)
    {
        ExFreePoolWithTag(pdx->LastError.Buffer, KV_POOL_TAG("Wdm "));
        pdx->LastError.Buffer = nullptr;
        pdx->LastError.Length = 0;
        pdx->LastError.MaximumLength = 0;
    }
    if (kit->LinkName.Length != 0)
    {
        FramePrint("Removing Win32 link (%ws)\n", kit->LinkName.Buffer);
        if (!NT_SUCCESS(IoDeleteSymbolicLink(&kit->LinkName)))
            FramePrint("WARNING - Unable to remove Win32 link\n");
    }
    if (kit->pLowerDeviceObject)
    {
        IoDetachDevice(kit->pLowerDeviceObject);
        kit->pLowerDeviceObject = nullptr;
    }
    FramePrint("Deleting device object...\n");
    IoDeleteDevice(fdo);
}

static NTSTATUS DispatchCreate(PDEVICE_OBJECT fdo, PIRP irp)
{
    (void)fdo;
    return PlxCompleteIrpWithInformation(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS DispatchClose(PDEVICE_OBJECT fdo, PIRP irp)
{
    (void)fdo;
    return PlxCompleteIrpWithInformation(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS DispatchCleanup(PDEVICE_OBJECT fdo, PIRP irp)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    FrameLock(pdx);
    if (stack->FileObject == pdx->pOwnerFileObject && pdx->pBoard && pdx->bService == 1)
        HwCloseBoardByChip(pdx, irp);
    FrameUnlock(pdx);
    return PlxCompleteIrpWithInformation(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS DispatchSystemControl(PDEVICE_OBJECT fdo, PIRP irp)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    FramePrint("Forwarded IRP to next lower driver\n");
    return PlxForwardIrp(&pdx->Kit, irp);
}

NTSTATUS DmaAdapterAllocate(PDEVICE_EXTENSION pdx)
{
    PPLX_KIT_EXTENSION kit = &pdx->Kit;
    if (kit->pDmaAdapter)
    {
        FramePrint("ERROR - DMA Adapter object already exist, unable to allocate\n");
        return (NTSTATUS)0x40000000;
    }
    DEVICE_DESCRIPTION description;
    RtlZeroMemory(&description, sizeof description);
    description.Version = DEVICE_DESCRIPTION_VERSION;
    description.Master = TRUE;
    description.ScatterGather = TRUE;
    description.Dma32BitAddresses = TRUE;
    description.Dma64BitAddresses = FALSE;
    description.InterfaceType = PCIBus;
    description.MaximumLength = 104857600;
    ULONG mapRegisters = 0;
    kit->pDmaAdapter = IoGetDmaAdapter(kit->pPhysicalDeviceObject, &description, &mapRegisters);
    if (!kit->pDmaAdapter)
    {
        FramePrint("ERROR - DMA Adapter allocation failed\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS DmaAdapterFree(PDEVICE_EXTENSION pdx)
{
    PPLX_KIT_EXTENSION kit = &pdx->Kit;
    if (!kit->pDmaAdapter)
    {
        FramePrint("ERROR - DMA Adapter object doesn't exist, unable to free object\n");
        return (NTSTATUS)0xC000008A;
    }
    kit->pDmaAdapter->DmaOperations->PutDmaAdapter(kit->pDmaAdapter);
    kit->pDmaAdapter = nullptr;
    return STATUS_SUCCESS;
}

VOID FrameLock(PDEVICE_EXTENSION pdx)
{
    KeWaitForSingleObject(&pdx->FrameLockEvent, Executive, KernelMode, FALSE, nullptr);
}

VOID FrameUnlock(PDEVICE_EXTENSION pdx)
{
    KeSetEvent(&pdx->FrameLockEvent, 0, FALSE);
}
