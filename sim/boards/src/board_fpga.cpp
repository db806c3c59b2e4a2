#include "sim/board_fpga.h"

#include <stdexcept>

namespace sim::boards
{

namespace
{

constexpr uint32_t kDspReset = 0x24;
constexpr uint32_t kCardType = 0x42;
constexpr uint32_t kWord54 = 0x54;

// The registers that a write does not change as read.
bool read_only(uint32_t offset)
{
    return offset == 0x10 || offset == 0x12 || offset == 0x14 || offset == 0x16 || offset == 0x18 ||
           offset == 0x20;
}

} // namespace

class BoardFpga::Register : public WindowDevice
{
  public:
    Register(BoardFpga& owner, uint32_t offset, unsigned width)
        : owner_(owner), offset_(offset), width_(width)
    {
    }
    bool decodes(uint32_t offset, unsigned width, bool write) const override
    {
        if (offset != 0)
            return false;
        if (width == width_)
            return !(write && read_only(offset_) && offset_ != 0x20);
        // The first identification bytes also answer a 16-bit read.
        return !write && width == 2 && (offset_ == 0x10 || offset_ == 0x12);
    }
    uint32_t read(uint32_t, unsigned) override { return owner_.value(offset_); }
    void write(uint32_t, unsigned, uint32_t value) override { owner_.write(offset_, value); }
    uint8_t peek(uint32_t) const override { return uint8_t(owner_.value(offset_)); }
    void poke(uint32_t, uint8_t value) override { owner_.set_value(offset_, value); }

  private:
    BoardFpga& owner_;
    uint32_t offset_;
    unsigned width_;
};

BoardFpga::BoardFpga(std::vector<std::shared_ptr<dsp::Dsp>> dsps, bool card_type, bool word_54,
                     std::function<uint64_t()> now_us)
    : dsps_(std::move(dsps)), card_type_(card_type), word_54_(word_54), now_us_(std::move(now_us))
{
    for (uint32_t r : {0x10u, 0x12u, 0x14u, 0x16u, 0x18u, 0x22u, 0x26u, 0x2Au, 0x2Cu, 0x2Eu, 0x40u})
        values_[r] = 0;
    values_[0x20] = 4;
    values_[kDspReset] = 0xFF;
    if (card_type_)
        values_[kCardType] = 0;
    if (word_54_)
        values_[kWord54] = 0;
}

void BoardFpga::map_into(BoardWindow& window)
{
    for (const auto& [offset, v] : values_)
    {
        (void)v;
        const unsigned width = offset == kWord54 ? 2 : 1;
        if (offset + width <= window.size())
            window.map("board FPGA", offset, width, std::make_shared<Register>(*this, offset, width),
                       BoardWindow::Sharing::Shared);
    }
}

uint32_t BoardFpga::value(uint32_t offset) const
{
    return values_.at(offset);
}

void BoardFpga::set_value(uint32_t offset, uint32_t value)
{
    if (!values_.count(offset))
        throw std::out_of_range("no board FPGA register there");
    values_[offset] = value;
}

std::vector<BoardFpga::Write> BoardFpga::take_writes()
{
    std::vector<Write> out;
    out.swap(writes_);
    return out;
}

void BoardFpga::write(uint32_t offset, uint32_t value)
{
    writes_.push_back(Write{now_us_ ? now_us_() : 0, offset, value});
    if (offset == 0x20)
        return;
    values_[offset] = value;
    if (offset != kDspReset || value != 0)
        return;
    for (const auto& d : dsps_)
        if (d)
            d->halt();
}

} // namespace sim::boards
