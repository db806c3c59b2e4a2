// The board logic's DSP control register of the host-port boards, and the
// boot register of their small-window layout: the registers through which
// the driver resets its DSPs and sets their boot mode.
//
// Registers (byte offsets in the board window, given by the family table;
// each decodes 8-bit writes only, and is a shared mapping so that other
// chips may decode other accesses at its offset):
// - DSP control: a byte whose reset bits (the mask: bit 1 at offset 10, bit
//   5 at offset 2 on the digital boards, every bit elsewhere) drive the DSPs'
//   reset line. Every write with the reset bits 0 resets the DSPs: each DSP
//   of the board's host port halts (sim/dsp.h: it stops its program and
//   waits in host boot to be loaded and started again); their memory stays.
//   The DSPs take their host boot in any state of the register: the boot-mode
//   value 12 has the reset bits 0 and the DSPs are loaded after it.
// - boot: a byte kept as written (the small-window boot mode word).
// Both start at 0xFF (not in reset) and keep what was written.
//
// Every write is logged with the machine time it happened at (the time
// source given), so that tests check the reset sequences and their waits.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/dsp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim::dsp
{

// Where a board has its DSP control register; offset -1: none.
struct DspResetRegisters
{
    int32_t control = -1;
    uint8_t reset_mask = 0xFF;
    int32_t boot = -1;
};

class DspResetControl
{
  public:
    struct Write
    {
        uint64_t time_us = 0;
        uint32_t offset = 0;
        uint8_t value = 0;
        bool operator==(const Write&) const = default;
    };

    // dsps: the DSPs the reset reaches (null entries: none fitted there).
    DspResetControl(DspResetRegisters regs, std::vector<std::shared_ptr<Dsp>> dsps,
                    std::function<uint64_t()> now_us);
    DspResetControl(const DspResetControl&) = delete;
    DspResetControl& operator=(const DspResetControl&) = delete;

    // Maps the registers into window, leaving out what lies outside it.
    void map_into(boards::BoardWindow& window);

    const DspResetRegisters& registers() const { return regs_; }
    uint8_t control() const { return control_; }
    uint8_t boot() const { return boot_; }
    // How many writes reset the DSPs.
    uint64_t resets() const { return resets_; }
    const std::vector<Write>& writes() const { return writes_; }

  private:
    class Register;
    void write(uint32_t offset, uint8_t value);

    DspResetRegisters regs_;
    std::vector<std::shared_ptr<Dsp>> dsps_;
    std::function<uint64_t()> now_us_;
    uint8_t control_ = 0xFF;
    uint8_t boot_ = 0xFF;
    uint64_t resets_ = 0;
    std::vector<Write> writes_;
};

} // namespace sim::dsp
