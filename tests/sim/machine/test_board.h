// A trivial board for the machine tests: one function with one 16-byte
// register BAR and INTA#.
//
//   0x00 control: bit 0 tick on (a request every 8 ms), bit 1 interrupt on
//   0x04 status: bit 0 request pending; a read returns it and clears it
//   0x08 request: writing 1 makes a request at once
//
// The function's interrupt output is high while a request is pending and the
// interrupt is on.
#pragma once

#include "sim/machine.h"

#include <memory>

namespace testboard
{

constexpr uint32_t kControl = 0x00;
constexpr uint32_t kStatus = 0x04;
constexpr uint32_t kRequest = 0x08;
constexpr uint32_t kTickOn = 0x1;
constexpr uint32_t kInterruptOn = 0x2;

class Registers : public sim::RegisterDevice
{
  public:
    Registers(sim::PciBus& bus, sim::InterruptLine& out) : bus_(bus), out_(out) {}

    uint32_t read(uint32_t offset, unsigned) override
    {
        switch (offset)
        {
        case kControl:
            return control_;
        case kStatus:
        {
            uint32_t v = pending_ ? 1 : 0;
            pending_ = false;
            update();
            return v;
        }
        default:
            return 0;
        }
    }

    void write(uint32_t offset, unsigned, uint32_t value) override
    {
        if (offset == kControl)
        {
            bool was_ticking = control_ & kTickOn;
            control_ = value & (kTickOn | kInterruptOn);
            if ((control_ & kTickOn) && !was_ticking)
                schedule_tick();
            update();
        }
        else if (offset == kRequest && (value & 1))
        {
            request();
        }
    }

    void request()
    {
        pending_ = true;
        ++requests;
        update();
    }

    unsigned requests = 0;

  private:
    void schedule_tick()
    {
        bus_.schedule_in(sim::Machine::kTickUs,
                         [this]
                         {
                             if (!(control_ & kTickOn))
                                 return;
                             request();
                             schedule_tick();
                         });
    }
    void update() { out_.set(this, pending_ && (control_ & kInterruptOn)); }

    sim::PciBus& bus_;
    sim::InterruptLine& out_;
    uint32_t control_ = 0;
    bool pending_ = false;
};

struct Board
{
    sim::PciFunction* fn = nullptr;
    std::shared_ptr<Registers> regs;
    uint64_t base = 0;

    Board(sim::Machine& m, unsigned slot)
    {
        auto f = std::make_unique<sim::PciFunction>(0x10B5, 0x9030);
        regs = std::make_shared<Registers>(m.bus(), f->intx());
        f->set_bar(0, sim::BarKind::Memory, 16, regs);
        f->set_interrupt_pin(1);
        fn = &m.plug(slot, std::move(f));
        base = fn->bar_address(0);
    }
};

} // namespace testboard
