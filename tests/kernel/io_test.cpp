// The I/O manager and Plug and Play, driven through a small test driver.
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

struct TestFunction : kernel::PciFunctionPort
{
    unsigned char config[256] = {};
    TestFunction()
    {
        config[0] = 0xB5;
        config[1] = 0x10;
        config[2] = 0x54;
        config[3] = 0x90;
    }
    ULONG bus_number() const override { return 2; }
    ULONG device_number() const override { return 7; }
    ULONG function_number() const override { return 0; }
    ULONG read_config(ULONG offset, void* buffer, ULONG length) override
    {
        std::memcpy(buffer, config + offset, length);
        return length;
    }
    ULONG write_config(ULONG offset, const void* buffer, ULONG length) override
    {
        std::memcpy(config + offset, buffer, length);
        return length;
    }
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> raw_resources() override
    {
        CM_PARTIAL_RESOURCE_DESCRIPTOR mem{};
        mem.Type = CmResourceTypeMemory;
        mem.u.Memory.Start.QuadPart = 0xF0000000;
        mem.u.Memory.Length = 0x100;
        CM_PARTIAL_RESOURCE_DESCRIPTOR irq{};
        irq.Type = CmResourceTypeInterrupt;
        irq.Flags = CM_RESOURCE_INTERRUPT_LATCHED;
        irq.u.Interrupt.Level = 11;
        irq.u.Interrupt.Vector = 11;
        irq.u.Interrupt.Affinity = 1;
        return {mem, irq};
    }
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> translated_resources() override
    {
        auto r = raw_resources();
        r[1].u.Interrupt.Vector = 0x51;
        r[1].u.Interrupt.Level = 5;
        return r;
    }
};

// What the test driver saw, in order.
std::vector<std::string> g_events;
ULONG g_vendor_device = 0;
ULONG g_start_resources = 0;
ULONG g_start_vector = 0;
uint64_t g_seen_process = 0;

struct Ext
{
    PDEVICE_OBJECT self;
    PDEVICE_OBJECT lower;
    PDEVICE_OBJECT pdo;
    UNICODE_STRING link;
    WCHAR link_buf[32];
};

NTSTATUS complete(PIRP irp, NTSTATUS st, ULONG_PTR info)
{
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return st;
}

NTSTATUS on_create(PDEVICE_OBJECT, PIRP irp)
{
    g_events.push_back("create");
    g_seen_process = kernel::current_process().id;
    return complete(irp, STATUS_SUCCESS, 0);
}
NTSTATUS on_cleanup(PDEVICE_OBJECT, PIRP irp)
{
    g_events.push_back("cleanup");
    return complete(irp, STATUS_SUCCESS, 0);
}
NTSTATUS on_close(PDEVICE_OBJECT, PIRP irp)
{
    g_events.push_back("close");
    return complete(irp, STATUS_SUCCESS, 0);
}

constexpr ULONG kEcho = CTL_CODE(0xAFC8, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kNeither = CTL_CODE(0xAFC8, 0x901, METHOD_NEITHER, FILE_ANY_ACCESS);
constexpr ULONG kFail = CTL_CODE(0xAFC8, 0x902, METHOD_BUFFERED, FILE_ANY_ACCESS);

NTSTATUS on_ioctl(PDEVICE_OBJECT, PIRP irp)
{
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    auto& p = loc->Parameters.DeviceIoControl;
    switch (p.IoControlCode)
    {
    case kEcho:
    {
        // Reverses the input into the system buffer and reports 3 bytes.
        auto* b = static_cast<unsigned char*>(irp->AssociatedIrp.SystemBuffer);
        for (ULONG i = 0; i < p.InputBufferLength / 2; ++i)
            std::swap(b[i], b[p.InputBufferLength - 1 - i]);
        return complete(irp, STATUS_SUCCESS, 3);
    }
    case kNeither:
    {
        auto* in = static_cast<const char*>(p.Type3InputBuffer);
        auto* out = static_cast<char*>(irp->UserBuffer);
        out[0] = char(in[0] + 1);
        return complete(irp, STATUS_SUCCESS, 1);
    }
    case kFail:
    {
        auto* b = static_cast<unsigned char*>(irp->AssociatedIrp.SystemBuffer);
        b[0] = 0xEE;
        return complete(irp, STATUS_INVALID_PARAMETER, 8);
    }
    }
    return complete(irp, STATUS_NOT_IMPLEMENTED, 0);
}

NTSTATUS signal_event(PDEVICE_OBJECT, PIRP, PVOID ctx)
{
    KeSetEvent(static_cast<PKEVENT>(ctx), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS forward_and_wait(Ext* ext, PIRP irp)
{
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, signal_event, &ev, TRUE, TRUE, TRUE);
    NTSTATUS st = IoCallDriver(ext->lower, irp);
    if (st == STATUS_PENDING)
        KeWaitForSingleObject(&ev, Executive, KernelMode, FALSE, nullptr);
    return irp->IoStatus.Status;
}

NTSTATUS read_config(Ext* ext, ULONG offset, void* buf, ULONG len)
{
    PIRP irp = IoAllocateIrp(ext->lower->StackSize, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_READ_CONFIG;
    next->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
    next->Parameters.ReadWriteConfig.Buffer = buf;
    next->Parameters.ReadWriteConfig.Offset = offset;
    next->Parameters.ReadWriteConfig.Length = len;
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, FALSE);
    IoSetCompletionRoutine(irp, signal_event, &ev, TRUE, TRUE, TRUE);
    IoCallDriver(ext->lower, irp);
    NTSTATUS st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS query_bus_interface(Ext* ext, const GUID* type, BUS_INTERFACE_STANDARD* bus)
{
    PIRP irp = IoAllocateIrp(ext->lower->StackSize, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = type;
    next->Parameters.QueryInterface.Size = sizeof *bus;
    next->Parameters.QueryInterface.Version = 1;
    next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(bus);
    IoCallDriver(ext->lower, irp);
    NTSTATUS st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS on_pnp(PDEVICE_OBJECT dev, PIRP irp)
{
    auto* ext = static_cast<Ext*>(dev->DeviceExtension);
    PIO_STACK_LOCATION loc = IoGetCurrentIrpStackLocation(irp);
    switch (loc->MinorFunction)
    {
    case IRP_MN_START_DEVICE:
    {
        PCM_RESOURCE_LIST raw = loc->Parameters.StartDevice.AllocatedResources;
        PCM_RESOURCE_LIST tr = loc->Parameters.StartDevice.AllocatedResourcesTranslated;
        NTSTATUS st = forward_and_wait(ext, irp);
        g_events.push_back("start");
        g_start_resources = raw->List[0].PartialResourceList.Count;
        g_start_vector = KvPartialDescriptor(&tr->List[0].PartialResourceList, 1)->u.Interrupt.Vector;
        read_config(ext, 0, &g_vendor_device, 4);
        return complete(irp, st, 0);
    }
    case IRP_MN_REMOVE_DEVICE:
    {
        g_events.push_back("remove");
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS st = IoCallDriver(ext->lower, irp);
        IoDeleteSymbolicLink(&ext->link);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(dev);
        return st;
    }
    default:
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(ext->lower, irp);
    }
}

NTSTATUS add_device(PDRIVER_OBJECT drv, PDEVICE_OBJECT pdo)
{
    for (int n = 0; n < 4; ++n)
    {
        WCHAR name[32];
        kv_swprintf(name, 32, u"\\Device\\TEST-%d", n);
        UNICODE_STRING uname;
        RtlInitUnicodeString(&uname, name);
        PDEVICE_OBJECT dev;
        if (!NT_SUCCESS(IoCreateDevice(drv, sizeof(Ext), &uname, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev)))
            continue;
        auto* ext = static_cast<Ext*>(dev->DeviceExtension);
        ext->self = dev;
        ext->pdo = pdo;
        kv_swprintf(ext->link_buf, 32, u"\\DosDevices\\TEST-%d", n);
        RtlInitUnicodeString(&ext->link, ext->link_buf);
        IoCreateSymbolicLink(&ext->link, &uname);
        ext->lower = IoAttachDeviceToDeviceStack(dev, pdo);
        dev->Flags |= DO_BUFFERED_IO;
        dev->Flags &= ~ULONG(DO_DEVICE_INITIALIZING);
        return STATUS_SUCCESS;
    }
    return STATUS_OBJECT_NAME_COLLISION;
}

NTSTATUS driver_entry(PDRIVER_OBJECT drv, PUNICODE_STRING)
{
    drv->MajorFunction[IRP_MJ_CREATE] = on_create;
    drv->MajorFunction[IRP_MJ_CLEANUP] = on_cleanup;
    drv->MajorFunction[IRP_MJ_CLOSE] = on_close;
    drv->MajorFunction[IRP_MJ_DEVICE_CONTROL] = on_ioctl;
    drv->MajorFunction[IRP_MJ_PNP] = on_pnp;
    drv->DriverExtension->AddDevice = add_device;
    return STATUS_SUCCESS;
}

class IoManager : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_events.clear();
        driver = std::make_unique<kernel::LoadedDriver>("testdrv", driver_entry);
        NTSTATUS st;
        pdo = driver->add_device(&fn, &st);
        ASSERT_EQ(st, STATUS_SUCCESS);
        ASSERT_EQ(driver->start_device(pdo), STATUS_SUCCESS);
        app = kernel::make_process("app");
    }
    void TearDown() override { driver.reset(); }

    kernel::UserHandle open(const char* name = "\\\\.\\TEST-0")
    {
        kernel::UserHandle h = 0;
        kernel::ProcessScope scope(app);
        EXPECT_EQ(kernel::user_open(name, 0xC0000000, 0, 3, &h), STATUS_SUCCESS);
        return h;
    }

    kernel::Kernel k;
    TestFunction fn;
    std::unique_ptr<kernel::LoadedDriver> driver;
    PDEVICE_OBJECT pdo = nullptr;
    kernel::Process app;
};

TEST_F(IoManager, StartForwardsFirstThenSeesResourcesAndConfigSpace)
{
    EXPECT_EQ(g_events, (std::vector<std::string>{"start"}));
    EXPECT_EQ(g_start_resources, 2u);
    EXPECT_EQ(g_start_vector, 0x51u);
    EXPECT_EQ(g_vendor_device, 0x905410B5u);
    ULONG addr = 0, len = 0;
    EXPECT_EQ(IoGetDeviceProperty(pdo, DevicePropertyAddress, sizeof addr, &addr, &len), STATUS_SUCCESS);
    EXPECT_EQ(addr >> 16, 7u);
}

TEST_F(IoManager, BufferedControlCopiesBackExactlyInformationBytes)
{
    kernel::UserHandle h = open();
    kernel::ProcessScope scope(app);
    unsigned char in[4] = {1, 2, 3, 4};
    unsigned char out[8];
    std::memset(out, 0xAA, sizeof out);
    ULONG_PTR got = 0;
    EXPECT_EQ(kernel::user_device_io_control(h, kEcho, in, 4, out, 8, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(out[3], 0xAA) << "only Information bytes come back";
    EXPECT_EQ(in[0], 1) << "the caller's input is not the system buffer";

    // A failed request copies nothing back.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(kernel::user_device_io_control(h, kFail, nullptr, 0, out, 8, &got), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(out[0], 0xAA);
    kernel::user_close(h);
}

TEST_F(IoManager, NeitherControlPassesTheCallersPointers)
{
    kernel::UserHandle h = open();
    kernel::ProcessScope scope(app);
    char in = 'a', out = 0;
    ULONG_PTR got = 0;
    EXPECT_EQ(kernel::user_device_io_control(h, kNeither, &in, 1, &out, 1, &got), STATUS_SUCCESS);
    EXPECT_EQ(out, 'b');
    kernel::user_close(h);
}

TEST_F(IoManager, OpenRunsInTheCallersProcessAndCloseIsCleanupThenClose)
{
    kernel::UserHandle h = open();
    EXPECT_EQ(g_seen_process, app.id);
    EXPECT_EQ(kernel::user_handle_process(h), app.id);
    {
        // A handle means nothing in another process.
        kernel::ProcessScope other(kernel::make_process("other"));
        ULONG_PTR got;
        EXPECT_EQ(kernel::user_device_io_control(h, kEcho, nullptr, 0, nullptr, 0, &got),
                  STATUS_INVALID_HANDLE);
    }
    EXPECT_EQ(kernel::user_close(h), STATUS_SUCCESS);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "create", "cleanup", "close"}));
    EXPECT_EQ(kernel::user_close(h), STATUS_INVALID_HANDLE);
}

TEST_F(IoManager, EndingAProcessClosesItsHandles)
{
    open();
    open();
    g_events.clear();
    kernel::end_process(app);
    EXPECT_EQ(g_events, (std::vector<std::string>{"cleanup", "close", "cleanup", "close"}));
}

TEST_F(IoManager, UnknownNamesAndRemovedDevicesRefuseOpens)
{
    kernel::UserHandle h;
    EXPECT_EQ(kernel::user_open("\\\\.\\NOPE-0", 0, 0, 3, &h), STATUS_OBJECT_NAME_NOT_FOUND);
    kernel::UserHandle held = open();
    ASSERT_EQ(driver->remove_device(pdo), STATUS_SUCCESS);
    EXPECT_EQ(g_events.back(), "remove");
    EXPECT_EQ(kernel::user_open("\\\\.\\TEST-0", 0, 0, 3, &h), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_FALSE(kernel::object_name_exists(u"\\Device\\TEST-0"));
    // The handle still open gets its cleanup and close, then the object goes.
    kernel::ProcessScope scope(app);
    ULONG_PTR got;
    EXPECT_EQ(kernel::user_device_io_control(held, kEcho, nullptr, 0, nullptr, 0, &got),
              STATUS_DELETE_PENDING);
    EXPECT_EQ(kernel::user_close(held), STATUS_SUCCESS);
    EXPECT_EQ(g_events.back(), "close");
}

TEST_F(IoManager, SecondDeviceGetsTheNextFreeName)
{
    TestFunction fn2;
    NTSTATUS st;
    ASSERT_NE(driver->add_device(&fn2, &st), nullptr);
    EXPECT_TRUE(kernel::object_name_exists(u"\\Device\\TEST-1"));
    EXPECT_TRUE(kernel::object_name_exists(u"\\DosDevices\\test-1")) << "names match without regard to case";
}

// The standard bus interface: asked of the bus driver at PASSIVE_LEVEL,
// then configuration reads and writes at DISPATCH_LEVEL.
TEST_F(IoManager, BusInterfaceReachesConfigSpaceAtDispatchLevel)
{
    auto* ext = static_cast<Ext*>(pdo->AttachedDevice->DeviceExtension);
    BUS_INTERFACE_STANDARD bus{};
    EXPECT_EQ(query_bus_interface(ext, &GUID_BUS_INTERFACE_STANDARD, &bus), STATUS_SUCCESS);
    ASSERT_NE(bus.GetBusData, nullptr);
    ASSERT_NE(bus.SetBusData, nullptr);

    KIRQL old = KeRaiseIrqlToDpcLevel();
    ULONG id = 0;
    EXPECT_EQ(bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, &id, 0, 4), 4u);
    const USHORT status = 0x2000;
    EXPECT_EQ(bus.SetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, const_cast<USHORT*>(&status), 6, 2), 2u);
    EXPECT_EQ(bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, &id, 255, 2), 0u) << "past the 256 bytes";
    KeLowerIrql(old);
    EXPECT_EQ(id, 0x905410B5u);
    EXPECT_EQ(fn.config[6] | fn.config[7] << 8, 0x2000);
    bus.InterfaceDereference(bus.Context);
}

TEST_F(IoManager, UnknownInterfaceIsNotSupported)
{
    auto* ext = static_cast<Ext*>(pdo->AttachedDevice->DeviceExtension);
    const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    BUS_INTERFACE_STANDARD bus{};
    EXPECT_EQ(query_bus_interface(ext, &other, &bus), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(bus.GetBusData, nullptr);
}

using IoManagerRulesDeathTest = IoManager;

TEST_F(IoManagerRulesDeathTest, PlugAndPlayRequestsAreSentAtPassiveLevelOnly)
{
    auto* ext = static_cast<Ext*>(pdo->AttachedDevice->DeviceExtension);
    EXPECT_DEATH(
        {
            ULONG v;
            KeRaiseIrqlToDpcLevel();
            read_config(ext, 0, &v, 4);
        },
        "kernel rule broken: Plug-and-Play request 0xf sent at IRQL 2 \\(only at PASSIVE_LEVEL\\)");
}

TEST_F(IoManagerRulesDeathTest, BusInterfaceStillReferencedAtRemoveIsCaught)
{
    auto* ext = static_cast<Ext*>(pdo->AttachedDevice->DeviceExtension);
    EXPECT_DEATH(
        {
            BUS_INTERFACE_STANDARD bus{};
            query_bus_interface(ext, &GUID_BUS_INTERFACE_STANDARD, &bus);
            driver->remove_device(pdo);
        },
        "kernel rule broken: the bus interface of a device is still referenced 1 time\\(s\\) after "
        "IRP_MN_REMOVE_DEVICE");
}

TEST(IoManagerDeathTest, CompletingARequestTwiceIsCaught)
{
    kernel::Kernel k;
    EXPECT_DEATH(
        {
            PIRP irp = IoAllocateIrp(1, FALSE);
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            IoCompleteRequest(irp, IO_NO_INCREMENT);
        },
        "completed twice");
}

} // namespace
