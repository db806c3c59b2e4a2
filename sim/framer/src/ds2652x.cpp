#include "sim/ds2652x.h"

#include <stdexcept>
#include <string>

namespace sim::framer
{

namespace
{

constexpr uint32_t kIdRegister = 0xF8;

} // namespace

// The address register, or one chip's data byte.
class Ds2652x::Port : public boards::WindowDevice
{
  public:
    Port(Ds2652x& chips, int chip) : chips_(chips), chip_(chip) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return chip_ < 0 ? write && width == 2 : width == 1;
    }
    uint32_t read(uint32_t, unsigned) override
    {
        if (chips_.address_ >= kRegisters)
        {
            ++chips_.bad_addresses_;
            return 0xFF;
        }
        return chips_.reg(unsigned(chip_), chips_.address_);
    }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (chip_ < 0)
        {
            chips_.address_ = uint16_t(value);
            return;
        }
        if (chips_.address_ >= kRegisters)
        {
            ++chips_.bad_addresses_;
            return;
        }
        chips_.log_[unsigned(chip_)].emplace_back(chips_.address_, uint8_t(value));
        chips_.set_reg(unsigned(chip_), chips_.address_, uint8_t(value));
    }

  private:
    Ds2652x& chips_;
    int chip_;
};

Ds2652x::Ds2652x()
{
    for (auto& r : regs_)
        r.assign(kRegisters, 0);
    spans_.reserve(kChips * kSpans);
    for (unsigned s = 0; s < kChips * kSpans; ++s)
        spans_.emplace_back(*this, s);
}

void Ds2652x::map_into(boards::BoardWindow& window)
{
    window.map("DS2652X address", kAddressPort, 2, std::make_shared<Port>(*this, -1));
    for (unsigned c = 0; c < kChips; ++c)
        window.map("DS2652X data " + std::to_string(c), kDataPort[c], 1,
                   std::make_shared<Port>(*this, int(c)));
}

uint8_t Ds2652x::reg(unsigned chip, uint32_t address) const
{
    if (chip >= kChips || address >= kRegisters)
        throw std::out_of_range("DS2652X chip " + std::to_string(chip) + " address " +
                                std::to_string(address));
    if (auto it = stuck_[chip].find(address); it != stuck_[chip].end())
        return it->second;
    if (address == kIdRegister)
        return id_[chip];
    return regs_[chip][address];
}

void Ds2652x::set_reg(unsigned chip, uint32_t address, uint8_t value)
{
    if (chip >= kChips || address >= kRegisters)
        throw std::out_of_range("DS2652X chip " + std::to_string(chip) + " address " +
                                std::to_string(address));
    regs_[chip][address] = value;
}

void Ds2652x::clear_write_log()
{
    for (auto& l : log_)
        l.clear();
}

} // namespace sim::framer
