// The XRT86VL30 single-span T1/E1 framers of the 120e board: four chips,
// chip n framing span n, each with a register file of 4 K bytes.
//
// Ports in the board register window: the 16-bit register address at 40,
// shared by the chips (16-bit writes); the write data byte of chips 0-3 at
// 48, 52, 64 and 68, the read data byte at 50, 56, 66 and 72. A 16-bit write
// at 168 is the board's end-of-set-up register (recorded: end_writes,
// end_value). An address from 0x1000 on addresses nothing (bad_addresses).
//
// Registers of a chip:
// - 0xB02: live status, read only: bit 7 set while the span has signal and
//   frame alignment.
// - 0x340 + t: transmit signalling of timeslot t: the ABCD in the high
//   nibble (the driver writes ABCD << 4 | 1); reads back.
// - 0x500 + t: the ABCD received on timeslot t, low nibble; read only.
// - 0x10D-0x110: signalling change, one bit per timeslot t: bit 7 - t % 8 of
//   register 0x10D + t / 8. Set when the received ABCD of t changes; a read
//   returns the bits and clears them (clear on read).
// - every other register stores and reads back (0 at power-up).
// Each chip logs the writes it takes (address, value), in order.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sim::framer
{

class Xrt86vl30 : public SpanChip
{
  public:
    static constexpr unsigned kChips = 4;
    static constexpr uint32_t kRegisters = 0x1000;
    static constexpr uint32_t kAddress = 40;
    static constexpr uint32_t kWriteData[kChips] = {48, 52, 64, 68};
    static constexpr uint32_t kReadData[kChips] = {50, 56, 66, 72};
    static constexpr uint32_t kEnd = 168;

    Xrt86vl30();
    Xrt86vl30(const Xrt86vl30&) = delete;
    Xrt86vl30& operator=(const Xrt86vl30&) = delete;

    void map_into(boards::BoardWindow& window);

    SpanPort& span(unsigned n) { return chips_.at(n).port; }

    // The host's accesses of chip n.
    void write(unsigned n, uint32_t address, uint8_t value);
    uint8_t read(unsigned n, uint32_t address);
    // A register as the host reads it, without the effects of a read.
    uint8_t reg(unsigned n, uint32_t address) const;
    void set_reg(unsigned n, uint32_t address, uint8_t value);
    const std::vector<std::pair<uint16_t, uint8_t>>& write_log(unsigned n) const { return chips_.at(n).log; }
    void clear_write_log();
    uint64_t end_writes() const { return end_writes_; }
    uint16_t end_value() const { return end_value_; }
    uint64_t bad_addresses() const { return bad_addresses_; }

    uint8_t tx_cas(unsigned span, unsigned ts) const override;
    void rx_cas_changed(unsigned span, unsigned ts) override;

  private:
    class Port;
    struct Chip
    {
        Chip(Xrt86vl30& owner, unsigned n) : port(owner, n), regs(kRegisters, 0) {}
        SpanPort port;
        std::vector<uint8_t> regs;
        std::array<uint8_t, 4> changes{};
        std::vector<std::pair<uint16_t, uint8_t>> log;
    };

    std::vector<Chip> chips_;
    uint16_t address_ = 0;
    uint64_t end_writes_ = 0;
    uint16_t end_value_ = 0;
    uint64_t bad_addresses_ = 0;
};

} // namespace sim::framer
