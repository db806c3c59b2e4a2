#include "sim/dsp_window.h"

namespace sim::dsp
{

// The select and the page register: a byte that is written, never read.
class PagedDspWindow::ByteRegister : public boards::WindowDevice
{
  public:
    ByteRegister(uint8_t& value, uint64_t& writes) : value_(value), writes_(writes) {}
    bool decodes(uint32_t, unsigned width, bool write) const override { return width == 1 && write; }
    uint32_t read(uint32_t, unsigned) override { return 0xFF; }
    void write(uint32_t, unsigned, uint32_t value) override
    {
        value_ = uint8_t(value);
        ++writes_;
    }

  private:
    uint8_t& value_;
    uint64_t& writes_;
};

class PagedDspWindow::Window : public boards::WindowDevice
{
  public:
    explicit Window(PagedDspWindow& w) : w_(w) {}
    bool decodes(uint32_t offset, unsigned width, bool) const override
    {
        return width == 1 || (offset & 1) == 0;
    }
    uint32_t read(uint32_t offset, unsigned width) override { return w_.read(offset, width); }
    void write(uint32_t offset, unsigned width, uint32_t value) override { w_.write(offset, width, value); }

  private:
    PagedDspWindow& w_;
};

PagedDspWindow::PagedDspWindow(Dsps dsps) : dsps_(std::move(dsps)) {}

void PagedDspWindow::map_into(boards::BoardWindow& window)
{
    if (kSelect < window.size())
        window.map("DSP window select", kSelect, 1, std::make_shared<ByteRegister>(select_, select_writes_));
    if (kPage < window.size())
        window.map("DSP window page", kPage, 1, std::make_shared<ByteRegister>(page_, page_writes_));
    if (kWindow + kWindowBytes <= window.size())
        window.map("DSP window", kWindow, kWindowBytes, std::make_shared<Window>(*this));
}

Dsp* PagedDspWindow::answering() const
{
    Dsp* d = dsp(select_);
    return d && d->present() ? d : nullptr;
}

uint32_t PagedDspWindow::read(uint32_t offset, unsigned width)
{
    const Dsp* d = answering();
    if (!d)
        return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    const uint32_t at = uint32_t(page_) << 8 | offset;
    if (width == 1)
        return (d->load(at & ~1u) >> ((at & 1) * 8)) & 0xFF;
    const uint32_t low = d->load(at);
    if (width == 2)
        return low;
    return uint32_t(d->load((at + 2) & 0xFFFF)) << 16 | low;
}

void PagedDspWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    Dsp* d = answering();
    if (!d)
        return;
    const uint32_t at = uint32_t(page_) << 8 | offset;
    if (width == 1)
    {
        const unsigned shift = (at & 1) * 8;
        const uint16_t old = d->load(at & ~1u);
        d->store(at & ~1u, uint16_t((old & ~(0xFFu << shift)) | ((value & 0xFF) << shift)));
        return;
    }
    d->store(at, uint16_t(value));
    if (width == 4)
        d->store((at + 2) & 0xFFFF, uint16_t(value >> 16));
}

} // namespace sim::dsp
