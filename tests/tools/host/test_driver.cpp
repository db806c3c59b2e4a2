#include "test_driver.h"

#include <cstring>

namespace hosttest
{

std::atomic<unsigned> g_cleanups{0};
std::atomic<unsigned> g_closes{0};

namespace
{

constexpr ULONG kTag = 0x74736F48; // "Host"

struct DevExt
{
    bool exclusive;
    KSPIN_LOCK lock;
    ULONG opens;
    uint64_t owner; // process of the opens of an exclusive device
    UNICODE_STRING link;
};

// What one open holds.
struct FileState
{
    PVOID block;
    PMDL mdl;
    PVOID user;
    ULONG size;
};

NTSTATUS Complete(PIRP irp, NTSTATUS st, ULONG_PTR info)
{
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

void Unmap(FileState* fs)
{
    if (!fs->block)
        return;
    MmUnmapLockedPages(fs->user, fs->mdl);
    IoFreeMdl(fs->mdl);
    ExFreePoolWithTag(fs->block, kTag);
    fs->block = nullptr;
    fs->mdl = nullptr;
    fs->user = nullptr;
}

NTSTATUS Create(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<DevExt*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    const uint64_t me = kernel::current_process().id;
    KIRQL old;
    KeAcquireSpinLock(&ext->lock, &old);
    bool refused = ext->exclusive && ext->opens > 0 && ext->owner != me;
    if (!refused)
    {
        ++ext->opens;
        ext->owner = me;
    }
    KeReleaseSpinLock(&ext->lock, old);
    if (refused)
        return Complete(irp, STATUS_ACCESS_DENIED, 0);
    auto* fs = static_cast<FileState*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(FileState), kTag));
    std::memset(fs, 0, sizeof *fs);
    loc->FileObject->FsContext = fs;
    return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS Cleanup(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<DevExt*>(dev->DeviceExtension);
    auto* fs = static_cast<FileState*>(IoGetCurrentIrpStackLocation(irp)->FileObject->FsContext);
    Unmap(fs);
    KIRQL old;
    KeAcquireSpinLock(&ext->lock, &old);
    --ext->opens;
    KeReleaseSpinLock(&ext->lock, old);
    ++g_cleanups;
    return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS Close(PDEVICE_OBJECT, PIRP irp)
{
    PFILE_OBJECT fo = IoGetCurrentIrpStackLocation(irp)->FileObject;
    ExFreePoolWithTag(fo->FsContext, kTag);
    fo->FsContext = nullptr;
    ++g_closes;
    return Complete(irp, STATUS_SUCCESS, 0);
}

KEVENT g_gate;
std::atomic<int> g_holding{0};

NTSTATUS Ioctl(PDEVICE_OBJECT, PIRP irp)
{
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    auto* fs = static_cast<FileState*>(loc->FileObject->FsContext);
    const ULONG in_len = loc->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out_len = loc->Parameters.DeviceIoControl.OutputBufferLength;
    auto* sys = static_cast<unsigned char*>(irp->AssociatedIrp.SystemBuffer);
    switch (loc->Parameters.DeviceIoControl.IoControlCode)
    {
    case kWho:
    {
        if (out_len < 8)
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        uint64_t id = kernel::current_process().id;
        std::memcpy(sys, &id, 8);
        return Complete(irp, STATUS_SUCCESS, 8);
    }
    case kHold:
        ++g_holding;
        KeWaitForSingleObject(&g_gate, Executive, KernelMode, FALSE, nullptr);
        --g_holding;
        return Complete(irp, STATUS_SUCCESS, 0);
    case kRelease:
        if (g_holding.load() == 0)
            return Complete(irp, STATUS_DEVICE_NOT_READY, 0);
        KeSetEvent(&g_gate, 0, FALSE);
        return Complete(irp, STATUS_SUCCESS, 0);
    case kSlowEcho:
    {
        LARGE_INTEGER delay;
        delay.QuadPart = -10000; // 1 ms
        KeDelayExecutionThread(KernelMode, FALSE, &delay);
    }
        [[fallthrough]];
    case kEcho:
        if (out_len < in_len)
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        return Complete(irp, STATUS_SUCCESS, in_len);
    case kMap:
    {
        ULONG size = 0;
        if (in_len < 4 || out_len < 8)
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        std::memcpy(&size, sys, 4);
        if (fs->block || size == 0 || size > (1u << 20))
            return Complete(irp, STATUS_INVALID_PARAMETER, 0);
        auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, size, kTag));
        if (!block)
            return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
        for (ULONG i = 0; i < size; ++i)
            block[i] = pattern(i);
        PMDL mdl = IoAllocateMdl(block, size, FALSE, FALSE, nullptr);
        MmBuildMdlForNonPagedPool(mdl);
        PVOID user =
            MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority);
        if (!user)
        {
            IoFreeMdl(mdl);
            ExFreePoolWithTag(block, kTag);
            return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
        }
        *fs = FileState{block, mdl, user, size};
        uint64_t address = reinterpret_cast<uintptr_t>(user);
        std::memcpy(sys, &address, 8);
        return Complete(irp, STATUS_SUCCESS, 8);
    }
    case kCheck:
    {
        if (!fs->block || out_len < 8)
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
        uint64_t sum = 0;
        for (ULONG i = 0; i < fs->size; ++i)
            sum += static_cast<unsigned char*>(fs->block)[i];
        std::memcpy(sys, &sum, 8);
        return Complete(irp, STATUS_SUCCESS, 8);
    }
    case kUnmap:
        if (!fs->block)
            return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
        Unmap(fs);
        return Complete(irp, STATUS_SUCCESS, 0);
    case kPlusOne:
    {
        auto* in = static_cast<unsigned char*>(loc->Parameters.DeviceIoControl.Type3InputBuffer);
        auto* out = static_cast<unsigned char*>(irp->UserBuffer);
        ULONG n = in_len < out_len ? in_len : out_len;
        NTSTATUS st = kernel::guarded(
            [&]
            {
                ProbeForRead(in, in_len, 1);
                ProbeForWrite(out, out_len, 1);
                for (ULONG i = 0; i < n; ++i)
                    out[i] = static_cast<unsigned char>(in[i] + 1);
            });
        return Complete(irp, st, NT_SUCCESS(st) ? n : 0);
    }
    case kPoke:
    {
        auto* in = static_cast<unsigned char*>(loc->Parameters.DeviceIoControl.Type3InputBuffer);
        NTSTATUS st = kernel::guarded(
            [&]
            {
                ProbeForRead(in, in_len, 1);
                if (in_len < 8)
                    ExRaiseStatus(STATUS_BUFFER_TOO_SMALL);
                uint64_t address;
                std::memcpy(&address, in, 8);
                auto* target = reinterpret_cast<ULONG*>(static_cast<uintptr_t>(address));
                ProbeForWrite(target, sizeof(ULONG), sizeof(ULONG));
                *target = kPokeValue;
            });
        return Complete(irp, st, 0);
    }
    }
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

struct Stack
{
    DevExt ext;
    PDEVICE_OBJECT lower;
};

std::atomic<int> g_next_device{0};

NTSTATUS LowerDone(PDEVICE_OBJECT, PIRP, PVOID ev)
{
    KeSetEvent(static_cast<PKEVENT>(ev), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS Pnp(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* stack = static_cast<Stack*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    if (loc->MinorFunction == IRP_MN_START_DEVICE)
    {
        KEVENT ev;
        KeInitializeEvent(&ev, NotificationEvent, FALSE);
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, LowerDone, &ev, TRUE, TRUE, TRUE);
        if (IoCallDriver(stack->lower, irp) == STATUS_PENDING)
            KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, nullptr);
        return Complete(irp, irp->IoStatus.Status, 0);
    }
    if (loc->MinorFunction == IRP_MN_REMOVE_DEVICE)
    {
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS st = IoCallDriver(stack->lower, irp);
        IoDeleteSymbolicLink(&stack->ext.link);
        ExFreePoolWithTag(stack->ext.link.Buffer, kTag);
        IoDetachDevice(stack->lower);
        IoDeleteDevice(dev);
        return st;
    }
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(stack->lower, irp);
}

// The first device is HT-0 (any number of opens), the second HT-1 (one
// process at a time).
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    const int n = g_next_device++;
    WCHAR name_buf[32];
    kv_swprintf(name_buf, 32, u"\\Device\\HT-%d", n);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, name_buf);
    PDEVICE_OBJECT dev;
    NTSTATUS st = IoCreateDevice(driver, sizeof(Stack), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev);
    if (!NT_SUCCESS(st))
        return st;
    auto* stack = static_cast<Stack*>(dev->DeviceExtension);
    std::memset(stack, 0, sizeof *stack);
    stack->ext.exclusive = n == 1;
    KeInitializeSpinLock(&stack->ext.lock);
    auto* link_buf = static_cast<WCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 32 * sizeof(WCHAR), kTag));
    kv_swprintf(link_buf, 32, u"\\DosDevices\\HT-%d", n);
    RtlInitUnicodeString(&stack->ext.link, link_buf);
    IoCreateSymbolicLink(&stack->ext.link, &name);
    stack->lower = IoAttachDeviceToDeviceStack(dev, pdo);
    dev->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
    return STATUS_SUCCESS;
}

} // namespace

void plug_test_functions(sim::Machine& machine)
{
    for (unsigned slot : {0u, 1u})
        machine.plug(slot, std::make_unique<sim::PciFunction>(0x1234, 0x5678));
}

NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    driver->MajorFunction[IRP_MJ_CREATE] = Create;
    driver->MajorFunction[IRP_MJ_CLEANUP] = Cleanup;
    driver->MajorFunction[IRP_MJ_CLOSE] = Close;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Ioctl;
    driver->MajorFunction[IRP_MJ_PNP] = Pnp;
    driver->DriverExtension->AddDevice = AddDevice;
    g_next_device = 0;
    KeInitializeEvent(&g_gate, SynchronizationEvent, FALSE);
    g_holding = 0;
    return STATUS_SUCCESS;
}

} // namespace hosttest
