// The BN447 interface part of the boards 322 and 338, behind the board CPLD:
// a sparse space of byte registers with 24-bit addresses. The CPLD select
// 0x20 | bits 16-23 of the address and the address high and low bytes (bits
// 8-15, 0-7) reach a register.
//
// Registers: 4 the part's identification (kId) and 5 its version (kVersion),
// read only; every other register stores and reads back (0 at power-up), the
// reset register 3 among them. A register may be made to read a fixed value
// (set_stuck), so that a write does not read back. The part logs the writes
// it takes (address, value), in order.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/cpld.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace sim::framer
{

class Bn447 : public cpld::CpldTarget
{
  public:
    static constexpr uint8_t kSelect = 0x20; // selects 0x20-0x2F
    static constexpr uint8_t kId = 0x47;
    static constexpr uint8_t kVersion = 0x12;

    void write(uint8_t select, uint16_t address, uint16_t data) override;
    uint8_t read(uint8_t select, uint16_t address) override;

    uint8_t reg(uint32_t address) const;
    void set_stuck(uint32_t address, uint8_t value) { stuck_[address] = value; }
    const std::vector<std::pair<uint32_t, uint8_t>>& write_log() const { return log_; }
    void clear_write_log() { log_.clear(); }

  private:
    static uint32_t full_address(uint8_t select, uint16_t address)
    {
        return uint32_t(select & 0x0F) << 16 | address;
    }
    std::map<uint32_t, uint8_t> regs_;
    std::map<uint32_t, uint8_t> stuck_;
    std::vector<std::pair<uint32_t, uint8_t>> log_;
};

} // namespace sim::framer
