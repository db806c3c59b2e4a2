#include "sim/ds21q50.h"

#include <stdexcept>
#include <string>

namespace sim::framer
{

namespace
{

constexpr unsigned kIdRegister = 15, kLive = 9, kLatched = 10, kCommand = 21;

} // namespace

Ds21q50::Chip::Chip(Ds21q50& owner, unsigned first_span)
{
    for (unsigned f = 0; f < kFramers; ++f)
        spans.emplace_back(owner, first_span + f);
}

// The address port, or the data port of one chip.
class Ds21q50::Port : public boards::WindowDevice
{
  public:
    Port(Ds21q50& chips, int chip) : chips_(chips), chip_(chip) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return width == 1 && (chip_ >= 0 || write);
    }
    uint32_t read(uint32_t, unsigned) override
    {
        if (chip_ == 0 && chips_.read_hook_)
            chips_.read_hook_();
        return chips_.read_data(unsigned(chip_));
    }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (chip_ < 0)
            chips_.write_address(uint8_t(value));
        else
            chips_.write_data(unsigned(chip_), uint8_t(value));
    }

  private:
    Ds21q50& chips_;
    int chip_;
};

Ds21q50::Ds21q50(unsigned chips, std::function<uint32_t()> bus_descriptor)
    : bus_descriptor_(std::move(bus_descriptor))
{
    if (chips == 0 || chips > 4)
        throw std::invalid_argument("a 16E1 board carries 1 to 4 DS21Q50 chips");
    chips_.reserve(chips);
    for (unsigned c = 0; c < chips; ++c)
        chips_.emplace_back(*this, c * kFramers);
}

void Ds21q50::map_into(boards::BoardWindow& window)
{
    window.map("DS21Q50 address port", kAddressPort, 1, std::make_shared<Port>(*this, -1));
    for (unsigned c = 0; c < chips_.size(); ++c)
        window.map("DS21Q50 data port " + std::to_string(c), kDataPort0 + 2 * c, 1,
                   std::make_shared<Port>(*this, int(c)), boards::BoardWindow::Sharing::Shared);
}

bool Ds21q50::bus_set() const
{
    return !bus_descriptor_ || bus_descriptor_() == kBusDescriptor;
}

void Ds21q50::write_address(uint8_t value)
{
    if (!bus_set())
    {
        ++misaddressed_;
        return;
    }
    address_ = value;
}

uint8_t Ds21q50::standing(const LineCondition& c)
{
    const bool multiframe = c.signal && c.frame_aligned && c.crc4_multiframe_aligned;
    return uint8_t((multiframe ? 0 : 0x01) | (c.remote_alarm ? 0x02 : 0) | (c.signal ? 0 : 0x04));
}

void Ds21q50::line_changed(unsigned span)
{
    Chip& chip = chips_.at(span / kFramers);
    chip.latched[span % kFramers] |= standing(chip.spans[span % kFramers].line());
}

void Ds21q50::write_data(unsigned c, uint8_t value)
{
    if (!bus_set())
    {
        ++misaddressed_;
        return;
    }
    set_reg(c, address_ >> 6, address_ & 63, value);
    ++chips_[c].writes[address_ >> 6][address_ & 63];
}

uint8_t Ds21q50::read_data(unsigned c)
{
    if (!bus_set())
        return 0xFF;
    return reg(c, address_ >> 6, address_ & 63);
}

uint8_t Ds21q50::reg(unsigned c, unsigned f, unsigned r) const
{
    const Chip& chip = chips_.at(c);
    if (f >= kFramers || r >= kRegisters)
        throw std::out_of_range("DS21Q50 framer " + std::to_string(f) + " register " + std::to_string(r));
    if (auto it = chip.stuck.find(f << 6 | r); it != chip.stuck.end())
        return it->second;
    const LineCondition& line = chip.spans[f].line();
    switch (r)
    {
    case kIdRegister:
        return chip.id;
    case kLive:
    {
        const bool aligned = line.signal && line.frame_aligned;
        return uint8_t((line.signal ? 0 : 0x01) | (aligned ? 0 : 0x02) | (line.ais ? 0x04 : 0));
    }
    case kLatched:
        return chip.latched[f];
    case kCommand:
        return 0;
    default:
        return chip.regs[f][r];
    }
}

void Ds21q50::set_reg(unsigned c, unsigned f, unsigned r, uint8_t value)
{
    Chip& chip = chips_.at(c);
    if (f >= kFramers || r >= kRegisters)
        throw std::out_of_range("DS21Q50 framer " + std::to_string(f) + " register " + std::to_string(r));
    if (r == kLatched)
    {
        chip.latched[f] &= uint8_t(~value);
        chip.latched[f] |= standing(chip.spans[f].line());
        return;
    }
    if (r != kIdRegister && r != kLive)
        chip.regs[f][r] = value;
}

void Ds21q50::set_stuck(unsigned c, unsigned f, unsigned r, uint8_t value)
{
    chips_.at(c).stuck[f << 6 | r] = value;
}

uint64_t Ds21q50::writes(unsigned c, unsigned f, unsigned r) const
{
    return chips_.at(c).writes.at(f).at(r);
}

} // namespace sim::framer
