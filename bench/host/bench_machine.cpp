#include "bench_machine.h"

#include "kernel/kernel.h"
#include "sim/boards.h"
#include "sim/driver_host.h"
#include "host/host_server.h"
#include "host/tick_monitor.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace hostbench
{

namespace
{

constexpr ULONG kEcho = CTL_CODE(0x8000, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);

struct Ext
{
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
};

NTSTATUS Complete(PIRP irp, NTSTATUS st, ULONG_PTR info)
{
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

NTSTATUS Plain(PDEVICE_OBJECT, PIRP irp)
{
    return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS Ioctl(PDEVICE_OBJECT, PIRP irp)
{
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    if (loc->Parameters.DeviceIoControl.IoControlCode != kEcho)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    return Complete(irp, STATUS_SUCCESS, loc->Parameters.DeviceIoControl.InputBufferLength);
}

NTSTATUS Pnp(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    if (loc->MinorFunction == IRP_MN_START_DEVICE)
        return Complete(irp, STATUS_SUCCESS, 0);
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS st = IoCallDriver(ext->lower, irp);
    if (loc->MinorFunction == IRP_MN_REMOVE_DEVICE)
    {
        IoDeleteSymbolicLink(&ext->link);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(dev);
    }
    return st;
}

NTSTATUS AddDevice(PDRIVER_OBJECT drv, PDEVICE_OBJECT pdo)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\HB-0");
    PDEVICE_OBJECT dev;
    NTSTATUS st = IoCreateDevice(drv, sizeof(Ext), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev);
    if (!NT_SUCCESS(st))
        return st;
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    RtlInitUnicodeString(&ext->link, u"\\DosDevices\\HB-0");
    IoCreateSymbolicLink(&ext->link, &name);
    ext->lower = IoAttachDeviceToDeviceStack(dev, pdo);
    dev->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
    return STATUS_SUCCESS;
}

NTSTATUS Entry(PDRIVER_OBJECT drv, PUNICODE_STRING)
{
    drv->MajorFunction[IRP_MJ_CREATE] = Plain;
    drv->MajorFunction[IRP_MJ_CLEANUP] = Plain;
    drv->MajorFunction[IRP_MJ_CLOSE] = Plain;
    drv->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Ioctl;
    drv->MajorFunction[IRP_MJ_PNP] = Pnp;
    drv->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

struct EchoHost
{
    sim::Machine machine;
    std::unique_ptr<sim::DriverHost> driver;
    std::unique_ptr<sim::host::Server> server;
    kernel::UserHandle local = kernel::kInvalidUserHandle;
};
std::unique_ptr<EchoHost> g_host;
const kernel::Process& local_process()
{
    static kernel::Process p = kernel::make_process("bench");
    return p;
}

} // namespace

void start_echo_host(const std::string& socket_path)
{
    g_host = std::make_unique<EchoHost>();
    g_host->machine.plug(0, std::make_unique<sim::PciFunction>(0x1234, 0x5678));
    g_host->driver = std::make_unique<sim::DriverHost>(g_host->machine);
    {
        kernel::Kernel::Scope scope(g_host->machine.kernel());
        g_host->driver->load("hostbench", Entry);
        kernel::ProcessScope ps(local_process());
        kernel::user_open("\\\\.\\HB-0", GENERIC_READ | GENERIC_WRITE, 0, 3, &g_host->local);
    }
    g_host->machine.start_live();
    sim::host::ServerOptions o;
    o.socket_path = socket_path;
    g_host->server = std::make_unique<sim::host::Server>(g_host->machine, o);
    g_host->server->start();
}

void stop_echo_host()
{
    g_host->server->stop();
    g_host->machine.stop_live();
    {
        kernel::Kernel::Scope scope(g_host->machine.kernel());
        kernel::user_close(g_host->local);
        g_host->driver->unload();
    }
    g_host.reset();
}

bool in_process_echo()
{
    kernel::Kernel::Scope scope(g_host->machine.kernel());
    kernel::ProcessScope ps(local_process());
    uint64_t v = 42, back = 0;
    ULONG_PTR got = 0;
    NTSTATUS st = kernel::user_device_io_control(g_host->local, kEcho, &v, 8, &back, 8, &got);
    return NT_SUCCESS(st) && back == v;
}

Lateness default_machine_ticks(const std::string& description, unsigned seconds)
{
    sim::Machine machine(sim::load_description(description));
    auto boards = sim::boards::plug_described_boards(machine);
    std::vector<unsigned> slots;
    for (auto& b : boards)
        slots.push_back(b->slot);
    sim::host::TickMonitor ticks(machine, slots);
    machine.start_live();
    ticks.start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ticks.stop();
    machine.stop_live();
    Lateness l = {};
    for (const auto& c : ticks.counts())
    {
        l.ticks += c.ticks;
        l.late += c.late;
        l.missed += c.missed;
    }
    const auto t = ticks.lateness();
    const auto r = ticks.reference_lateness();
    l.p50_us = t.p50_us;
    l.p99_us = t.p99_us;
    l.max_us = t.max_us;
    l.loop_p50_us = r.p50_us;
    l.loop_p99_us = r.p99_us;
    l.loop_max_us = r.max_us;
    return l;
}

} // namespace hostbench
