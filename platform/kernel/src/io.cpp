// The I/O manager: object names, device objects and stacks, requests and their
// completion, and the user side of device requests.
#include "kernel/io.h"
#include "kernel/context.h"
#include "kernel/rtl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <string>

namespace kernel
{
namespace io_detail
{

std::u16string fold(const char16_t* s, size_t n)
{
    std::u16string out(s, n);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return out;
}

std::u16string fold(const UNICODE_STRING* u)
{
    if (!u || !u->Buffer)
        return {};
    return fold(u->Buffer, u->Length / sizeof(WCHAR));
}

std::u16string widen(const char* s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t((unsigned char)*s++));
    return out;
}

struct DeviceRecord
{
    std::u16string name; // folded; empty for an unnamed device
    bool deleted = false;
    void* extension = nullptr; // 16-byte aligned, zero-filled
    ~DeviceRecord() { std::free(extension); }
    PciFunctionPort* function = nullptr;    // physical device objects only
    PDEVICE_OBJECT lower = nullptr;         // the device this one is attached to
    std::atomic<int> bus_interface_refs{0}; // physical device objects only
};

struct FileRecord
{
    Process process;
    UserHandle handle = 0;
};

struct IrpRecord
{
    std::vector<IO_STACK_LOCATION> stack;
    std::mutex m;
    std::condition_variable cv;
    bool completed = false;
};

struct IoState
{
    std::recursive_mutex m;
    std::map<std::u16string, PDEVICE_OBJECT> devices; // by folded name
    std::map<std::u16string, std::u16string> links;   // folded link -> folded target
    std::map<UserHandle, PFILE_OBJECT> handles;
    UserHandle next_handle = 0x100;
    std::set<uint64_t> ended_processes;
    std::vector<std::function<void(const Process&)>> process_end_hooks;

    void shutdown(Kernel&)
    {
        // Handles still open at shutdown are closed as a process end would.
        std::vector<UserHandle> open;
        {
            std::lock_guard<std::recursive_mutex> g(m);
            for (auto& [h, fo] : handles)
                open.push_back(h);
        }
        for (auto h : open)
            user_close(h);
    }
};

IoState& io()
{
    return Kernel::current().state<IoState>();
}

DeviceRecord* rec(PDEVICE_OBJECT d)
{
    return static_cast<DeviceRecord*>(d->Internal);
}
IrpRecord* rec(PIRP irp)
{
    return static_cast<IrpRecord*>(irp->Internal);
}

PDEVICE_OBJECT top_of_stack(PDEVICE_OBJECT d)
{
    while (d->AttachedDevice)
        d = d->AttachedDevice;
    return d;
}

// Waits for the final completion of a request that a user thread sent.
void wait_completion(PIRP irp)
{
    IrpRecord* r = rec(irp);
    std::unique_lock<std::mutex> g(r->m);
    if (!r->completed)
    {
        g.unlock();
        before_block();
        g.lock();
    }
    if (!r->cv.wait_for(g, std::chrono::seconds(60), [&] { return r->completed; }))
        rule_violation("pending request %p was never completed", (void*)irp);
}

// Sends a fresh request to the top of a device's stack and waits for it.
NTSTATUS send_and_wait(PDEVICE_OBJECT target, PIRP irp)
{
    IoCallDriver(target, irp);
    // Returns at once when the request completed in the call; a pending one
    // (or one a driver returned without completing) is waited for.
    wait_completion(irp);
    return irp->IoStatus.Status;
}

void attach_function(PDEVICE_OBJECT pdo, PciFunctionPort* fn)
{
    rec(pdo)->function = fn;
}

// Handles still open on devices of a driver that is going away get their
// cleanup and close now, as their processes' ends would give them.
void close_handles_of_driver(PDRIVER_OBJECT driver)
{
    IoState& s = io();
    std::vector<UserHandle> open;
    {
        std::lock_guard<std::recursive_mutex> g(s.m);
        for (auto& [h, fo] : s.handles)
            if (fo->DeviceObject->DriverObject == driver)
                open.push_back(h);
    }
    for (auto h : open)
        user_close(h);
}
PciFunctionPort* function_of(PDEVICE_OBJECT pdo)
{
    return rec(pdo)->function;
}
std::atomic<int>& bus_interface_refs(PDEVICE_OBJECT pdo)
{
    return rec(pdo)->bus_interface_refs;
}

} // namespace io_detail

using namespace io_detail;

} // namespace kernel

using namespace kernel;
using namespace kernel::io_detail;

// ---- devices and names -----------------------------------------------------------

NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize, PUNICODE_STRING DeviceName,
                        ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        PDEVICE_OBJECT* DeviceObject)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        rule_violation("IoCreateDevice called at IRQL %u", unsigned(KeGetCurrentIrql()));
    if (!DriverObject || !DeviceObject)
        return STATUS_INVALID_PARAMETER;
    *DeviceObject = nullptr;
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    std::u16string name = fold(DeviceName);
    if (!name.empty() && (s.devices.count(name) || s.links.count(name)))
        return STATUS_OBJECT_NAME_COLLISION;

    auto* d = new DEVICE_OBJECT();
    auto* r = new DeviceRecord();
    r->name = name;
    if (DeviceExtensionSize)
    {
        size_t bytes = (size_t(DeviceExtensionSize) + 15) & ~size_t(15);
        r->extension = std::aligned_alloc(16, bytes);
        std::memset(r->extension, 0, bytes);
    }
    d->Type = 3;
    d->Size = sizeof(DEVICE_OBJECT);
    d->DriverObject = DriverObject;
    d->DeviceExtension = r->extension;
    d->DeviceType = DeviceType;
    d->Characteristics = DeviceCharacteristics;
    d->Flags = DO_DEVICE_INITIALIZING;
    d->StackSize = 1;
    d->Internal = r;
    d->NextDevice = DriverObject->DeviceObject;
    DriverObject->DeviceObject = d;
    if (!name.empty())
        s.devices[name] = d;
    (void)Exclusive;
    *DeviceObject = d;
    return STATUS_SUCCESS;
}

VOID IoDeleteDevice(PDEVICE_OBJECT DeviceObject)
{
    if (!DeviceObject)
        return;
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    DeviceRecord* r = rec(DeviceObject);
    if (r->deleted)
        rule_violation("device object %p deleted twice", (void*)DeviceObject);
    if (DeviceObject->AttachedDevice)
        rule_violation("device object %p deleted while a device is still attached above it",
                       (void*)DeviceObject);
    r->deleted = true;
    if (!r->name.empty())
        s.devices.erase(r->name);
    // Unlink from the driver's device list.
    PDEVICE_OBJECT* pp = &DeviceObject->DriverObject->DeviceObject;
    while (*pp && *pp != DeviceObject)
        pp = &(*pp)->NextDevice;
    if (*pp)
        *pp = DeviceObject->NextDevice;
    // A device with open file objects lives on until the last close; only its
    // name goes now (the object manager keeps a reference for each handle).
    bool referenced = false;
    for (auto& [h, fo] : s.handles)
        if (fo->DeviceObject == DeviceObject)
            referenced = true;
    if (!referenced)
    {
        delete r;
        delete DeviceObject;
    }
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName)
{
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    std::u16string link = fold(SymbolicLinkName);
    std::u16string target = fold(DeviceName);
    if (link.empty())
        return STATUS_OBJECT_NAME_INVALID;
    if (s.links.count(link) || s.devices.count(link))
        return STATUS_OBJECT_NAME_COLLISION;
    s.links[link] = target;
    return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName)
{
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    if (s.links.erase(fold(SymbolicLinkName)) == 0)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    return STATUS_SUCCESS;
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT SourceDevice, PDEVICE_OBJECT TargetDevice)
{
    if (!SourceDevice || !TargetDevice)
        return nullptr;
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    PDEVICE_OBJECT top = top_of_stack(TargetDevice);
    if (rec(top)->deleted)
        return nullptr;
    top->AttachedDevice = SourceDevice;
    SourceDevice->StackSize = CHAR(top->StackSize + 1);
    rec(SourceDevice)->lower = top;
    return top;
}

VOID IoDetachDevice(PDEVICE_OBJECT TargetDevice)
{
    if (!TargetDevice)
        return;
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    PDEVICE_OBJECT above = TargetDevice->AttachedDevice;
    if (!above)
        rule_violation("IoDetachDevice: nothing is attached to device %p", (void*)TargetDevice);
    rec(above)->lower = nullptr;
    TargetDevice->AttachedDevice = nullptr;
}

bool kernel::object_name_exists(const char16_t* name)
{
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    size_t n = 0;
    while (name[n])
        ++n;
    std::u16string f = fold(name, n);
    return s.devices.count(f) || s.links.count(f);
}

// ---- requests -------------------------------------------------------------------

PIRP IoAllocateIrp(CHAR StackSize, BOOLEAN ChargeQuota)
{
    if (StackSize < 1)
        rule_violation("IoAllocateIrp with stack size %d", int(StackSize));
    auto* irp = new IRP();
    auto* r = new IrpRecord();
    r->stack.resize(size_t(StackSize) + 1);
    irp->Type = 6;
    irp->Size = sizeof(IRP);
    irp->StackCount = StackSize;
    irp->CurrentLocation = CHAR(StackSize + 1);
    irp->Internal = r;
    irp->Tail.Overlay.CurrentStackLocation = &r->stack[size_t(StackSize)];
    irp->IoStatus.Status = STATUS_SUCCESS;
    (void)ChargeQuota;
    return irp;
}

VOID IoFreeIrp(PIRP Irp)
{
    if (!Irp)
        return;
    delete rec(Irp);
    Irp->Internal = nullptr;
    delete Irp;
}

PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp)
{
    return Irp->Tail.Overlay.CurrentStackLocation;
}

PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP Irp)
{
    if (Irp->CurrentLocation <= 1)
        rule_violation("request %p has no stack location left below the current one", (void*)Irp);
    return Irp->Tail.Overlay.CurrentStackLocation - 1;
}

VOID IoSkipCurrentIrpStackLocation(PIRP Irp)
{
    Irp->CurrentLocation++;
    Irp->Tail.Overlay.CurrentStackLocation++;
}

VOID IoCopyCurrentIrpStackLocationToNext(PIRP Irp)
{
    PIO_STACK_LOCATION cur = IoGetCurrentIrpStackLocation(Irp);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    std::memcpy(next, cur, offsetof(IO_STACK_LOCATION, CompletionRoutine));
    next->Control = 0;
    next->CompletionRoutine = nullptr;
    next->Context = nullptr;
}

VOID IoSetCompletionRoutine(PIRP Irp, PIO_COMPLETION_ROUTINE CompletionRoutine, PVOID Context,
                            BOOLEAN InvokeOnSuccess, BOOLEAN InvokeOnError, BOOLEAN InvokeOnCancel)
{
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    next->CompletionRoutine = CompletionRoutine;
    next->Context = Context;
    next->Control = 0;
    if (InvokeOnSuccess)
        next->Control |= SL_INVOKE_ON_SUCCESS;
    if (InvokeOnError)
        next->Control |= SL_INVOKE_ON_ERROR;
    if (InvokeOnCancel)
        next->Control |= SL_INVOKE_ON_CANCEL;
}

VOID IoMarkIrpPending(PIRP Irp)
{
    IoGetCurrentIrpStackLocation(Irp)->Control |= SL_PENDING_RETURNED;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("IoCallDriver called at IRQL %u", unsigned(KeGetCurrentIrql()));
    if (!DeviceObject)
        rule_violation("IoCallDriver with a null device object");
    if (Irp->CurrentLocation <= 1)
        rule_violation("IoCallDriver: request %p has no stack location left for device %p", (void*)Irp,
                       (void*)DeviceObject);
    // Plug-and-Play requests, configuration reads and writes among them, may
    // wait in the drivers below: they are sent at PASSIVE_LEVEL only.
    if (IoGetNextIrpStackLocation(Irp)->MajorFunction == IRP_MJ_PNP && KeGetCurrentIrql() != PASSIVE_LEVEL)
        rule_violation("Plug-and-Play request 0x%x sent at IRQL %u (only at PASSIVE_LEVEL)",
                       unsigned(IoGetNextIrpStackLocation(Irp)->MinorFunction), unsigned(KeGetCurrentIrql()));
    Irp->CurrentLocation--;
    PIO_STACK_LOCATION loc = --Irp->Tail.Overlay.CurrentStackLocation;
    loc->DeviceObject = DeviceObject;
    PDRIVER_DISPATCH fn = DeviceObject->DriverObject->MajorFunction[loc->MajorFunction];
    KIRQL before = KeGetCurrentIrql();
    NTSTATUS st = fn(DeviceObject, Irp);
    if (KeGetCurrentIrql() != before)
        rule_violation("dispatch routine for major function 0x%x returned at IRQL %u, entered at %u",
                       unsigned(loc->MajorFunction), unsigned(KeGetCurrentIrql()), unsigned(before));
    return st;
}

VOID IoCompleteRequest(PIRP Irp, CHAR PriorityBoost)
{
    (void)PriorityBoost;
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("IoCompleteRequest called at IRQL %u", unsigned(KeGetCurrentIrql()));
    IrpRecord* r = rec(Irp);
    {
        std::lock_guard<std::mutex> g(r->m);
        if (r->completed)
            rule_violation("request %p completed twice", (void*)Irp);
    }
    if (Irp->IoStatus.Status == STATUS_PENDING)
        rule_violation("request %p completed with STATUS_PENDING", (void*)Irp);

    while (Irp->CurrentLocation <= Irp->StackCount)
    {
        PIO_STACK_LOCATION loc = Irp->Tail.Overlay.CurrentStackLocation;
        UCHAR control = loc->Control;
        PIO_COMPLETION_ROUTINE routine = loc->CompletionRoutine;
        PVOID context = loc->Context;
        loc->CompletionRoutine = nullptr;
        loc->Context = nullptr;
        loc->Control = 0;
        Irp->PendingReturned = (control & SL_PENDING_RETURNED) ? TRUE : FALSE;
        Irp->CurrentLocation++;
        Irp->Tail.Overlay.CurrentStackLocation++;

        NTSTATUS st = Irp->IoStatus.Status;
        bool invoke = routine && ((NT_SUCCESS(st) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                  (!NT_SUCCESS(st) && (control & SL_INVOKE_ON_ERROR)) ||
                                  (Irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
        bool at_top = Irp->CurrentLocation > Irp->StackCount;
        if (invoke)
        {
            PDEVICE_OBJECT dev = at_top ? nullptr : Irp->Tail.Overlay.CurrentStackLocation->DeviceObject;
            if (routine(dev, Irp, context) == STATUS_MORE_PROCESSING_REQUIRED)
                return;
        }
        else if (Irp->PendingReturned && !at_top)
        {
            IoMarkIrpPending(Irp);
        }
    }

    std::lock_guard<std::mutex> g(r->m);
    r->completed = true;
    r->cv.notify_all();
}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT DeviceObject, POWER_STATE_TYPE Type, POWER_STATE State)
{
    (void)DeviceObject;
    (void)Type;
    POWER_STATE old;
    old.DeviceState = PowerDeviceD0;
    (void)State;
    return old;
}

VOID PoStartNextPowerIrp(PIRP Irp)
{
    (void)Irp;
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    return IoCallDriver(DeviceObject, Irp);
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty,
                             ULONG BufferLength, PVOID PropertyBuffer, PULONG ResultLength)
{
    if (!DeviceObject)
        return STATUS_INVALID_PARAMETER;
    PciFunctionPort* fn = rec(DeviceObject)->function;
    if (!fn)
        return STATUS_INVALID_DEVICE_REQUEST; // only physical device objects answer
    ULONG value;
    switch (DeviceProperty)
    {
    case DevicePropertyBusNumber:
        value = fn->bus_number();
        break;
    case DevicePropertyAddress:
        value = (fn->device_number() << 16) | (fn->function_number() & 0xFFFF);
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    if (ResultLength)
        *ResultLength = sizeof(ULONG);
    if (BufferLength < sizeof(ULONG) || !PropertyBuffer)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(PropertyBuffer, &value, sizeof value);
    return STATUS_SUCCESS;
}

// ---- processes and user requests ---------------------------------------------

namespace kernel
{

void on_process_end(std::function<void(const Process&)> hook)
{
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    s.process_end_hooks.push_back(std::move(hook));
}

void end_process(const Process& process)
{
    IoState& s = io();
    std::vector<UserHandle> open;
    std::vector<std::function<void(const Process&)>> hooks;
    {
        std::lock_guard<std::recursive_mutex> g(s.m);
        if (!s.ended_processes.insert(process.id).second)
            return;
        for (auto& [h, fo] : s.handles)
            if (static_cast<FileRecord*>(fo->Internal)->process.id == process.id)
                open.push_back(h);
        hooks = s.process_end_hooks;
    }
    for (auto h : open)
        user_close(h);
    for (auto& hook : hooks)
        hook(process);
}

uint64_t user_handle_process(UserHandle handle)
{
    IoState& s = io();
    std::lock_guard<std::recursive_mutex> g(s.m);
    auto it = s.handles.find(handle);
    return it == s.handles.end() ? 0 : static_cast<FileRecord*>(it->second->Internal)->process.id;
}

namespace
{

PDEVICE_OBJECT resolve(const char* name)
{
    std::u16string n = widen(name);
    // "\\.\NAME" is "\DosDevices\NAME" (the caller's "\??" folder).
    if (n.rfind(u"\\\\.\\", 0) == 0)
        n = u"\\DosDevices\\" + n.substr(4);
    n = fold(n.data(), n.size());
    IoState& s = io();
    for (int depth = 0; depth < 8; ++depth)
    {
        auto l = s.links.find(n);
        if (l == s.links.end())
            break;
        n = l->second;
    }
    auto d = s.devices.find(n);
    return d == s.devices.end() ? nullptr : d->second;
}

void free_file_object(PFILE_OBJECT fo)
{
    PDEVICE_OBJECT dev = fo->DeviceObject;
    delete static_cast<FileRecord*>(fo->Internal);
    delete fo;
    // A deleted device whose last file object went away is freed now.
    IoState& s = io();
    DeviceRecord* r = rec(dev);
    if (r->deleted)
    {
        for (auto& [h, other] : s.handles)
            if (other->DeviceObject == dev)
                return;
        delete r;
        delete dev;
    }
}

} // namespace

NTSTATUS user_open(const char* name, ULONG desired_access, ULONG share_access, ULONG disposition,
                   UserHandle* handle)
{
    if (handle)
        *handle = kInvalidUserHandle;
    if (!name || !handle)
        return STATUS_INVALID_PARAMETER;
    IoState& s = io();
    PDEVICE_OBJECT dev;
    PFILE_OBJECT fo;
    {
        std::lock_guard<std::recursive_mutex> g(s.m);
        dev = resolve(name);
        if (!dev)
            return STATUS_OBJECT_NAME_NOT_FOUND;
        if (rec(dev)->deleted)
            return STATUS_DELETE_PENDING;
        if (dev->Flags & DO_DEVICE_INITIALIZING)
            return STATUS_DEVICE_NOT_READY;
        dev = top_of_stack(dev);
        fo = new FILE_OBJECT();
        fo->Type = 5;
        fo->Size = sizeof(FILE_OBJECT);
        fo->DeviceObject = dev;
        bool all = (desired_access & GENERIC_ALL) != 0;
        fo->ReadAccess = (all || (desired_access & (GENERIC_READ | FILE_READ_DATA))) ? TRUE : FALSE;
        fo->WriteAccess = (all || (desired_access & (GENERIC_WRITE | FILE_WRITE_DATA))) ? TRUE : FALSE;
        auto* fr = new FileRecord();
        fr->process = current_process();
        fo->Internal = fr;
    }

    PIRP irp = IoAllocateIrp(dev->StackSize, FALSE);
    irp->RequestorMode = UserMode;
    PIO_STACK_LOCATION loc = IoGetNextIrpStackLocation(irp);
    loc->MajorFunction = IRP_MJ_CREATE;
    loc->FileObject = fo;
    loc->Parameters.Create.Options = disposition << 24;
    loc->Parameters.Create.ShareAccess = USHORT(share_access);
    NTSTATUS st = send_and_wait(dev, irp);
    IoFreeIrp(irp);
    std::lock_guard<std::recursive_mutex> g(s.m);
    if (!NT_SUCCESS(st))
    {
        free_file_object(fo);
        return st;
    }
    UserHandle h = s.next_handle++;
    static_cast<FileRecord*>(fo->Internal)->handle = h;
    s.handles[h] = fo;
    *handle = h;
    return st;
}

NTSTATUS user_device_io_control(UserHandle handle, ULONG code, void* in, ULONG in_len, void* out,
                                ULONG out_len, ULONG_PTR* returned)
{
    if (returned)
        *returned = 0;
    IoState& s = io();
    PFILE_OBJECT fo;
    {
        std::lock_guard<std::recursive_mutex> g(s.m);
        auto it = s.handles.find(handle);
        if (it == s.handles.end())
            return STATUS_INVALID_HANDLE;
        fo = it->second;
        if (static_cast<FileRecord*>(fo->Internal)->process.id != current_process().id)
            return STATUS_INVALID_HANDLE; // a handle is valid only in its own process
        if (rec(fo->DeviceObject)->deleted)
            return STATUS_DELETE_PENDING;
    }
    PDEVICE_OBJECT dev = fo->DeviceObject;
    ULONG method = METHOD_FROM_CTL_CODE(code);
    PIRP irp = IoAllocateIrp(dev->StackSize, FALSE);
    irp->RequestorMode = UserMode;
    std::unique_ptr<unsigned char[]> system_buffer;
    if (method != METHOD_NEITHER)
    {
        // One system buffer of max(in, out) bytes. Direct I/O is not used by
        // the system's controls; its buffers go as for buffered requests.
        ULONG n = std::max(in_len, out_len);
        if (n)
        {
            system_buffer.reset(new unsigned char[n]);
            std::memset(system_buffer.get(), 0, n);
            if (in && in_len)
                std::memcpy(system_buffer.get(), in, in_len);
            irp->AssociatedIrp.SystemBuffer = system_buffer.get();
        }
    }
    if (method != METHOD_BUFFERED)
        irp->UserBuffer = out;
    PIO_STACK_LOCATION loc = IoGetNextIrpStackLocation(irp);
    loc->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    loc->FileObject = fo;
    loc->Parameters.DeviceIoControl.IoControlCode = code;
    loc->Parameters.DeviceIoControl.InputBufferLength = in_len;
    loc->Parameters.DeviceIoControl.OutputBufferLength = out_len;
    loc->Parameters.DeviceIoControl.Type3InputBuffer = method == METHOD_NEITHER ? in : nullptr;

    NTSTATUS st = send_and_wait(dev, irp);
    ULONG_PTR info = irp->IoStatus.Information;
    if (method != METHOD_NEITHER && NT_SUCCESS(st) && out && out_len && system_buffer)
    {
        // Exactly Information bytes go back, never more than the caller's buffer.
        ULONG_PTR n = std::min<ULONG_PTR>(info, out_len);
        std::memcpy(out, system_buffer.get(), n);
    }
    if (returned)
        *returned = info;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS user_close(UserHandle handle)
{
    IoState& s = io();
    PFILE_OBJECT fo;
    {
        std::lock_guard<std::recursive_mutex> g(s.m);
        auto it = s.handles.find(handle);
        if (it == s.handles.end())
            return STATUS_INVALID_HANDLE;
        fo = it->second;
    }
    PDEVICE_OBJECT dev = fo->DeviceObject;
    ProcessScope scope(static_cast<FileRecord*>(fo->Internal)->process);
    for (UCHAR major : {UCHAR(IRP_MJ_CLEANUP), UCHAR(IRP_MJ_CLOSE)})
    {
        PIRP irp = IoAllocateIrp(dev->StackSize, FALSE);
        irp->RequestorMode = UserMode;
        PIO_STACK_LOCATION loc = IoGetNextIrpStackLocation(irp);
        loc->MajorFunction = major;
        loc->FileObject = fo;
        send_and_wait(dev, irp);
        IoFreeIrp(irp);
    }
    std::lock_guard<std::recursive_mutex> g(s.m);
    s.handles.erase(handle);
    free_file_object(fo);
    return STATUS_SUCCESS;
}

} // namespace kernel
