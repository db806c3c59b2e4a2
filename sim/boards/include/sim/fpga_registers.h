// The plain registers of a board FPGA: identification registers that read a
// value the board gives, and latches that keep what the driver wrote and
// drive an output of the board logic (the 120e's start-up command pair, the
// 32e's span mode and line clock). The registers with a behaviour of their
// own (the tick, the DSP reset, the switches, the framer ports) are their
// own models.
//
// Each register is one shared mapping of the board window at its offset
// (other chips may decode other accesses there), decoding accesses of its
// own width only: a latch both reads and writes (it reads
// back the last value written, its power-up value before), an identification
// register reads only (a write to it is not decoded; a 16-bit one gives its
// low byte to a byte read). Every write is logged
// with the machine time it happened at (the time source given), so that tests
// check the start-up sequences and their waits.
//
// The registers per board (family table, sim/board_families.h; value: the
// power-up value of a latch, the value an identification register reads):
//
// | code | offset | width | kind           | value  | use                          |
// |------|--------|-------|----------------|--------|------------------------------|
// | 325  | 0x02   | 8     | latch          | 0xFF   | start pulse                  |
// | 325  | 0x10   | 8     | latch          | 0      | run (0x0F once serviced)     |
// | 325  | 0x12   | 8     | identification | 0x25   | board type                   |
// | 325  | 0x14   | 8     | identification | 0x11   | FPGA version                 |
// | 325  | 0x16   | 8     | identification | 0x00   | presence                     |
// | 325  | 0x18   | 8     | identification | 0x00   | presence                     |
// | 325  | 0x20   | 8     | identification | 0x04   | board variant                |
// | 325  | 0x22   | 8     | latch          | 0      | clock                        |
// | 325  | 0xA2   | 16    | latch          | 0      | start-up command             |
// | 325  | 0xA4   | 16    | latch          | 0      | start-up command data        |
// | 384  | 0x0A   | 16    | latch          | 0      | span line clock              |
// | 384  | 0x10   | 16    | identification | 0x0180 | board type                   |
// | 384  | 0x12   | 16    | identification | 0x2016 | board type (polled at close) |
// | 384  | 0x14   | 8     | identification | 0x12   | FPGA version                 |
// | 384  | 0x20   | 8     | identification | 0x01   | hardware version             |
// | 384  | 0x22   | 8     | latch          | 0      | run (0x0F once serviced)     |
// | 384  | 0x4E   | 16    | latch          | 0      | span mode                    |
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace sim::boards
{

struct FpgaRegister
{
    uint32_t offset = 0;
    unsigned width = 1; // 1 or 2 bytes
    bool latch = false; // false: an identification register
    uint16_t value = 0;
};

class FpgaRegisters
{
  public:
    struct Write
    {
        uint64_t time_us = 0;
        uint32_t offset = 0;
        unsigned width = 0;
        uint16_t value = 0;
        bool operator==(const Write&) const = default;
    };

    FpgaRegisters(std::span<const FpgaRegister> regs, std::function<uint64_t()> now_us);
    FpgaRegisters(const FpgaRegisters&) = delete;
    FpgaRegisters& operator=(const FpgaRegisters&) = delete;

    // Maps every register into window ("FPGA register 0x.."). Throws
    // std::invalid_argument as BoardWindow::map does.
    void map_into(BoardWindow& window);

    // The value of the register at offset (what a read gives); sets it, for
    // tests (an identification register that reads another value). Both
    // throw std::out_of_range for an offset that holds no register.
    uint16_t value(uint32_t offset) const;
    void set_value(uint32_t offset, uint16_t value);
    const std::vector<Write>& writes() const { return writes_; }
    // The values written to the register at offset, in order.
    std::vector<uint16_t> written(uint32_t offset) const;

  private:
    class Register;
    size_t index(uint32_t offset) const;
    void write(size_t i, uint16_t value);

    std::vector<FpgaRegister> regs_;
    std::function<uint64_t()> now_us_;
    std::vector<Write> writes_;
};

} // namespace sim::boards
