#include "sim/idt82p2288.h"

#include <stdexcept>
#include <string>

namespace sim::framer
{

namespace
{

constexpr uint32_t kIdReg = 0x00, kReset = 0x04;
constexpr uint32_t kLineStatus = 0x4F, kFrameStatus = 0xB9, kStatus36 = 0x36, kStatus5F = 0x5F;
constexpr uint32_t kLoopback = 0x2B;
constexpr uint32_t kTxBusy = 0xC8, kTxSelect = 0xC9, kTxData = 0xCA;
constexpr uint32_t kRxBusy = 0xD3, kRxSelect = 0xD4, kRxData = 0xD5;
constexpr uint32_t kChanges = 0xD6;

} // namespace

Idt82p2288::Idt82p2288()
{
    spans_.reserve(kSpans);
    for (unsigned s = 0; s < kSpans; ++s)
        spans_.emplace_back(*this, s);
}

int Idt82p2288::channel_of(unsigned ts) const
{
    if (t1_)
        return ts >= 1 && ts <= 24 ? int(ts) - 1 : -1;
    if (ts >= 1 && ts <= 15)
        return int(ts) - 1;
    if (ts >= 17 && ts <= 31)
        return int(ts) - 2;
    return -1;
}

void Idt82p2288::rx_cas_changed(unsigned span, unsigned ts)
{
    const int c = channel_of(ts);
    if (c >= 0)
        spans_.at(span).changes[unsigned(c) / 8] |= uint8_t(1u << (unsigned(c) % 8));
}

uint32_t Idt82p2288::cas_changes(unsigned s) const
{
    const auto& c = spans_.at(s).changes;
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

Loopback Idt82p2288::loopback(unsigned span) const
{
    return (regs_[span * 256 + kLoopback] & 0x04) ? Loopback::Line : Loopback::None;
}

uint8_t Idt82p2288::reg(uint32_t address) const
{
    if (address >= kRegisters)
        throw std::out_of_range("IDT82P2288 address " + std::to_string(address));
    if (auto it = stuck_.find(address); it != stuck_.end())
        return it->second;
    const Span& s = spans_[address / 256];
    const uint32_t r = address % 256;
    const LineCondition& c = s.port.line();
    if (address == kIdReg)
        return id_;
    if (address == kReset)
        return 0;
    switch (r)
    {
    case kLineStatus:
        return uint8_t((c.signal ? 0 : 0x01) | (c.remote_alarm ? 0x04 : 0) | (c.ais ? 0x08 : 0));
    case kFrameStatus:
    {
        const bool aligned = c.signal && c.frame_aligned;
        const bool multiframe = aligned && c.crc4_multiframe_aligned;
        return uint8_t((aligned ? 0 : 0x01) | (multiframe || t1_ ? 0 : 0x08));
    }
    case kStatus36:
    case kStatus5F:
        return 0;
    case kTxBusy:
        return s.tx_busy ? 1 : 0;
    case kRxBusy:
        return s.rx_busy ? 1 : 0;
    case kRxData:
        return s.port.rx_cas(s.rx_ts);
    case kChanges:
    case kChanges + 1:
    case kChanges + 2:
    case kChanges + 3:
        return s.changes[r - kChanges];
    default:
        return regs_[address];
    }
}

uint8_t Idt82p2288::read(uint32_t address)
{
    if (address >= kRegisters)
    {
        ++bad_addresses_;
        return 0xFF;
    }
    const uint8_t v = reg(address);
    Span& s = spans_[address / 256];
    if (address % 256 == kTxBusy && s.tx_busy)
        --s.tx_busy;
    if (address % 256 == kRxBusy && s.rx_busy)
        --s.rx_busy;
    return v;
}

void Idt82p2288::write(uint32_t address, uint8_t value)
{
    if (address >= kRegisters)
    {
        ++bad_addresses_;
        return;
    }
    log_.emplace_back(uint16_t(address), value);
    Span& s = spans_[address / 256];
    const uint32_t r = address % 256;
    switch (r)
    {
    case kTxSelect:
        s.tx_ts = uint8_t((value - 0x40) & 31);
        s.tx_busy = tx_busy_reads_[s.tx_ts];
        break;
    case kTxData:
        s.tx_cas[s.tx_ts] = value & 0x0F;
        break;
    case kRxSelect:
        s.rx_ts = uint8_t((value - 0x80) & 31);
        s.rx_busy = rx_busy_reads_[s.rx_ts];
        break;
    case kChanges:
    case kChanges + 1:
    case kChanges + 2:
    case kChanges + 3:
        s.changes[r - kChanges] &= uint8_t(~value);
        return;
    default:
        break;
    }
    set_reg(address, value);
}

void Idt82p2288::set_reg(uint32_t address, uint8_t value)
{
    if (address >= kRegisters)
        throw std::out_of_range("IDT82P2288 address " + std::to_string(address));
    regs_[address] = value;
}

std::vector<uint8_t> Idt82p2288::writes_to(uint32_t address) const
{
    std::vector<uint8_t> out;
    for (const auto& [a, v] : log_)
        if (a == address)
            out.push_back(v);
    return out;
}

// The address register, or a chip's data byte.
class IdtWindowPorts::Port : public boards::WindowDevice
{
  public:
    Port(IdtWindowPorts& ports, int chip) : ports_(ports), chip_(chip) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return chip_ < 0 ? write && width == 2 : width == 1;
    }
    uint32_t read(uint32_t, unsigned) override
    {
        return ports_.chips_.at(unsigned(chip_))->read(ports_.address_);
    }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (chip_ < 0)
            ports_.address_ = uint16_t(value);
        else
            ports_.chips_.at(unsigned(chip_))->write(ports_.address_, uint8_t(value));
    }

  private:
    IdtWindowPorts& ports_;
    int chip_;
};

IdtWindowPorts::IdtWindowPorts(std::vector<std::shared_ptr<Idt82p2288>> chips) : chips_(std::move(chips))
{
    if (chips_.empty() || chips_.size() > 2)
        throw std::invalid_argument("the window wiring reaches one or two IDT82P2288 chips");
}

void IdtWindowPorts::map_into(boards::BoardWindow& window)
{
    window.map("IDT82P2288 address", kAddress, 2, std::make_shared<Port>(*this, -1));
    window.map("IDT82P2288 data 0", kData0, 1, std::make_shared<Port>(*this, 0));
    if (chips_.size() > 1)
        window.map("IDT82P2288 data 1", kData1, 1, std::make_shared<Port>(*this, 1));
}

} // namespace sim::framer
