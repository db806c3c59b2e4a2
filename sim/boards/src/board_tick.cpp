#include "sim/board_tick.h"

#include "sim/boards.h"

#include <stdexcept>
#include <string>

namespace sim::boards {

TickRegisters board_tick_registers(uint16_t code, PlxChip chip, bool dma)
{
    TickRegisters r;
    if (chip == PlxChip::Plx9054)
    {
        r.enable = code == 325 ? 0x08 : 0x28;
        return r;
    }
    switch (code)
    {
    case 320:
    case 368:
        r.acknowledge = 0x11;
        break;
    case 278:
    case 279:
        r.acknowledge = 0x02;
        break;
    default:
        r.acknowledge = 0x20;
        break;
    }
    if (dma)
        r.enable = 0x40;
    return r;
}

BoardTick::BoardTick(PciBus& bus, PlxBridge& bridge, BoardWindow& window, TickRegisters regs)
    : bus_(bus), bridge_(bridge), window_(window), regs_(regs)
{
    // Checked before the tick hooks itself anywhere.
    for (int32_t reg : {regs_.acknowledge, regs_.enable})
        if (reg != TickRegisters::kNone && (reg < 0 || uint32_t(reg) >= window_.size()))
            throw std::invalid_argument("the tick register at " + std::to_string(reg) + " lies outside the " +
                                        std::to_string(window_.size()) + "-byte board window");
    next_grid_us_ = bus_.clock().now_us() + kPeriodUs;
    window_.set_access_hook(
        [this](uint32_t offset, unsigned width, bool write, uint32_t value) { on_access(offset, width, write, value); });
    arm();
}

BoardTick::~BoardTick()
{
    window_.set_access_hook(nullptr);
    cancel();
}

bool BoardTick::enabled() const
{
    return regs_.enable == TickRegisters::kNone || window_.byte(uint32_t(regs_.enable)) != 0;
}

void BoardTick::set_running(bool running)
{
    running_ = running;
    if (running)
        arm();
    else
        cancel();
}

void BoardTick::on_access(uint32_t offset, unsigned width, bool write, uint32_t value)
{
    (void)value;
    auto covers = [&](int32_t reg) { return reg >= 0 && uint32_t(reg) >= offset && uint32_t(reg) < offset + width; };
    if (!write && covers(regs_.acknowledge))
    {
        ++acknowledges_;
        drop();
        arm();
    }
    if (write && covers(regs_.enable))
    {
        if (enabled())
            arm();
        else
        {
            cancel();
            drop();
        }
    }
}

void BoardTick::arm()
{
    if (!running_ || !enabled() || request_ || event_)
        return;
    const uint64_t now = bus_.clock().now_us();
    while (next_grid_us_ <= now)
    {
        ++missed_;
        next_grid_us_ += kPeriodUs;
    }
    event_ = bus_.schedule_at(next_grid_us_, [this] {
        event_ = 0;
        fire();
    });
}

void BoardTick::fire()
{
    next_grid_us_ += kPeriodUs;
    if (!running_ || !enabled())
    {
        ++missed_;
        return;
    }
    ++requests_;
    request_ = true;
    bridge_.set_local_interrupt(1, true);
}

void BoardTick::drop()
{
    if (!request_)
        return;
    request_ = false;
    bridge_.set_local_interrupt(1, false);
}

void BoardTick::cancel()
{
    if (event_)
    {
        bus_.clock().cancel(event_);
        event_ = 0;
    }
}

} // namespace sim::boards
