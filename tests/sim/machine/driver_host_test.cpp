// The whole chain of the simulated PC: a driver loads, finds its board on the
// bus, maps its registers, connects its interrupt, and serves device requests
// from a user process while the board ticks.
#include "kernel/kernel.h"
#include "sim/driver_host.h"
#include "test_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr ULONG kGetCounts = CTL_CODE(0x8000, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kSetControl = CTL_CODE(0x8000, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);

struct Ext
{
    PDEVICE_OBJECT lower;
    PUCHAR regs;
    ULONG regs_size;
    PKINTERRUPT interrupt;
    KDPC dpc;
    ULONG isr_count;
    ULONG dpc_count;
    ULONG dpc_irql_ok;
    UNICODE_STRING link;
    WCHAR link_buf[32];
};

std::vector<std::string> g_order;

BOOLEAN Isr(PKINTERRUPT, PVOID ctx)
{
    auto* ext = static_cast<Ext*>(ctx);
    if (READ_REGISTER_ULONG(reinterpret_cast<PULONG>(ext->regs + testboard::kStatus)) == 0)
        return FALSE;
    ++ext->isr_count;
    g_order.push_back("isr");
    KeInsertQueueDpc(&ext->dpc, nullptr, nullptr);
    return TRUE;
}

VOID Dpc(PKDPC, PVOID ctx, PVOID, PVOID)
{
    auto* ext = static_cast<Ext*>(ctx);
    ++ext->dpc_count;
    if (KeGetCurrentIrql() == DISPATCH_LEVEL)
        ++ext->dpc_irql_ok;
    g_order.push_back("dpc");
}

NTSTATUS Complete(PIRP irp, NTSTATUS st, ULONG_PTR info)
{
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

NTSTATUS Passthrough(PDEVICE_OBJECT, PIRP irp)
{
    return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS Ioctl(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    auto* buf = static_cast<ULONG*>(irp->AssociatedIrp.SystemBuffer);
    switch (loc->Parameters.DeviceIoControl.IoControlCode)
    {
    case kGetCounts:
        buf[0] = ext->isr_count;
        buf[1] = ext->dpc_count;
        buf[2] = ext->dpc_irql_ok;
        return Complete(irp, STATUS_SUCCESS, 12);
    case kSetControl:
        WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(ext->regs + testboard::kControl), buf[0]);
        return Complete(irp, STATUS_SUCCESS, 0);
    }
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

NTSTATUS LowerDone(PDEVICE_OBJECT, PIRP, PVOID ev)
{
    KeSetEvent(static_cast<PKEVENT>(ev), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS Pnp(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    if (loc->MinorFunction == IRP_MN_START_DEVICE)
    {
        PCM_RESOURCE_LIST tr = loc->Parameters.StartDevice.AllocatedResourcesTranslated;
        KEVENT ev;
        KeInitializeEvent(&ev, NotificationEvent, FALSE);
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, LowerDone, &ev, TRUE, TRUE, TRUE);
        if (IoCallDriver(ext->lower, irp) == STATUS_PENDING)
            KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, nullptr);
        NTSTATUS st = irp->IoStatus.Status;
        auto& list = tr->List[0].PartialResourceList;
        for (ULONG i = 0; i < list.Count && NT_SUCCESS(st); ++i)
        {
            auto& d = *KvPartialDescriptor(&list, i);
            if (d.Type == CmResourceTypeMemory)
            {
                ext->regs =
                    static_cast<PUCHAR>(MmMapIoSpace(d.u.Memory.Start, d.u.Memory.Length, MmNonCached));
                ext->regs_size = d.u.Memory.Length;
            }
            else if (d.Type == CmResourceTypeInterrupt)
            {
                st = IoConnectInterrupt(&ext->interrupt, Isr, ext, nullptr, d.u.Interrupt.Vector,
                                        KIRQL(d.u.Interrupt.Level), KIRQL(d.u.Interrupt.Level),
                                        LevelSensitive, TRUE, d.u.Interrupt.Affinity, FALSE);
            }
        }
        return Complete(irp, st, 0);
    }
    if (loc->MinorFunction == IRP_MN_REMOVE_DEVICE)
    {
        if (ext->interrupt)
            IoDisconnectInterrupt(ext->interrupt);
        if (ext->regs)
            MmUnmapIoSpace(ext->regs, ext->regs_size);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS st = IoCallDriver(ext->lower, irp);
        IoDeleteSymbolicLink(&ext->link);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(dev);
        return st;
    }
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(ext->lower, irp);
}

NTSTATUS AddDevice(PDRIVER_OBJECT drv, PDEVICE_OBJECT pdo)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\TB-0");
    PDEVICE_OBJECT dev;
    NTSTATUS st = IoCreateDevice(drv, sizeof(Ext), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev);
    if (!NT_SUCCESS(st))
        return st;
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    KeInitializeDpc(&ext->dpc, Dpc, ext);
    kv_swprintf(ext->link_buf, 32, u"\\DosDevices\\TB-0");
    RtlInitUnicodeString(&ext->link, ext->link_buf);
    IoCreateSymbolicLink(&ext->link, &name);
    ext->lower = IoAttachDeviceToDeviceStack(dev, pdo);
    dev->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
    return STATUS_SUCCESS;
}

NTSTATUS Entry(PDRIVER_OBJECT drv, PUNICODE_STRING)
{
    drv->MajorFunction[IRP_MJ_CREATE] = Passthrough;
    drv->MajorFunction[IRP_MJ_CLOSE] = Passthrough;
    drv->MajorFunction[IRP_MJ_CLEANUP] = Passthrough;
    drv->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Ioctl;
    drv->MajorFunction[IRP_MJ_PNP] = Pnp;
    drv->DriverExtension->AddDevice = AddDevice;
    return STATUS_SUCCESS;
}

TEST(DriverHost, DriverFindsItsBoardAndTicksUnderUserRequests)
{
    g_order.clear();
    sim::Machine machine;
    testboard::Board board(machine, 3);
    {
        sim::DriverHost host(machine);
        ASSERT_EQ(host.load("tbdrv", Entry), STATUS_SUCCESS);
        ASSERT_EQ(host.devices().size(), 1u);
        EXPECT_EQ(host.devices()[0].start_status, STATUS_SUCCESS);

        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope app(kernel::make_process("app"));
        kernel::UserHandle h;
        ASSERT_EQ(kernel::user_open("\\\\.\\TB-0", 0xC0000000, 0, 3, &h), STATUS_SUCCESS);
        ULONG control = testboard::kTickOn | testboard::kInterruptOn;
        ULONG_PTR got;
        ASSERT_EQ(kernel::user_device_io_control(h, kSetControl, &control, 4, nullptr, 0, &got),
                  STATUS_SUCCESS);

        machine.run_ticks(5);

        ULONG counts[3] = {};
        ASSERT_EQ(kernel::user_device_io_control(h, kGetCounts, nullptr, 0, counts, sizeof counts, &got),
                  STATUS_SUCCESS);
        EXPECT_EQ(counts[0], 5u) << "one interrupt per tick";
        EXPECT_EQ(counts[1], 5u);
        EXPECT_EQ(counts[2], 5u) << "deferred routines run at DISPATCH_LEVEL";
        std::vector<std::string> expected;
        for (int i = 0; i < 5; ++i)
        {
            expected.push_back("isr");
            expected.push_back("dpc");
        }
        EXPECT_EQ(g_order, expected) << "each deferred routine runs after its interrupt, in the same step";
        EXPECT_EQ(kernel::user_close(h), STATUS_SUCCESS);
        host.unload();
        EXPECT_FALSE(kernel::object_name_exists(u"\\Device\\TB-0"));
    }
    EXPECT_TRUE(machine.problems().empty());
}

} // namespace
