#include "sim/mt9075.h"

#include <stdexcept>
#include <string>

namespace sim::framer
{

Mt9075::Mt9075() : span_(*this, 0) {}

void Mt9075::address(uint8_t value)
{
    if (value == 0x20)
        next_ = Next::Page;
    else if ((value & 0xF0) == 0x30)
    {
        next_ = Next::Register;
        reg_ = value & 0x0F;
    }
    else
    {
        next_ = Next::None;
        ++bad_addresses_;
    }
}

void Mt9075::write_data(uint8_t value)
{
    if (next_ == Next::Page)
    {
        page_ = value;
        return;
    }
    if (next_ != Next::Register || page_ >= kPages)
        return;
    ++writes_[page_][reg_];
    const bool read_only =
        (page_ == 3 && (reg_ == 0 || reg_ == 15)) || (page_ == 4 && reg_ == 11) || page_ == 6;
    if (!read_only)
        regs_[page_][reg_] = value;
}

uint8_t Mt9075::read_data()
{
    if (next_ == Next::Page)
        return page_;
    if (next_ != Next::Register || page_ >= kPages)
        return 0xFF;
    return reg(page_, reg_);
}

uint8_t Mt9075::reg(unsigned page, unsigned r) const
{
    if (page >= kPages || r >= kRegisters)
        throw std::out_of_range("MT9075 page " + std::to_string(page) + " register " + std::to_string(r));
    if (readers_[page][r])
        return readers_[page][r]();
    const LineCondition& c = span_.line();
    if (page == 3 && r == 15)
        return id_;
    if (page == 3 && r == 0)
    {
        const bool aligned = c.signal && c.frame_aligned;
        return uint8_t((aligned ? 0 : 0x80) | (c.signal ? 0 : 0x40) | (c.ais ? 0x20 : 0) |
                       (aligned ? 0x02 : 0));
    }
    if (page == 4 && r == 11)
    {
        const bool multiframe = c.signal && c.frame_aligned && c.crc4_multiframe_aligned;
        return uint8_t((c.remote_alarm ? 0x80 : 0) | (multiframe ? 0 : 0x04));
    }
    if (page == 6 && r >= 1)
        return uint8_t(span_.rx_cas(r) << 4 | span_.rx_cas(r + 16));
    return regs_[page][r];
}

void Mt9075::set_reg(unsigned page, unsigned r, uint8_t value)
{
    (void)reg(page, r);
    regs_[page][r] = value;
}

void Mt9075::set_reader(unsigned page, unsigned r, std::function<uint8_t()> reader)
{
    (void)reg(page, r);
    readers_[page][r] = std::move(reader);
}

uint8_t Mt9075::tx_cas(unsigned, unsigned ts) const
{
    if (ts >= 1 && ts <= 15)
        return regs_[5][ts] >> 4;
    if (ts >= 17 && ts <= 31)
        return regs_[5][ts - 16] & 0x0F;
    return 0;
}

// One port of the board window: the address port (and the data port of the
// span whose data port lies there), or a data port.
class Mt9075Ports::Port : public boards::WindowDevice
{
  public:
    // span: the span whose data port this is, -1 for none.
    Port(Mt9075Ports& ports, bool address, int span) : ports_(ports), address_(address), span_(span) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        if (width != 1)
            return false;
        if (ports_.pending_)
            return span_ >= 0;
        return address_ && write;
    }
    uint32_t read(uint32_t, unsigned) override
    {
        ports_.pending_ = false;
        return ports_.framer(unsigned(span_)).read_data();
    }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (!ports_.pending_)
        {
            for (const auto& f : ports_.framers_)
                f->address(uint8_t(value));
            ports_.pending_ = true;
            return;
        }
        ports_.pending_ = false;
        ports_.framer(unsigned(span_)).write_data(uint8_t(value));
    }

  private:
    Mt9075Ports& ports_;
    bool address_;
    int span_;
};

Mt9075Ports::Mt9075Ports(uint32_t address_port, std::vector<uint32_t> data_ports,
                         std::vector<std::shared_ptr<Mt9075>> framers)
    : address_port_(address_port), data_ports_(std::move(data_ports)), framers_(std::move(framers))
{
    if (data_ports_.size() != framers_.size())
        throw std::invalid_argument("one data port per MT9075 framer");
}

void Mt9075Ports::map_into(boards::BoardWindow& window)
{
    int at_address = -1;
    for (unsigned j = 0; j < data_ports_.size(); ++j)
        if (data_ports_[j] == address_port_ && at_address < 0)
            at_address = int(j);
    window.map("MT9075 address port", address_port_, 1, std::make_shared<Port>(*this, true, at_address),
               boards::BoardWindow::Sharing::Shared);
    for (unsigned j = 0; j < data_ports_.size(); ++j)
        if (data_ports_[j] != address_port_)
            window.map("MT9075 data port " + std::to_string(j), data_ports_[j], 1,
                       std::make_shared<Port>(*this, false, int(j)), boards::BoardWindow::Sharing::Shared);
}

} // namespace sim::framer
