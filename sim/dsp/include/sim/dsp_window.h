// The paged DSP window of the 16E1 boards: a DSP select register, a page
// register and a 256-byte window onto one page of the selected DSP5502's
// memory, in the board register window (BAR 2).
//
// Registers (byte offsets in the board window; each decodes only the
// accesses listed, anything else at its offset is unmodelled):
// - select (+10), 8-bit write: the DSP, 0-19; any other value selects none.
// - page (+64), 8-bit write: bits 8-15 of the DSP byte address.
// - window (+256 to +511): byte W of the window is DSP byte address
//   page << 8 | W of the selected DSP. 8-bit accesses move one byte of a word
//   (the low byte at the even address), 16-bit accesses at even offsets one
//   word, 32-bit accesses at even offsets two words, the lower address in the
//   low half. A block transfer is a run of such accesses. With no DSP
//   answering (none selected, or the DSP made absent) reads return all ones
//   and writes are dropped.
// Both registers start at 0 and keep what was written; neither reads back.
//
// Tests read the register state and how many times each register was
// written (select_writes, page_writes), so that the driver's caches of both
// can be checked; the words written are in each DSP's write log.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/dsp.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sim::dsp
{

class PagedDspWindow
{
  public:
    static constexpr unsigned kDsps = 20;
    static constexpr uint32_t kSelect = 10;
    static constexpr uint32_t kPage = 64;
    static constexpr uint32_t kWindow = 256;
    static constexpr uint32_t kWindowBytes = 256;
    using Dsps = std::array<std::shared_ptr<Dsp>, kDsps>;

    // dsps: the DSP5502s by index (null: none fitted).
    explicit PagedDspWindow(Dsps dsps);
    PagedDspWindow(const PagedDspWindow&) = delete;
    PagedDspWindow& operator=(const PagedDspWindow&) = delete;

    // Maps the three registers into window, leaving out what lies outside it.
    void map_into(boards::BoardWindow& window);

    Dsp* dsp(unsigned n) const { return n < kDsps ? dsps_[n].get() : nullptr; }

    uint8_t select() const { return select_; }
    uint8_t page() const { return page_; }
    uint64_t select_writes() const { return select_writes_; }
    uint64_t page_writes() const { return page_writes_; }

  private:
    class ByteRegister;
    class Window;

    Dsp* answering() const;
    uint32_t read(uint32_t offset, unsigned width);
    void write(uint32_t offset, unsigned width, uint32_t value);

    Dsps dsps_;
    uint8_t select_ = 0;
    uint8_t page_ = 0;
    uint64_t select_writes_ = 0;
    uint64_t page_writes_ = 0;
};

} // namespace sim::dsp
