#include "sim/xrt86vl30.h"

#include <stdexcept>
#include <string>

namespace sim::framer
{

namespace
{

constexpr uint32_t kStatus = 0xB02, kTxCas = 0x340, kRxCas = 0x500, kChanges = 0x10D;

} // namespace

// The address register, a chip's write or read data byte, or the end register.
class Xrt86vl30::Port : public boards::WindowDevice
{
  public:
    enum class Role
    {
        Address,
        Write,
        Read,
        End,
    };
    Port(Xrt86vl30& chips, Role role, unsigned chip) : chips_(chips), role_(role), chip_(chip) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        switch (role_)
        {
        case Role::Address:
        case Role::End:
            return write && width == 2;
        case Role::Write:
            return write && width == 1;
        case Role::Read:
            return !write && width == 1;
        }
        return false;
    }
    uint32_t read(uint32_t, unsigned) override { return chips_.read(chip_, chips_.address_); }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (role_ == Role::Address)
            chips_.address_ = uint16_t(value);
        else if (role_ == Role::End)
        {
            ++chips_.end_writes_;
            chips_.end_value_ = uint16_t(value);
        }
        else
            chips_.write(chip_, chips_.address_, uint8_t(value));
    }

  private:
    Xrt86vl30& chips_;
    Role role_;
    unsigned chip_;
};

Xrt86vl30::Xrt86vl30()
{
    chips_.reserve(kChips);
    for (unsigned n = 0; n < kChips; ++n)
        chips_.emplace_back(*this, n);
}

void Xrt86vl30::map_into(boards::BoardWindow& window)
{
    window.map("XRT86VL30 address", kAddress, 2, std::make_shared<Port>(*this, Port::Role::Address, 0));
    for (unsigned n = 0; n < kChips; ++n)
    {
        window.map("XRT86VL30 write data " + std::to_string(n), kWriteData[n], 1,
                   std::make_shared<Port>(*this, Port::Role::Write, n));
        window.map("XRT86VL30 read data " + std::to_string(n), kReadData[n], 1,
                   std::make_shared<Port>(*this, Port::Role::Read, n));
    }
    window.map("XRT86VL30 end of set-up", kEnd, 2, std::make_shared<Port>(*this, Port::Role::End, 0));
}

uint8_t Xrt86vl30::reg(unsigned n, uint32_t address) const
{
    const Chip& c = chips_.at(n);
    if (address >= kRegisters)
        throw std::out_of_range("XRT86VL30 address " + std::to_string(address));
    const LineCondition& line = c.port.line();
    if (address == kStatus)
        return line.signal && line.frame_aligned ? 0x80 : 0;
    if (address >= kRxCas && address < kRxCas + kTimeslots)
        return c.port.rx_cas(address - kRxCas);
    if (address >= kChanges && address < kChanges + 4)
        return c.changes[address - kChanges];
    return c.regs[address];
}

uint8_t Xrt86vl30::read(unsigned n, uint32_t address)
{
    if (address >= kRegisters)
    {
        ++bad_addresses_;
        return 0xFF;
    }
    const uint8_t v = reg(n, address);
    if (address >= kChanges && address < kChanges + 4)
        chips_[n].changes[address - kChanges] = 0;
    return v;
}

void Xrt86vl30::write(unsigned n, uint32_t address, uint8_t value)
{
    if (address >= kRegisters)
    {
        ++bad_addresses_;
        return;
    }
    chips_.at(n).log.emplace_back(uint16_t(address), value);
    set_reg(n, address, value);
}

void Xrt86vl30::set_reg(unsigned n, uint32_t address, uint8_t value)
{
    if (address >= kRegisters)
        throw std::out_of_range("XRT86VL30 address " + std::to_string(address));
    chips_.at(n).regs[address] = value;
}

void Xrt86vl30::clear_write_log()
{
    for (auto& c : chips_)
        c.log.clear();
}

uint8_t Xrt86vl30::tx_cas(unsigned span, unsigned ts) const
{
    return chips_.at(span).regs[kTxCas + ts] >> 4;
}

void Xrt86vl30::rx_cas_changed(unsigned span, unsigned ts)
{
    chips_.at(span).changes[ts / 8] |= uint8_t(0x80u >> (ts % 8));
}

} // namespace sim::framer
