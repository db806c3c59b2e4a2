#include "sim/cpld.h"

#include <string>

namespace sim::cpld
{

std::array<int32_t, 256> Latches::filled()
{
    std::array<int32_t, 256> a{};
    a.fill(-1);
    return a;
}

void Latches::write(uint8_t select, uint16_t, uint16_t data)
{
    last_[select] = data;
    ++writes_[select];
}

uint8_t Latches::read(uint8_t select, uint16_t)
{
    return last_[select] < 0 ? 0 : uint8_t(last_[select]);
}

// The four registers of one port.
class Cpld::Registers : public boards::WindowDevice
{
  public:
    Registers(Cpld& cpld, unsigned port) : cpld_(cpld), port_(port) {}
    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        if (offset < 6)
            return write && width == 1 && offset % 2 == 0;
        if (write)
            return width == 2;
        return Port(port_) != Port::WritePort && (width == 1 || width == 2);
    }
    uint32_t read(uint32_t, unsigned width) override { return cpld_.read_data(port_, width); }
    void write(uint32_t offset, unsigned, uint32_t value) override
    {
        if (offset < 6)
            cpld_.write_latch(port_, offset / 2, uint8_t(value));
        else
            cpld_.write_data(port_, uint16_t(value));
    }

  private:
    Cpld& cpld_;
    unsigned port_;
};

// One register of a port, at its offset from the port base.
class Cpld::Register : public boards::WindowDevice
{
  public:
    Register(std::shared_ptr<Registers> regs, uint32_t at) : regs_(std::move(regs)), at_(at) {}
    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        return regs_->decodes(at_ + offset, width, write);
    }
    uint32_t read(uint32_t offset, unsigned width) override { return regs_->read(at_ + offset, width); }
    void write(uint32_t offset, unsigned width, uint32_t value) override
    {
        regs_->write(at_ + offset, width, value);
    }

  private:
    std::shared_ptr<Registers> regs_;
    uint32_t at_;
};

Cpld::Cpld(std::vector<Port> ports)
{
    for (Port p : ports)
        ports_[unsigned(p)].fitted = true;
}

void Cpld::map_into(boards::BoardWindow& window)
{
    static const char* const kNames[kPorts] = {"CPLD port 0", "CPLD write port", "CPLD port 1", "CPLD port 2",
                                               "CPLD port 3"};
    static const char* const kRegs[4] = {" select", " address high", " address low", " data"};
    // Each register on its own: the board logic decodes other accesses
    // between and on them.
    for (unsigned p = 0; p < kPorts; ++p)
        if (ports_[p].fitted)
        {
            auto regs = std::make_shared<Registers>(*this, p);
            for (unsigned r = 0; r < 4; ++r)
                window.map(std::string(kNames[p]) + kRegs[r], kBase[p] + 2 * r, r == 3 ? 2 : 1,
                           std::make_shared<Register>(regs, 2 * r), boards::BoardWindow::Sharing::Shared);
        }
}

void Cpld::attach(Port port, uint8_t first, uint8_t last, std::shared_ptr<CpldTarget> target)
{
    PortState& s = ports_[unsigned(port)];
    for (unsigned sel = first; sel <= last; ++sel)
        s.targets[sel] = target;
}

CpldTarget* Cpld::target(Port port, uint8_t select) const
{
    return ports_[unsigned(port)].targets[select].get();
}

void Cpld::write_latch(unsigned port, unsigned reg, uint8_t value)
{
    PortState& s = ports_[port];
    if (reg == 0)
    {
        s.select = value;
        s.step = 1;
    }
    else if (reg == 1)
    {
        s.hi = value;
        s.step = s.step == 1 ? 2 : 0;
    }
    else
    {
        s.lo = value;
        s.step = s.step == 2 ? 3 : 0;
    }
}

CpldTarget* Cpld::ready(unsigned port)
{
    PortState& s = ports_[port];
    ++s.accesses;
    const bool complete = s.step == 3;
    s.step = 0;
    if (!complete)
    {
        ++incomplete_;
        return nullptr;
    }
    CpldTarget* t = s.targets[s.select].get();
    if (!t)
        ++unserved_;
    return t;
}

void Cpld::write_data(unsigned port, uint16_t value)
{
    const PortState& s = ports_[port];
    const uint8_t select = s.select;
    const uint16_t address = uint16_t(s.hi << 8 | s.lo);
    if (CpldTarget* t = ready(port))
        t->write(select, address, value);
}

uint16_t Cpld::read_data(unsigned port, unsigned width)
{
    const PortState& s = ports_[port];
    const uint8_t select = s.select;
    const uint16_t address = uint16_t(s.hi << 8 | s.lo);
    CpldTarget* t = ready(port);
    if (!t)
        return width == 1 ? 0xFF : 0xFFFF;
    const uint8_t byte = t->read(select, address);
    return width == 1 ? byte : uint16_t(kFiller << 8 | byte);
}

} // namespace sim::cpld
