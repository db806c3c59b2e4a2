// Plug and Play: driver loading, the bus-driver stand-in that owns one
// physical device object per PCI function, the start, stop and remove
// requests, and DMA adapters with their common buffers.
#include "kernel/io.h"
#include "kernel/context.h"
#include "kernel/rtl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace kernel
{
namespace io_detail
{
struct DeviceRecord;
void attach_function(PDEVICE_OBJECT pdo, PciFunctionPort* fn);
void close_handles_of_driver(PDRIVER_OBJECT driver);
PciFunctionPort* function_of(PDEVICE_OBJECT pdo);
std::atomic<int>& bus_interface_refs(PDEVICE_OBJECT pdo);
} // namespace io_detail
} // namespace kernel

using namespace kernel;

const GUID GUID_BUS_INTERFACE_STANDARD = {
    0x496B8280, 0x6F25, 0x11D0, {0xBE, 0xAF, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

namespace
{

// The standard bus interface of a physical device object (its context).
VOID bus_interface_reference(PVOID context)
{
    ++io_detail::bus_interface_refs(static_cast<PDEVICE_OBJECT>(context));
}

VOID bus_interface_dereference(PVOID context)
{
    if (--io_detail::bus_interface_refs(static_cast<PDEVICE_OBJECT>(context)) < 0)
        rule_violation("bus interface of device %p dereferenced more often than it was referenced", context);
}

ULONG bus_data(PVOID context, ULONG type, PVOID buffer, ULONG offset, ULONG length, bool write)
{
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("%s called at IRQL %u", write ? "SetBusData" : "GetBusData",
                       unsigned(KeGetCurrentIrql()));
    PciFunctionPort* fn = io_detail::function_of(static_cast<PDEVICE_OBJECT>(context));
    if (!fn || type != PCI_WHICHSPACE_CONFIG || !buffer || offset > 256 || length > 256 - offset)
        return 0;
    return write ? fn->write_config(offset, buffer, length) : fn->read_config(offset, buffer, length);
}

ULONG get_bus_data(PVOID context, ULONG type, PVOID buffer, ULONG offset, ULONG length)
{
    return bus_data(context, type, buffer, offset, length, false);
}

ULONG set_bus_data(PVOID context, ULONG type, PVOID buffer, ULONG offset, ULONG length)
{
    return bus_data(context, type, buffer, offset, length, true);
}

NTSTATUS query_interface(PDEVICE_OBJECT pdo, PIO_STACK_LOCATION loc, PIRP irp)
{
    auto& q = loc->Parameters.QueryInterface;
    if (!q.InterfaceType || std::memcmp(q.InterfaceType, &GUID_BUS_INTERFACE_STANDARD, sizeof(GUID)) != 0)
        return irp->IoStatus.Status; // an interface this bus does not offer
    if (!q.Interface || q.Version != 1 || q.Size < sizeof(BUS_INTERFACE_STANDARD))
        return STATUS_INVALID_PARAMETER;
    auto* bus = reinterpret_cast<PBUS_INTERFACE_STANDARD>(q.Interface);
    RtlZeroMemory(bus, sizeof *bus);
    bus->Size = sizeof *bus;
    bus->Version = 1;
    bus->Context = pdo;
    bus->InterfaceReference = bus_interface_reference;
    bus->InterfaceDereference = bus_interface_dereference;
    bus->GetBusData = get_bus_data;
    bus->SetBusData = set_bus_data;
    bus_interface_reference(pdo);
    return STATUS_SUCCESS;
}

// The bus driver: physical device objects answer Plug-and-Play requests by
// completing them, and configuration-space reads and writes through the
// function's port.
NTSTATUS bus_pnp(PDEVICE_OBJECT pdo, PIRP irp)
{
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    PciFunctionPort* fn = io_detail::function_of(pdo);
    NTSTATUS st = irp->IoStatus.Status;
    switch (loc->MinorFunction)
    {
    case IRP_MN_START_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_REMOVE_DEVICE:
        st = STATUS_SUCCESS;
        irp->IoStatus.Information = 0;
        break;
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG:
    {
        auto& p = loc->Parameters.ReadWriteConfig;
        if (!fn || p.WhichSpace != PCI_WHICHSPACE_CONFIG || !p.Buffer || p.Offset > 256 ||
            p.Length > 256 - p.Offset)
        {
            st = STATUS_INVALID_PARAMETER;
            irp->IoStatus.Information = 0;
            break;
        }
        ULONG n = loc->MinorFunction == IRP_MN_READ_CONFIG ? fn->read_config(p.Offset, p.Buffer, p.Length)
                                                           : fn->write_config(p.Offset, p.Buffer, p.Length);
        irp->IoStatus.Information = n;
        st = n == p.Length ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
        break;
    }
    case IRP_MN_QUERY_INTERFACE:
        st = query_interface(pdo, loc, irp);
        break;
    default:
        break; // not handled: status left as it came
    }
    irp->IoStatus.Status = st;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

NTSTATUS bus_passthrough(PDEVICE_OBJECT, PIRP irp)
{
    NTSTATUS st = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

NTSTATUS bus_power(PDEVICE_OBJECT, PIRP irp)
{
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

NTSTATUS default_dispatch(PDEVICE_OBJECT, PIRP irp)
{
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

struct BusDriverState
{
    DRIVER_OBJECT driver{};
    bool ready = false;
    int next_pdo = 0;

    PDRIVER_OBJECT get()
    {
        if (!ready)
        {
            for (auto& f : driver.MajorFunction)
                f = default_dispatch;
            driver.MajorFunction[IRP_MJ_PNP] = bus_pnp;
            driver.MajorFunction[IRP_MJ_POWER] = bus_power;
            driver.MajorFunction[IRP_MJ_SYSTEM_CONTROL] = bus_passthrough;
            driver.DriverExtension = &driver.Extension;
            driver.Extension.DriverObject = &driver;
            ready = true;
        }
        return &driver;
    }
};

// A resource list with one full descriptor holding the partial ones.
struct ResourceList
{
    explicit ResourceList(const std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR>& parts)
    {
        size_t n = parts.empty() ? 1 : parts.size();
        size_t bytes = sizeof(CM_RESOURCE_LIST) + (n - 1) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
        storage.reset(new unsigned char[bytes]);
        std::memset(storage.get(), 0, bytes);
        list = reinterpret_cast<PCM_RESOURCE_LIST>(storage.get());
        list->Count = 1;
        list->List[0].InterfaceType = PCIBus;
        list->List[0].PartialResourceList.Version = 1;
        list->List[0].PartialResourceList.Revision = 1;
        list->List[0].PartialResourceList.Count = ULONG(parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
            *KvPartialDescriptor(&list->List[0].PartialResourceList, ULONG(i)) = parts[i];
    }
    std::unique_ptr<unsigned char[]> storage;
    PCM_RESOURCE_LIST list = nullptr;
};

NTSTATUS driver_entry_default(PDRIVER_OBJECT, PUNICODE_STRING)
{
    return STATUS_SUCCESS;
}

} // namespace

namespace kernel
{

LoadedDriver::LoadedDriver(const char* name, PDRIVER_INITIALIZE entry)
{
    driver_ = new DRIVER_OBJECT();
    driver_->Type = 4;
    driver_->Size = sizeof(DRIVER_OBJECT);
    driver_->DriverExtension = &driver_->Extension;
    driver_->Extension.DriverObject = driver_;
    for (auto& f : driver_->MajorFunction)
        f = default_dispatch;
    if (!entry)
        entry = driver_entry_default;
    // The registry path of the driver's service key.
    static const char16_t prefix[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
    std::u16string path(prefix);
    for (const char* p = name ? name : ""; *p; ++p)
        path.push_back(char16_t((unsigned char)*p));
    UNICODE_STRING reg;
    reg.Buffer = path.data();
    reg.Length = USHORT(path.size() * sizeof(WCHAR));
    reg.MaximumLength = reg.Length;
    entry_status_ = entry(driver_, &reg);
}

LoadedDriver::~LoadedDriver()
{
    unload();
    delete driver_;
}

PDEVICE_OBJECT LoadedDriver::add_device(PciFunctionPort* function, NTSTATUS* status)
{
    NTSTATUS st;
    if (!NT_SUCCESS(entry_status_) || !driver_->DriverExtension->AddDevice)
    {
        if (status)
            *status = STATUS_UNSUCCESSFUL;
        return nullptr;
    }
    BusDriverState& bus = Kernel::current().state<BusDriverState>();
    PDEVICE_OBJECT pdo = nullptr;
    st = IoCreateDevice(bus.get(), 0, nullptr, FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &pdo);
    if (!NT_SUCCESS(st))
    {
        if (status)
            *status = st;
        return nullptr;
    }
    io_detail::attach_function(pdo, function);
    pdo->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
    st = driver_->DriverExtension->AddDevice(driver_, pdo);
    if (status)
        *status = st;
    if (!NT_SUCCESS(st) || !pdo->AttachedDevice)
    {
        if (pdo->AttachedDevice)
            rule_violation("AddDevice failed with 0x%08x but left a device attached", unsigned(st));
        IoDeleteDevice(pdo);
        return nullptr;
    }
    pdos_.push_back(pdo);
    return pdo;
}

NTSTATUS LoadedDriver::send_pnp(PDEVICE_OBJECT pdo, UCHAR minor, PCM_RESOURCE_LIST raw,
                                PCM_RESOURCE_LIST translated)
{
    PDEVICE_OBJECT top = pdo;
    while (top->AttachedDevice)
        top = top->AttachedDevice;
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION loc = IoGetNextIrpStackLocation(irp);
    loc->MajorFunction = IRP_MJ_PNP;
    loc->MinorFunction = minor;
    loc->Parameters.StartDevice.AllocatedResources = raw;
    loc->Parameters.StartDevice.AllocatedResourcesTranslated = translated;

    struct Done
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    } done;
    IoSetCompletionRoutine(
        irp,
        [](PDEVICE_OBJECT, PIRP, PVOID ctx) -> NTSTATUS
        {
            auto* d = static_cast<Done*>(ctx);
            std::lock_guard<std::mutex> g(d->m);
            d->done = true;
            d->cv.notify_all();
            return STATUS_MORE_PROCESSING_REQUIRED;
        },
        &done, TRUE, TRUE, TRUE);
    NTSTATUS st = IoCallDriver(top, irp);
    kernel::before_block();
    {
        std::unique_lock<std::mutex> g(done.m);
        if (!done.cv.wait_for(g, std::chrono::seconds(60), [&] { return done.done; }))
            rule_violation("Plug-and-Play request 0x%x was never completed", unsigned(minor));
    }
    st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS LoadedDriver::start_device(PDEVICE_OBJECT pdo)
{
    PciFunctionPort* fn = io_detail::function_of(pdo);
    ResourceList raw(fn->raw_resources());
    ResourceList translated(fn->translated_resources());
    return send_pnp(pdo, IRP_MN_START_DEVICE, raw.list, translated.list);
}

NTSTATUS LoadedDriver::stop_device(PDEVICE_OBJECT pdo)
{
    return send_pnp(pdo, IRP_MN_STOP_DEVICE, nullptr, nullptr);
}

NTSTATUS LoadedDriver::surprise_removal(PDEVICE_OBJECT pdo)
{
    return send_pnp(pdo, IRP_MN_SURPRISE_REMOVAL, nullptr, nullptr);
}

NTSTATUS LoadedDriver::remove_device(PDEVICE_OBJECT pdo)
{
    NTSTATUS st = send_pnp(pdo, IRP_MN_REMOVE_DEVICE, nullptr, nullptr);
    for (auto it = pdos_.begin(); it != pdos_.end(); ++it)
    {
        if (*it == pdo)
        {
            pdos_.erase(it);
            break;
        }
    }
    if (pdo->AttachedDevice)
        rule_violation("the driver left its device attached after IRP_MN_REMOVE_DEVICE");
    if (int refs = io_detail::bus_interface_refs(pdo).load())
        rule_violation(
            "the bus interface of a device is still referenced %d time(s) after IRP_MN_REMOVE_DEVICE", refs);
    IoDeleteDevice(pdo);
    return st;
}

void LoadedDriver::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    while (!pdos_.empty())
        remove_device(pdos_.back());
    io_detail::close_handles_of_driver(driver_);
    if (driver_->DeviceObject)
        rule_violation("driver unloaded with device objects still present");
    if (NT_SUCCESS(entry_status_) && driver_->DriverUnload)
        driver_->DriverUnload(driver_);
}

} // namespace kernel

// ---- DMA adapters ------------------------------------------------------------------

namespace
{

struct CommonBuffer
{
    void* va;
    ULONG length;
};

struct Adapter
{
    DMA_ADAPTER adapter;
    DMA_OPERATIONS ops;
    Kernel* kernel;
    std::map<uint64_t, CommonBuffer> buffers; // by bus address
};

struct DmaState
{
    std::mutex m;
    uint64_t next_bus = 0x20000000ULL;
    size_t live_adapters = 0;

    void shutdown(Kernel&)
    {
        if (live_adapters)
            rule_violation("%zu DMA adapter(s) never released", live_adapters);
    }
};

Adapter* of(PDMA_ADAPTER a)
{
    return reinterpret_cast<Adapter*>(a);
}

VOID put_adapter(PDMA_ADAPTER a)
{
    Adapter* ad = of(a);
    if (!ad->buffers.empty())
        rule_violation("DMA adapter released with %zu common buffer(s) still allocated", ad->buffers.size());
    DmaState& s = ad->kernel->state<DmaState>();
    {
        std::lock_guard<std::mutex> g(s.m);
        --s.live_adapters;
    }
    delete ad;
}

PVOID allocate_common(PDMA_ADAPTER a, ULONG length, PPHYSICAL_ADDRESS logical, BOOLEAN cache)
{
    (void)cache;
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("AllocateCommonBuffer called at IRQL %u", unsigned(KeGetCurrentIrql()));
    Adapter* ad = of(a);
    if (!length || !logical)
        return nullptr;
    size_t rounded = (size_t(length) + 4095) & ~size_t(4095);
    void* va = std::aligned_alloc(4096, rounded);
    if (!va)
        return nullptr;
    std::memset(va, 0, rounded);
    DmaState& s = ad->kernel->state<DmaState>();
    uint64_t bus;
    {
        std::lock_guard<std::mutex> g(s.m);
        bus = s.next_bus;
        s.next_bus += rounded + 4096; // a gap between buffers catches overruns
    }
    ad->buffers[bus] = CommonBuffer{va, length};
    if (ad->kernel->bus())
        ad->kernel->bus()->map_host_memory(bus, va, length);
    logical->QuadPart = LONGLONG(bus);
    return va;
}

VOID free_common(PDMA_ADAPTER a, ULONG length, PHYSICAL_ADDRESS logical, PVOID va, BOOLEAN cache)
{
    (void)cache;
    Adapter* ad = of(a);
    auto it = ad->buffers.find(uint64_t(logical.QuadPart));
    if (it == ad->buffers.end() || it->second.va != va || it->second.length != length)
        rule_violation("FreeCommonBuffer of a buffer this adapter did not allocate (bus 0x%llx, %u bytes)",
                       (unsigned long long)logical.QuadPart, unsigned(length));
    if (ad->kernel->bus())
        ad->kernel->bus()->unmap_host_memory(it->first);
    std::free(it->second.va);
    ad->buffers.erase(it);
}

} // namespace

PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT PhysicalDeviceObject, PDEVICE_DESCRIPTION DeviceDescription,
                             PULONG NumberOfMapRegisters)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        rule_violation("IoGetDmaAdapter called at IRQL %u", unsigned(KeGetCurrentIrql()));
    if (!PhysicalDeviceObject || !DeviceDescription || !io_detail::function_of(PhysicalDeviceObject))
        return nullptr;
    const DEVICE_DESCRIPTION& d = *DeviceDescription;
    if (d.Version > DEVICE_DESCRIPTION_VERSION2 || d.InterfaceType != PCIBus || !d.Master)
        return nullptr;
    auto* ad = new Adapter();
    ad->kernel = &Kernel::current();
    ad->ops.Size = sizeof(DMA_OPERATIONS);
    ad->ops.PutDmaAdapter = put_adapter;
    ad->ops.AllocateCommonBuffer = allocate_common;
    ad->ops.FreeCommonBuffer = free_common;
    ad->adapter.Version = 1;
    ad->adapter.Size = sizeof(DMA_ADAPTER);
    ad->adapter.DmaOperations = &ad->ops;
    DmaState& s = ad->kernel->state<DmaState>();
    {
        std::lock_guard<std::mutex> g(s.m);
        ++s.live_adapters;
    }
    if (NumberOfMapRegisters)
    {
        ULONG pages = d.MaximumLength / 4096 + 1;
        *NumberOfMapRegisters = pages > 256 ? 256 : pages;
    }
    return &ad->adapter;
}
