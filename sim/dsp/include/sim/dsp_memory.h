// The bridge's local space as it reaches the board's DSP5502s: the DMA
// engine's local bus (sim/dma_engine.h) and the remap window of BAR 2
// (sim/remap_window.h) both go through it, so each DSP has one memory that
// every door reaches.
//
// Local addresses: the memory of DSP n (n = 0 to dsp_count() - 1) is its
// 64 KiB of bytes at (n + 1) << 16 .. (n + 1) << 16 | 0xFFFF, each 16-bit word
// with its low byte at the even address. A range must lie inside the memory
// of one fitted, present DSP; anything else (below 0x10000, past the last DSP,
// across a DSP boundary, a DSP index with no DSP fitted) is not decoded and
// moves nothing. A write stores every word it touches through the DSP's
// door side (sim/dsp.h: logged, stuck words keep their value); a write of part
// of a word keeps the word's other byte.
//
// Registers and interrupts: none of its own.
//
// Tests read and set any byte or range of a DSP's memory (byte, bytes,
// set_byte, set_bytes) without the door's effects; a DSP that is not fitted
// or a range outside its memory throws std::out_of_range. dsp(n) is the model
// of DSP n (null when none is fitted).
#pragma once

#include "sim/dma_engine.h"
#include "sim/dsp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim::dsp
{

class DspLocalMemory : public LocalBus
{
  public:
    static constexpr uint32_t kDspBytes = 0x10000;

    // dsp_count DSP5502s of its own, at indexes 0 to dsp_count - 1.
    explicit DspLocalMemory(unsigned dsp_count = 16);
    // The given DSP5502s at their indexes (null: no DSP fitted there).
    explicit DspLocalMemory(std::vector<std::shared_ptr<Dsp>> dsps);

    unsigned dsp_count() const { return unsigned(dsps_.size()); }
    static uint32_t local_address(unsigned dsp, uint32_t offset) { return ((dsp + 1) << 16) + offset; }
    Dsp* dsp(unsigned n) const { return n < dsps_.size() ? dsps_[n].get() : nullptr; }

    // For tests.
    uint8_t byte(unsigned dsp, uint32_t offset) const;
    void set_byte(unsigned dsp, uint32_t offset, uint8_t value);
    std::vector<uint8_t> bytes(unsigned dsp, uint32_t offset, size_t n) const;
    void set_bytes(unsigned dsp, uint32_t offset, const std::vector<uint8_t>& data);

    // LocalBus.
    bool local_read(uint32_t addr, void* buf, size_t n) override;
    bool local_write(uint32_t addr, const void* buf, size_t n) override;

  private:
    Dsp& fitted(unsigned n) const;
    Dsp* decode(uint32_t addr, size_t n) const;
    std::vector<std::shared_ptr<Dsp>> dsps_;
};

} // namespace sim::dsp
