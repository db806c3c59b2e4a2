// The memories of a board's DSPs as the bridge's local space holds them, on
// the boards whose bridge has DMA registers (the 9054 boards and the
// recorders 400 to 402).
//
// Local addresses: the memory of DSP d (0 to dsp_count() - 1, 16 by default)
// is 64 KiB of bytes at (d + 1) << 16 .. (d + 1) << 16 | 0xFFFF; the bridge's
// DMA channels reach it through the LocalBus interface (sim/dma_engine.h). A
// DMA range must lie inside one DSP's memory; anything else (below 0x10000,
// past the last DSP, across a DSP boundary) is not decoded and the transfer
// faults.
//
// Registers and windows: none of its own in the board register window yet;
// the memory is plain bytes, 0 at power-up, with no DSP behaviour behind it.
// Interrupts: none.
//
// Tests read and set any byte or range of a DSP's memory (byte, bytes,
// set_byte, set_bytes); a DSP or range outside the memory throws
// std::out_of_range.
#pragma once

#include "sim/dma_engine.h"

#include <cstdint>
#include <vector>

namespace sim::dsp
{

class DspLocalMemory : public LocalBus
{
  public:
    static constexpr uint32_t kDspBytes = 0x10000;

    explicit DspLocalMemory(unsigned dsp_count = 16);

    unsigned dsp_count() const { return unsigned(mem_.size()); }
    static uint32_t local_address(unsigned dsp, uint32_t offset) { return ((dsp + 1) << 16) + offset; }

    // For tests.
    uint8_t byte(unsigned dsp, uint32_t offset) const;
    void set_byte(unsigned dsp, uint32_t offset, uint8_t value);
    std::vector<uint8_t> bytes(unsigned dsp, uint32_t offset, size_t n) const;
    void set_bytes(unsigned dsp, uint32_t offset, const std::vector<uint8_t>& data);

    // LocalBus.
    bool local_read(uint32_t addr, void* buf, size_t n) override;
    bool local_write(uint32_t addr, const void* buf, size_t n) override;

  private:
    uint8_t* decode(uint32_t addr, size_t n);
    std::vector<std::vector<uint8_t>> mem_;
};

} // namespace sim::dsp
