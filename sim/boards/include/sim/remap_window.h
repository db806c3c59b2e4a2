// BAR 2 of the boards whose DSP5502s the host reaches through the bridge's
// local address space 0 (the 9054 DSP5502 boards, and the recorders 400 to
// 402 behind the 9050 with DMA registers): the bridge's remap register
// (local register 4) chooses which part of the local bus the window shows.
//
// An access at BAR 2 offset O goes to local address (remap AND 0xFFFFFFF0) + O:
// - below 0x10000: the board registers, the board window (sim/board_window.h)
//   at that offset; remap 1 (local address 0, enabled) is the board-register
//   view;
// - from 0x10000: the bridge's local space (sim/dsp_memory.h), where DSP n's
//   byte address A lies at (n + 1) << 16 | A; the remap value
//   ((n + 1) << 16) | (A AND 0xFF00) | 1 shows the page of A at offsets 0-255.
//   A 16-bit access moves one word, a 32-bit access two, the lower address in
//   the low half; reads have no side effects.
// A local address that nothing decodes is reported to the board window as an
// unmodelled access (at its BAR 2 offset): a read returns all ones, a write
// is dropped. The space-enable bit (bit 0) is not modelled: the space is
// always enabled. How many times the driver wrote the remap register is the
// bridge's count (PlxBridge::remap_writes).
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/device.h"
#include "sim/dsp_memory.h"
#include "sim/plx_bridge.h"

#include <cstdint>
#include <memory>

namespace sim::boards
{

class RemapWindow : public RegisterDevice
{
  public:
    RemapWindow(const PlxBridge& bridge, std::shared_ptr<BoardWindow> board,
                std::shared_ptr<dsp::DspLocalMemory> local);

    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;

    // The local address an access at offset goes to now.
    uint32_t local_address(uint32_t offset) const { return (bridge_.remap() & 0xFFFFFFF0u) + offset; }

  private:
    const PlxBridge& bridge_;
    std::shared_ptr<BoardWindow> board_;
    std::shared_ptr<dsp::DspLocalMemory> local_;
};

} // namespace sim::boards
