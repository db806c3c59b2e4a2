// The bridge's local space on the boards with DMA: the memory of DSP d is
// 64 KiB of bytes at local addresses (d + 1) << 16 .. (d + 1) << 16 | 0xFFFF.
// Plain byte stores for now; tests fill and inspect them. A DMA range must lie
// inside one DSP's memory; anything else (below 0x10000, past the last DSP,
// across a DSP boundary) is not decoded.
#pragma once

#include "sim/dma_engine.h"

#include <cstdint>
#include <vector>

namespace sim::boards {

class DspLocalMemory : public LocalBus
{
  public:
    static constexpr uint32_t kDspBytes = 0x10000;

    explicit DspLocalMemory(unsigned dsp_count = 16);

    unsigned dsp_count() const { return unsigned(mem_.size()); }
    static uint32_t local_address(unsigned dsp, uint32_t offset) { return ((dsp + 1) << 16) + offset; }

    // Direct access for tests; out-of-range DSPs or offsets throw
    // std::out_of_range.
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

} // namespace sim::boards
