// Loads a driver into a machine the way Plug and Play would: DriverEntry,
// then AddDevice and START for every PCI function plugged into the bus, and
// DriverUnload at the end. Each function is
// presented to the kernel layer with its configuration space and the raw and
// translated resources its BARs and interrupt pin stand for. On unload each
// device still present gets REMOVE.
#pragma once

#include "kernel/io.h"
#include "sim/machine.h"

#include <memory>
#include <vector>

namespace sim
{

class DriverHost
{
  public:
    // Runs on the calling thread in the machine's kernel. The driver is not
    // loaded until load().
    explicit DriverHost(Machine& machine);
    ~DriverHost();
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    // DriverEntry, then AddDevice and START for every plugged function.
    // Returns the entry status; per-device results are in devices().
    NTSTATUS load(const char* name, PDRIVER_INITIALIZE entry);
    // REMOVE for every device still present, then DriverUnload.
    void unload();
    bool loaded() const { return driver_ != nullptr; }

    struct Device
    {
        PciFunction* function = nullptr;
        PDEVICE_OBJECT pdo = nullptr; // null when AddDevice failed
        NTSTATUS add_status = STATUS_UNSUCCESSFUL;
        NTSTATUS start_status = STATUS_UNSUCCESSFUL;
        bool removed = false;
    };
    const std::vector<Device>& devices() const { return devices_; }

    NTSTATUS stop(size_t index);
    NTSTATUS start(size_t index);
    // Surprise removal: the function vanishes from the bus, then the stack
    // gets SURPRISE_REMOVAL and REMOVE.
    NTSTATUS surprise_remove(size_t index);
    NTSTATUS remove(size_t index);

    kernel::LoadedDriver* driver() { return driver_.get(); }

    // The device IRQL the interrupt of system line i is given.
    static KIRQL line_irql(unsigned line) { return KIRQL(DEVICE_LEVEL_BASE + 2 + line); }

  private:
    class Port;
    Machine& machine_;
    std::unique_ptr<kernel::LoadedDriver> driver_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<Device> devices_;
};

} // namespace sim
