// The DS2652X octal T1/E1 framers with line interfaces of the board 280: two
// chips, each with a register file of 8 K bytes.
//
// Ports in the board register window: a 16-bit address register at +0 shared
// by both chips (16-bit writes), and the data byte of chip 0 at +6 and of
// chip 1 at +12 (byte reads and writes). Addresses of a chip: span s's framer
// registers at s x 0x200 + r, its line interface at 0x1000 + s x 0x20 + r,
// the chip's globals 0xF1-0xF8. An address from 0x2000 on addresses nothing
// (bad_addresses).
//
// Registers: 0xF8 is the identification, read only (kId: 8 ports; set_id:
// 0x60 for 4 ports, 0x40 for a chip whose port count is 0, 0 for a chip that
// does not answer). Every other register stores and reads back (0 at
// power-up), the resets 0xF5 and 0xF6 and the clock register 0xF3 among
// them; a read has no effect (the host's dummy read after each write is
// harmless). A register may be made to read a fixed value (set_stuck). Each
// chip logs the writes it takes, in order (address, value).
//
// The driver reaches no status or signalling register of this chip: its
// spans carry the line condition of their span ports only, and send no CAS.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sim::framer
{

class Ds2652x : public SpanChip
{
  public:
    static constexpr unsigned kChips = 2;
    static constexpr unsigned kSpans = 8;
    static constexpr uint32_t kRegisters = 0x2000;
    static constexpr uint8_t kId = 0x58;
    static constexpr uint32_t kAddressPort = 0;
    static constexpr uint32_t kDataPort[kChips] = {6, 12};

    Ds2652x();
    Ds2652x(const Ds2652x&) = delete;
    Ds2652x& operator=(const Ds2652x&) = delete;

    void map_into(boards::BoardWindow& window);

    // Span s is span s % 8 of chip s / 8.
    SpanPort& span(unsigned s) { return spans_.at(s); }

    uint8_t reg(unsigned chip, uint32_t address) const;
    void set_reg(unsigned chip, uint32_t address, uint8_t value);
    void set_id(unsigned chip, uint8_t value) { id_.at(chip) = value; }
    void set_stuck(unsigned chip, uint32_t address, uint8_t value) { stuck_.at(chip)[address] = value; }
    const std::vector<std::pair<uint16_t, uint8_t>>& write_log(unsigned chip) const { return log_.at(chip); }
    void clear_write_log();
    uint64_t bad_addresses() const { return bad_addresses_; }
    uint16_t address() const { return address_; }

    uint8_t tx_cas(unsigned, unsigned) const override { return 0; }

  private:
    class Port;

    std::array<std::vector<uint8_t>, kChips> regs_;
    std::array<uint8_t, kChips> id_{kId, kId};
    std::array<std::map<uint32_t, uint8_t>, kChips> stuck_;
    std::array<std::vector<std::pair<uint16_t, uint8_t>>, kChips> log_;
    std::vector<SpanPort> spans_;
    uint16_t address_ = 0;
    uint64_t bad_addresses_ = 0;
};

} // namespace sim::framer
