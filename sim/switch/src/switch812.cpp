#include "sim/switch812.h"

namespace sim::switches
{

namespace
{

constexpr uint16_t kToBus = 0x2000;
constexpr uint16_t kFromBus = 0x3000;
constexpr uint8_t kEnable = 0x80;
constexpr unsigned kClockStatus = 15;
constexpr unsigned kOwnClock = 4;

// The bits of each control register the chip holds; the others read as 1.
constexpr uint8_t kHeld[Switch812::kControlRegisters] = {0xFF, 0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F};
// The bits of a connection word the chip holds.
constexpr uint8_t kWordHeld[3] = {0x7F, 0x9F, 0x07};

} // namespace

class Switch812::Register : public boards::WindowDevice
{
  public:
    Register(Switch812& chip, bool data) : chip_(chip), data_(data) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return width == 1 && (data_ || write);
    }
    uint32_t read(uint32_t, unsigned) override { return chip_.read_data(); }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (data_)
            chip_.write_data(uint8_t(value));
        else
            chip_.index_ = uint8_t(value);
    }

  private:
    Switch812& chip_;
    bool data_;
};

Switch812::Switch812(Layout layout)
    : layout_(layout), to_bus_(kTimeslots, Word{}), from_bus_(kTimeslots, Word{})
{
}

void Switch812::map_into(boards::BoardWindow& window)
{
    if (layout_.index < window.size())
        window.map("812 index", layout_.index, 1, std::make_shared<Register>(*this, false),
                   boards::BoardWindow::Sharing::Shared);
    if (layout_.data < window.size())
        window.map("812 data", layout_.data, 1, std::make_shared<Register>(*this, true),
                   boards::BoardWindow::Sharing::Shared);
}

uint8_t Switch812::read_data()
{
    switch (index_)
    {
    case 0:
        if (never_ready_)
            return 1;
        if (busy_left_ > 0)
        {
            --busy_left_;
            return 1;
        }
        return 0;
    case 4:
    case 5:
    case 6:
        return busy() ? 0xFF : out_[index_ - 4];
    default:
        return 0xFF;
    }
}

void Switch812::write_data(uint8_t value)
{
    if (index_ > 6 || index_ == 3)
        return;
    // A soft reset and its release are taken at any time; everything else
    // waits for the chip.
    const bool reset_command = index_ == 0 && (value == 0x80 || value == 0);
    if (busy() && !reset_command)
    {
        ++dropped_writes_;
        return;
    }
    switch (index_)
    {
    case 0:
        command(value);
        break;
    case 1:
        ar_ = uint16_t((ar_ & 0xFF00) | value);
        break;
    case 2:
        ar_ = uint16_t((ar_ & 0x00FF) | (value << 8));
        break;
    default:
        dr_[index_ - 4] = value;
        break;
    }
}

void Switch812::command(uint8_t value)
{
    if (value == 0x80)
    {
        in_reset_ = true;
        ++soft_resets_;
        control_.fill(0);
        std::fill(to_bus_.begin(), to_bus_.end(), Word{});
        std::fill(from_bus_.begin(), from_bus_.end(), Word{});
        changed();
        clock_reads_ = 0;
        busy_left_ = 0;
        return;
    }
    if (value == 0)
    {
        in_reset_ = false;
        return;
    }
    if (value != 4 && value != 2)
        return;
    if (in_reset_)
    {
        ++dropped_writes_;
        return;
    }
    if (value == 4)
        commit();
    else
        load();
    busy_left_ = busy_reads_;
}

void Switch812::commit()
{
    ++commits_;
    if (ar_ < kControlRegisters)
    {
        control_[ar_] = dr_[0];
        if (ar_ == kClockStatus)
            clock_reads_ = 0;
        return;
    }
    std::vector<Word>* memory = ar_ >= kToBus && ar_ < kToBus + kTimeslots       ? &to_bus_
                                : ar_ >= kFromBus && ar_ < kFromBus + kTimeslots ? &from_bus_
                                                                                 : nullptr;
    if (memory == nullptr)
    {
        ++unknown_commands_;
        return;
    }
    Word& w = (*memory)[ar_ & 0x0FFF];
    for (unsigned i = 0; i < 3; ++i)
        w[i] = uint8_t(dr_[i] & kWordHeld[i]);
    changed();
}

void Switch812::load()
{
    if (ar_ < kControlRegisters)
    {
        uint8_t v = uint8_t(control_[ar_] | ~kHeld[ar_]);
        if (ar_ == kClockStatus)
        {
            ++clock_reads_;
            const bool locked = !never_locks_ && control_[kOwnClock] == 0x03 && clock_reads_ > lock_reads_;
            v = locked ? 0x33 : 0x00;
        }
        out_ = {v, 0xFF, 0xFF};
        return;
    }
    const std::vector<Word>* memory = ar_ >= kToBus && ar_ < kToBus + kTimeslots       ? &to_bus_
                                      : ar_ >= kFromBus && ar_ < kFromBus + kTimeslots ? &from_bus_
                                                                                       : nullptr;
    if (memory == nullptr)
    {
        ++unknown_commands_;
        out_ = {0xFF, 0xFF, 0xFF};
        return;
    }
    const Word& w = (*memory)[ar_ & 0x0FFF];
    for (unsigned i = 0; i < 3; ++i)
        out_[i] = uint8_t((w[i] | ~kWordHeld[i]) ^ word_fault_[i]);
}

std::optional<Endpoint> Switch812::source(const Word& w, Side side)
{
    if ((w[1] & kEnable) == 0)
        return std::nullopt;
    return Endpoint{side, uint32_t(w[1] & 0x1F) * 128 + (w[0] & 0x7F)};
}

std::optional<Endpoint> Switch812::source_of(Endpoint output) const
{
    if (output.port >= kTimeslots)
        return std::nullopt;
    // A CT-bus output carries a local timeslot, a local output a bus one.
    if (output.side == Side::Bus)
        return source(to_bus_[output.port], Side::Local);
    return source(from_bus_[output.port], Side::Bus);
}

std::vector<Connection> Switch812::connections() const
{
    std::vector<Connection> out;
    for (Side side : {Side::Local, Side::Bus})
        for (uint32_t ts = 0; ts < kTimeslots; ++ts)
            if (auto s = source_of(Endpoint{side, ts}))
                out.push_back(Connection{Endpoint{side, ts}, *s});
    return out;
}

} // namespace sim::switches
