// The board FPGA's control registers of the DSP5502 boards behind a 9054
// (the DSP5502 row of the family table): identification, DSP presence, the
// DSP reset, the LED registers and the start-up registers that the board's
// bring-up writes. Each register is a shared one-byte mapping of the board
// window, so that other chips may decode other accesses at its offset.
//
// Registers (byte offsets in the board window, 8-bit accesses unless said):
// - 0x10, 0x12, 0x14: identification bytes, read only (as set, 0 at
//   power-up); 0x10 and 0x12 also answer 16-bit reads;
// - 0x16, 0x18: DSP presence, read only; each nibble one group of four voice
//   DSPs, 0 = fitted (0x00 at power-up: every group fitted);
// - 0x20: board variant, reads as set (4 at power-up: four DSPs in front of
//   the voice DSPs); a write is kept in the log only;
// - 0x24: DSP reset: 0 holds every DSP5502 of the board in reset (each halts,
//   sim/dsp.h: it stops and forgets its program, its memory stays); any other
//   value releases them; reads back; 0xFF at power-up;
// - 0x26, 0x2A: LED registers, read back (0xFF = all off; 0 at power-up);
// - 0x22, 0x2C, 0x2E, 0x40: start-up registers, read back;
// - 0x42: the card-type register, read back, on boards without a CPLD (where
//   the CPLD's port 0 select lies there);
// - 0x54: a 16-bit start-up register of code 280, read back.
// The watchdog output (0x34) and the tick-enable byte (0x28) are their own
// chips (sim/boards.h, sim/board_tick.h).
//
// Every write is logged with the machine time it happened at, so that tests
// check the reset sequences and their waits.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/dsp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim::boards
{

class BoardFpga
{
  public:
    struct Write
    {
        uint64_t time_us = 0;
        uint32_t offset = 0;
        uint32_t value = 0;
        bool operator==(const Write&) const = default;
    };

    // dsps: the DSPs that the reset register holds (null entries: none
    // fitted there). card_type: the board has the card-type register at 0x42;
    // word_54: the 16-bit register at 0x54.
    BoardFpga(std::vector<std::shared_ptr<dsp::Dsp>> dsps, bool card_type, bool word_54,
              std::function<uint64_t()> now_us);
    BoardFpga(const BoardFpga&) = delete;
    BoardFpga& operator=(const BoardFpga&) = delete;

    void map_into(BoardWindow& window);

    // The value a register holds (or reads, for the read-only ones).
    uint32_t value(uint32_t offset) const;
    // Sets what a register reads (identification, presence, variant) as
    // the board shows it; for tests.
    void set_value(uint32_t offset, uint32_t value);
    // The DSPs are held in reset (the last write to 0x24 was 0).
    bool dsps_held() const { return values_.at(0x24) == 0; }
    const std::vector<Write>& writes() const { return writes_; }
    // The writes since the last take, and from none again.
    std::vector<Write> take_writes();

  private:
    class Register;
    void write(uint32_t offset, uint32_t value);

    std::vector<std::shared_ptr<dsp::Dsp>> dsps_;
    bool card_type_;
    bool word_54_;
    std::function<uint64_t()> now_us_;
    std::map<uint32_t, uint32_t> values_;
    std::vector<Write> writes_;
};

} // namespace sim::boards
