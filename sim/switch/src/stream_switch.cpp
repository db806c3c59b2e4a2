#include "sim/stream_switch.h"

namespace sim::switches
{

class StreamSwitch::Register : public boards::WindowDevice
{
  public:
    Register(StreamSwitch& sw, bool write) : sw_(sw), write_(write) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return width == 2 && write == write_;
    }
    uint32_t read(uint32_t, unsigned) override { return sw_.on_read(offset); }
    void write(uint32_t, unsigned, uint32_t value) override { sw_.on_write(offset, uint16_t(value)); }
    uint32_t offset = 0;

  private:
    StreamSwitch& sw_;
    bool write_;
};

void StreamSwitch::map_register(boards::BoardWindow& window, const char* name, uint32_t offset, bool write)
{
    if (offset + 2 > window.size())
        return;
    auto r = std::make_shared<Register>(*this, write);
    r->offset = offset;
    window.map(name, offset, 2, r);
}

void StreamSwitch::connect(uint32_t offset, uint16_t destination, uint16_t source)
{
    ports_[destination] = source;
    changed();
    log_.push_back(Event{Event::Kind::Connect, offset, destination, source});
}

int32_t StreamSwitch::source_port(uint16_t destination) const
{
    const auto it = ports_.find(destination);
    return it == ports_.end() ? -1 : int32_t(it->second);
}

std::optional<Endpoint> StreamSwitch::source_of(Endpoint output) const
{
    if (output.side != Side::Local || output.port > 0xFFFF)
        return std::nullopt;
    const int32_t s = source_port(uint16_t(output.port));
    if (s < 0)
        return std::nullopt;
    return local_port(uint32_t(s));
}

std::vector<Connection> StreamSwitch::connections() const
{
    std::vector<Connection> out;
    out.reserve(ports_.size());
    for (const auto& [d, s] : ports_)
        out.push_back(Connection{local_port(d), local_port(s)});
    return out;
}

void StreamSwitch120e::map_into(boards::BoardWindow& window)
{
    map_register(window, "120e switch source", kSource, true);
    map_register(window, "120e switch open", kOpen, false);
    map_register(window, "120e switch close", kClose, false);
    map_register(window, "120e switch destination", kDestination, true);
}

uint16_t StreamSwitch120e::on_read(uint32_t offset)
{
    log_.push_back(Event{Event::Kind::Read, offset, 0, 0});
    return 0;
}

void StreamSwitch120e::on_write(uint32_t offset, uint16_t value)
{
    if (offset == kDestination)
        destination_ = value;
    else
        connect(offset, destination_, value);
}

void StreamSwitch32e::map_into(boards::BoardWindow& window)
{
    map_register(window, "32e switch enable", kEnable, true);
    map_register(window, "32e switch destination", kDestination, true);
    map_register(window, "32e switch source", kSource, true);
}

uint16_t StreamSwitch32e::on_read(uint32_t)
{
    return 0xFFFF;
}

void StreamSwitch32e::on_write(uint32_t offset, uint16_t value)
{
    if (offset == kEnable)
    {
        enable_ = value;
        log_.push_back(Event{Event::Kind::Enable, offset, 0, value});
    }
    else if (offset == kDestination)
        destination_ = value;
    else if (enable_ != 0)
        connect(offset, destination_, value);
    else
        log_.push_back(Event{Event::Kind::Ignored, offset, destination_, value});
}

} // namespace sim::switches
