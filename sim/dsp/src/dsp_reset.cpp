#include "sim/dsp_reset.h"

namespace sim::dsp
{

class DspResetControl::Register : public boards::WindowDevice
{
  public:
    Register(DspResetControl& owner, uint32_t offset) : owner_(owner), offset_(offset) {}
    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        return offset == 0 && width == 1 && write;
    }
    uint32_t read(uint32_t, unsigned) override { return 0xFF; }
    void write(uint32_t, unsigned, uint32_t value) override { owner_.write(offset_, uint8_t(value)); }

  private:
    DspResetControl& owner_;
    uint32_t offset_;
};

DspResetControl::DspResetControl(DspResetRegisters regs, std::vector<std::shared_ptr<Dsp>> dsps,
                                 std::function<uint64_t()> now_us)
    : regs_(regs), dsps_(std::move(dsps)), now_us_(std::move(now_us))
{
}

void DspResetControl::map_into(boards::BoardWindow& window)
{
    using S = boards::BoardWindow::Sharing;
    for (int32_t off : {regs_.control, regs_.boot})
        if (off >= 0 && uint32_t(off) < window.size())
            window.map(off == regs_.control ? "DSP control" : "DSP boot mode", uint32_t(off), 1,
                       std::make_shared<Register>(*this, uint32_t(off)), S::Shared);
}

void DspResetControl::write(uint32_t offset, uint8_t value)
{
    writes_.push_back(Write{now_us_ ? now_us_() : 0, offset, value});
    if (int32_t(offset) != regs_.control)
    {
        boot_ = value;
        return;
    }
    control_ = value;
    if ((value & regs_.reset_mask) != 0)
        return;
    ++resets_;
    for (const auto& d : dsps_)
        if (d)
            d->halt();
}

} // namespace sim::dsp
