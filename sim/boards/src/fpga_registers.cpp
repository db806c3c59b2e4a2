#include "sim/fpga_registers.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim::boards
{

class FpgaRegisters::Register : public WindowDevice
{
  public:
    Register(FpgaRegisters& owner, size_t i) : owner_(owner), i_(i) {}
    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        const FpgaRegister& r = owner_.regs_[i_];
        // An identification register also gives its low byte to a byte read.
        return offset == 0 && (width == r.width || (!write && !r.latch && width < r.width)) &&
               (r.latch || !write);
    }
    uint32_t read(uint32_t, unsigned width) override
    {
        return width == 1 ? owner_.regs_[i_].value & 0xFFu : owner_.regs_[i_].value;
    }
    void write(uint32_t, unsigned, uint32_t value) override { owner_.write(i_, uint16_t(value)); }
    uint8_t peek(uint32_t offset) const override { return uint8_t(owner_.regs_[i_].value >> (8 * offset)); }

  private:
    FpgaRegisters& owner_;
    size_t i_;
};

FpgaRegisters::FpgaRegisters(std::span<const FpgaRegister> regs, std::function<uint64_t()> now_us)
    : regs_(regs.begin(), regs.end()), now_us_(std::move(now_us))
{
}

void FpgaRegisters::map_into(BoardWindow& window)
{
    for (size_t i = 0; i < regs_.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "FPGA register 0x%02X", unsigned(regs_[i].offset));
        window.map(name, regs_[i].offset, regs_[i].width, std::make_shared<Register>(*this, i),
                   BoardWindow::Sharing::Shared);
    }
}

size_t FpgaRegisters::index(uint32_t offset) const
{
    for (size_t i = 0; i < regs_.size(); ++i)
        if (regs_[i].offset == offset)
            return i;
    throw std::out_of_range("no FPGA register at offset " + std::to_string(offset));
}

uint16_t FpgaRegisters::value(uint32_t offset) const
{
    return regs_[index(offset)].value;
}

void FpgaRegisters::set_value(uint32_t offset, uint16_t value)
{
    regs_[index(offset)].value = value;
}

std::vector<uint16_t> FpgaRegisters::written(uint32_t offset) const
{
    std::vector<uint16_t> out;
    for (const Write& w : writes_)
        if (w.offset == offset)
            out.push_back(w.value);
    return out;
}

void FpgaRegisters::write(size_t i, uint16_t value)
{
    FpgaRegister& r = regs_[i];
    r.value = value;
    writes_.push_back(Write{now_us_ ? now_us_() : 0, r.offset, r.width, value});
}

} // namespace sim::boards
