#include "sim/driver_host.h"

#include <cstring>

namespace sim
{

class DriverHost::Port : public kernel::PciFunctionPort
{
  public:
    Port(PciBus& bus, PciFunction& fn) : bus_(bus), fn_(fn) {}

    ULONG bus_number() const override { return 0; }
    ULONG device_number() const override { return fn_.slot(); }
    ULONG function_number() const override { return fn_.function_number(); }

    ULONG read_config(ULONG offset, void* buffer, ULONG length) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        for (ULONG i = 0; i < length; ++i)
            out[i] = uint8_t(bus_.config_read(fn_.slot(), fn_.function_number(), offset + i, 1));
        return length;
    }

    ULONG write_config(ULONG offset, const void* buffer, ULONG length) override
    {
        auto* in = static_cast<const uint8_t*>(buffer);
        for (ULONG i = 0; i < length; ++i)
            bus_.config_write(fn_.slot(), fn_.function_number(), offset + i, 1, in[i]);
        return length;
    }

    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> raw_resources() override { return resources(false); }
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> translated_resources() override { return resources(true); }

  private:
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> resources(bool translated)
    {
        std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> out;
        for (unsigned i = 0; i < pci::kBarCount; ++i)
        {
            BarKind kind = fn_.bar_kind(i);
            if (kind == BarKind::None)
                continue;
            CM_PARTIAL_RESOURCE_DESCRIPTOR d;
            std::memset(&d, 0, sizeof d);
            if (kind == BarKind::Memory)
            {
                d.Type = CmResourceTypeMemory;
                d.Flags = CM_RESOURCE_MEMORY_READ_WRITE;
                d.u.Memory.Start.QuadPart = fn_.bar_address(i);
                d.u.Memory.Length = fn_.bar_size(i);
            }
            else
            {
                d.Type = CmResourceTypePort;
                d.Flags = CM_RESOURCE_PORT_IO;
                d.u.Port.Start.QuadPart = fn_.bar_address(i);
                d.u.Port.Length = fn_.bar_size(i);
            }
            out.push_back(d);
        }
        if (fn_.interrupt_pin() != 0)
        {
            unsigned line = bus_.line_of(fn_);
            CM_PARTIAL_RESOURCE_DESCRIPTOR d;
            std::memset(&d, 0, sizeof d);
            d.Type = CmResourceTypeInterrupt;
            d.ShareDisposition = 3; // shared
            d.Flags = CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
            if (translated)
            {
                d.u.Interrupt.Level = line_irql(line);
                d.u.Interrupt.Vector = bus_.vector(line);
            }
            else
            {
                d.u.Interrupt.Level = bus_.irq(line);
                d.u.Interrupt.Vector = bus_.irq(line);
            }
            d.u.Interrupt.Affinity = 1;
            out.push_back(d);
        }
        return out;
    }

    PciBus& bus_;
    PciFunction& fn_;
};

DriverHost::DriverHost(Machine& machine) : machine_(machine) {}

DriverHost::~DriverHost()
{
    unload();
}

NTSTATUS DriverHost::load(const char* name, PDRIVER_INITIALIZE entry)
{
    kernel::Kernel::Scope scope(machine_.kernel());
    driver_ = std::make_unique<kernel::LoadedDriver>(name, entry);
    NTSTATUS st = driver_->entry_status();
    if (!NT_SUCCESS(st))
        return st;
    for (PciFunction* fn : machine_.bus().functions())
    {
        ports_.push_back(std::make_unique<Port>(machine_.bus(), *fn));
        Device d;
        d.function = fn;
        d.pdo = driver_->add_device(ports_.back().get(), &d.add_status);
        if (d.pdo)
            d.start_status = driver_->start_device(d.pdo);
        devices_.push_back(d);
    }
    return st;
}

NTSTATUS DriverHost::stop(size_t index)
{
    kernel::Kernel::Scope scope(machine_.kernel());
    Device& d = devices_.at(index);
    return d.pdo && !d.removed ? driver_->stop_device(d.pdo) : STATUS_NO_SUCH_DEVICE;
}

NTSTATUS DriverHost::start(size_t index)
{
    kernel::Kernel::Scope scope(machine_.kernel());
    Device& d = devices_.at(index);
    if (!d.pdo || d.removed)
        return STATUS_NO_SUCH_DEVICE;
    d.start_status = driver_->start_device(d.pdo);
    return d.start_status;
}

NTSTATUS DriverHost::surprise_remove(size_t index)
{
    kernel::Kernel::Scope scope(machine_.kernel());
    Device& d = devices_.at(index);
    if (!d.pdo || d.removed)
        return STATUS_NO_SUCH_DEVICE;
    d.function->set_present(false);
    driver_->surprise_removal(d.pdo);
    return remove(index);
}

NTSTATUS DriverHost::remove(size_t index)
{
    kernel::Kernel::Scope scope(machine_.kernel());
    Device& d = devices_.at(index);
    if (!d.pdo || d.removed)
        return STATUS_NO_SUCH_DEVICE;
    d.removed = true;
    return driver_->remove_device(d.pdo);
}

void DriverHost::unload()
{
    if (!driver_)
        return;
    kernel::Kernel::Scope scope(machine_.kernel());
    for (size_t i = devices_.size(); i-- > 0;)
        if (devices_[i].pdo && !devices_[i].removed)
            remove(i);
    driver_->unload();
    driver_.reset();
    devices_.clear();
    ports_.clear();
}

} // namespace sim
