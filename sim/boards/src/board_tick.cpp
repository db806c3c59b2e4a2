#include "sim/board_tick.h"

#include <stdexcept>
#include <string>

namespace sim::boards
{

// One of the tick's byte registers as the window sees it.
class BoardTick::Register : public WindowDevice
{
  public:
    Register(BoardTick& tick, bool enable) : tick_(tick), enable_(enable) {}
    bool decodes(uint32_t, unsigned, bool write) const override { return enable_ || !write; }
    uint32_t read(uint32_t, unsigned) override
    {
        if (enable_)
            return tick_.enable_;
        tick_.acknowledge();
        return 0;
    }
    void write(uint32_t, unsigned, uint32_t value) override { tick_.write_enable(uint8_t(value)); }
    uint8_t peek(uint32_t offset) const override
    {
        return enable_ ? tick_.enable_ : WindowDevice::peek(offset);
    }
    void poke(uint32_t offset, uint8_t value) override
    {
        if (!enable_)
            WindowDevice::poke(offset, value);
        tick_.enable_ = value;
    }

  private:
    BoardTick& tick_;
    bool enable_;
};

BoardTick::BoardTick(PciBus& bus, PlxBridge& bridge, BoardWindow& window, TickRegisters regs)
    : bus_(bus), bridge_(bridge), window_(window), regs_(regs)
{
    // Checked before the tick maps anything.
    for (int32_t reg : {regs_.acknowledge, regs_.enable})
        if (reg != TickRegisters::kNone && (reg < 0 || uint32_t(reg) >= window_.size()))
            throw std::invalid_argument("the tick register at " + std::to_string(reg) + " lies outside the " +
                                        std::to_string(window_.size()) + "-byte board window");
    try
    {
        if (regs_.acknowledge != TickRegisters::kNone)
        {
            acknowledge_reg_ = std::make_shared<Register>(*this, false);
            window_.map("tick acknowledge", uint32_t(regs_.acknowledge), 1, acknowledge_reg_);
        }
        if (regs_.enable != TickRegisters::kNone)
        {
            enable_reg_ = std::make_shared<Register>(*this, true);
            window_.map("tick enable", uint32_t(regs_.enable), 1, enable_reg_, BoardWindow::Sharing::Shared);
        }
    }
    catch (...)
    {
        unmap();
        throw;
    }
    next_grid_us_ = bus_.clock().now_us() + kPeriodUs;
    arm();
}

BoardTick::~BoardTick()
{
    unmap();
    cancel();
}

void BoardTick::unmap()
{
    for (const auto& reg : {acknowledge_reg_, enable_reg_})
        if (reg)
            window_.unmap(*reg);
}

bool BoardTick::enabled() const
{
    return regs_.enable == TickRegisters::kNone || enable_ != 0;
}

void BoardTick::set_running(bool running)
{
    running_ = running;
    if (running)
        arm();
    else
        cancel();
}

void BoardTick::acknowledge()
{
    ++acknowledges_;
    drop();
    arm();
}

void BoardTick::write_enable(uint8_t value)
{
    enable_ = value;
    if (enabled())
        arm();
    else
    {
        cancel();
        drop();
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
    event_ = bus_.schedule_at(
        next_grid_us_,
        [](void* context)
        {
            auto* tick = static_cast<BoardTick*>(context);
            tick->event_ = 0;
            tick->fire();
        },
        this);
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
