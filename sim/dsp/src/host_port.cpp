#include "sim/host_port.h"

namespace sim::dsp
{

class HostPort::Register : public boards::WindowDevice
{
  public:
    Register(HostPort& port, Reg reg) : port_(port), reg_(reg) {}

    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        if (offset != 0)
            return false;
        switch (reg_)
        {
        case Reg::Select:
            return width == 1 && write;
        case Reg::DataInc:
            return width == 2 || width == 4;
        default:
            return width == 2;
        }
    }
    uint32_t read(uint32_t, unsigned width) override { return port_.read(reg_, width); }
    void write(uint32_t, unsigned width, uint32_t value) override { port_.write(reg_, width, value); }

  private:
    HostPort& port_;
    Reg reg_;
};

HostPort::HostPort(HostPortLayout layout, Slots dsps) : layout_(layout), dsps_(std::move(dsps)) {}

void HostPort::map_into(boards::BoardWindow& window)
{
    struct Entry
    {
        const char* name;
        uint32_t offset;
        uint32_t size;
        Reg reg;
        boards::BoardWindow::Sharing sharing;
    };
    using S = boards::BoardWindow::Sharing;
    const Entry entries[] = {
        {"host port select", layout_.select, 1, Reg::Select, S::Exclusive},
        {"host port control", layout_.control, 2, Reg::Control, S::Shared},
        {"host port address", layout_.address, 2, Reg::Address, S::Exclusive},
        {"host port data", layout_.data, 2, Reg::Data, S::Exclusive},
        {"host port data with increment", layout_.data_inc, 4, Reg::DataInc, S::Exclusive},
    };
    for (const Entry& e : entries)
        if (e.offset + e.size <= window.size())
            window.map(e.name, e.offset, e.size, std::make_shared<Register>(*this, e.reg), e.sharing);
}

int HostPort::slot_of(uint8_t select)
{
    if (select <= 4)
        return select;
    if (select >= 8 && select <= 12)
        return select - 3;
    return -1;
}

Dsp* HostPort::answering(unsigned* slot) const
{
    const int s = slot_of(select_);
    if (s < 0)
        return nullptr;
    Dsp* d = dsps_[unsigned(s)].get();
    if (!d || !d->present())
        return nullptr;
    *slot = unsigned(s);
    return d;
}

uint32_t HostPort::read(Reg reg, unsigned width)
{
    unsigned slot = 0;
    Dsp* d = answering(&slot);
    if (!d)
        return width == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    uint16_t& addr = address_[slot];
    switch (reg)
    {
    case Reg::Control:
        return control_[slot];
    case Reg::Address:
        return addr;
    case Reg::Data:
        return d->load(addr);
    case Reg::DataInc:
    {
        const uint32_t low = d->load(addr++);
        if (width == 2)
            return low;
        const uint32_t high = d->load(addr++);
        return high << 16 | low;
    }
    case Reg::Select:
        break;
    }
    return 0xFFFF;
}

void HostPort::write(Reg reg, unsigned width, uint32_t value)
{
    if (reg == Reg::Select)
    {
        select_ = uint8_t(value);
        return;
    }
    unsigned slot = 0;
    Dsp* d = answering(&slot);
    if (!d)
        return;
    uint16_t& addr = address_[slot];
    switch (reg)
    {
    case Reg::Control:
        control_[slot] = uint16_t(value);
        break;
    case Reg::Address:
        addr = uint16_t(value);
        break;
    case Reg::Data:
        d->store(addr, uint16_t(value));
        break;
    case Reg::DataInc:
        d->store(++addr, uint16_t(value));
        if (width == 4)
            d->store(++addr, uint16_t(value >> 16));
        break;
    case Reg::Select:
        break;
    }
}

} // namespace sim::dsp
