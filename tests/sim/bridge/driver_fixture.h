// A bridge model under the driver's own routines: a machine with one PCI
// function whose BAR 0 is the bridge and BAR 2 a board window, started by
// the driver. The routines run in the machine's kernel through Run.
#pragma once

#include "frame/Driver.h"
#include "core/PlxChip.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace bridge_test
{

// The serial EEPROM part the driver addresses: type 2 (8-bit word address)
// on the 9030 and 9054, type 0 (6-bit) on the 9050 and 9052.
inline ULONG PartType(sim::PlxChip chip)
{
    return chip == sim::PlxChip::Plx9030 || chip == sim::PlxChip::Plx9054 ? 2 : 0;
}

// The bridge's control register: 0x6C on the 9054, 0x50 on the others.
inline ULONG CntrlOffset(sim::PlxChip chip)
{
    return chip == sim::PlxChip::Plx9054 ? 0x6C : 0x50;
}

class DriverOnBridge
{
  public:
    explicit DriverOnBridge(sim::PlxBridgeConfig config) : chip_(config.chip)
    {
        bridge_ = std::make_shared<sim::PlxBridge>(config);
        auto fn = std::make_unique<sim::PciFunction>(config.pci.vendor_id, config.pci.device_id);
        fn->set_revision(config.pci.revision);
        fn->set_class_code(config.pci.class_code);
        if (config.pci.capability_pointer)
            fn->set_capability_pointer(config.pci.capability_pointer);
        fn->set_bar(0, sim::BarKind::Memory, config.pci.bar0_size, bridge_);
        fn->set_bar(2, sim::BarKind::Memory, 0x1000, std::make_shared<sim::boards::BoardWindow>(0x1000));
        bridge_->attach_function(fn.get());
        function_ = &machine_.plug(1, std::move(fn));
        host_ = std::make_unique<sim::DriverHost>(machine_);
        EXPECT_EQ(host_->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        EXPECT_EQ(host_->devices().at(0).start_status, STATUS_SUCCESS);
    }
    ~DriverOnBridge() { host_->unload(); }
    DriverOnBridge(const DriverOnBridge&) = delete;
    DriverOnBridge& operator=(const DriverOnBridge&) = delete;

    PDEVICE_EXTENSION pdx()
    {
        return static_cast<PDEVICE_EXTENSION>(host_->devices().at(0).pdo->AttachedDevice->DeviceExtension);
    }
    // f(pdx) inside the machine's kernel.
    template <class F> auto Run(F f)
    {
        kernel::Kernel::Scope scope(machine_.kernel());
        return f(pdx());
    }
    // A bridge register read and write as the driver makes them.
    ULONG Read(ULONG offset)
    {
        return Run([&](PDEVICE_EXTENSION p) { return PlxRegRead(&p->Kit, offset); });
    }
    void Write(ULONG offset, ULONG value)
    {
        Run(
            [&](PDEVICE_EXTENSION p)
            {
                PlxRegWrite(&p->Kit, offset, value);
                return 0;
            });
    }

    ULONG part_type() const { return PartType(chip_); }
    ULONG cntrl() const { return CntrlOffset(chip_); }
    sim::PlxBridge& bridge() { return *bridge_; }
    sim::MicrowireEeprom& eeprom() { return bridge_->eeprom(); }
    sim::PciFunction& function() { return *function_; }

  private:
    sim::PlxChip chip_;
    sim::Machine machine_;
    std::shared_ptr<sim::PlxBridge> bridge_;
    sim::PciFunction* function_ = nullptr;
    std::unique_ptr<sim::DriverHost> host_;
};

} // namespace bridge_test
