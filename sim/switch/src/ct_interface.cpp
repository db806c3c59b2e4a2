#include "sim/ct_interface.h"

namespace sim::switches
{

namespace
{

constexpr unsigned kControl = 0;
constexpr uint16_t kCtBusSelect = 0x0002;
constexpr unsigned kReset = 2;
constexpr uint16_t kResetBit = 0x0004;
constexpr uint16_t kConnBase = 0x2000;
constexpr uint16_t kFromCtSide = 0x4000;
constexpr uint16_t kDisconnect = 0x8000;

size_t Index(unsigned stream, unsigned slot)
{
    return size_t(stream) * CtInterface::kSlots + slot;
}

} // namespace

class CtInterface::Register : public boards::WindowDevice
{
  public:
    Register(CtInterface& chip, bool data) : chip_(chip), data_(data) {}
    bool decodes(uint32_t, unsigned width, bool write) const override
    {
        return width == 2 && (data_ || write);
    }
    uint32_t read(uint32_t, unsigned) override { return chip_.read_data(); }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        if (!chip_.gated())
            return;
        if (data_)
            chip_.write_data(uint16_t(value));
        else
            chip_.address_ = uint16_t(value);
    }

  private:
    CtInterface& chip_;
    bool data_;
};

CtInterface::CtInterface(Layout layout, std::function<uint64_t()> now)
    : layout_(layout), now_(std::move(now)), ct_bus_(kStreams * kSlots, kOff), local_(kStreams * kSlots, kOff)
{
}

void CtInterface::map_into(boards::BoardWindow& window)
{
    if (layout_.address + 2 <= window.size())
        window.map("CT-interface address", layout_.address, 2, std::make_shared<Register>(*this, false));
    if (layout_.data + 2 <= window.size())
        window.map("CT-interface data", layout_.data, 2, std::make_shared<Register>(*this, true));
}

bool CtInterface::gated()
{
    if (!gate_ || gate_())
        return true;
    ++garbled_;
    return false;
}

bool CtInterface::resetting() const
{
    return reset_stuck_ || (reset_started_ && now_() < reset_until_);
}

const std::vector<uint16_t>* CtInterface::connection(uint16_t address, Memory* which) const
{
    if ((address & 0xE000) != kConnBase || (address & 0xFF) >= kSlots)
        return nullptr;
    *which = (regs_[kControl] & kCtBusSelect) ? Memory::CtBus : Memory::Local;
    return *which == Memory::CtBus ? &ct_bus_ : &local_;
}

uint16_t CtInterface::read_data()
{
    if (!gated())
        return 0xFFFF;
    if (address_ < kRegisters)
    {
        uint16_t v = regs_[address_];
        if (address_ == kReset)
            v = uint16_t(resetting() ? (v | kResetBit) : (v & ~kResetBit));
        return uint16_t(v ^ fault_[address_]);
    }
    Memory m;
    if (const auto* mem = connection(address_, &m))
        return (*mem)[Index((address_ >> 8) & 31, address_ & 0xFF)];
    ++undecoded_;
    return 0xFFFF;
}

void CtInterface::write_data(uint16_t value)
{
    if (address_ < kRegisters)
    {
        regs_[address_] = value;
        if (address_ == kReset && (value & kResetBit))
        {
            reset_started_ = true;
            reset_until_ = now_() + reset_us_;
        }
        return;
    }
    Memory m;
    if (connection(address_, &m) == nullptr)
    {
        ++undecoded_;
        return;
    }
    ++connection_writes_;
    if (corrupt_at_ != 0 && connection_writes_ == corrupt_at_)
        value ^= 0x0001;
    memory(m)[Index((address_ >> 8) & 31, address_ & 0xFF)] = value;
    changed();
}

uint16_t CtInterface::word(Memory m, unsigned stream, unsigned slot) const
{
    const std::vector<uint16_t>& mem = m == Memory::CtBus ? ct_bus_ : local_;
    return mem.at(Index(stream, slot));
}

std::optional<Endpoint> CtInterface::source_of(Endpoint output) const
{
    if (output.port >= kStreams * kSlots)
        return std::nullopt;
    const std::vector<uint16_t>& mem = output.side == Side::Bus ? ct_bus_ : local_;
    const uint16_t w = mem[output.port];
    if (w & kDisconnect)
        return std::nullopt;
    const uint32_t port = uint32_t((w >> 8) & 31) * kSlots + (w & 0x7F);
    return Endpoint{(w & kFromCtSide) ? Side::Bus : Side::Local, port};
}

std::vector<Connection> CtInterface::connections() const
{
    std::vector<Connection> out;
    for (Side side : {Side::Local, Side::Bus})
        for (uint32_t port = 0; port < kStreams * kSlots; ++port)
            if (auto s = source_of(Endpoint{side, port}))
                out.push_back(Connection{Endpoint{side, port}, *s});
    return out;
}

} // namespace sim::switches
