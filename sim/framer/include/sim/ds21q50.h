// The DS21Q50 quad E1 framers of the 16E1 boards: 2 or 4 chips of four
// framers, 64 byte registers per framer.
//
// Ports in the board register window: one address port at +0 shared by every
// chip, and the data port of chip n at +2 + 2n (byte accesses). The address
// byte is (framer << 6) | register. The board reaches the framers only with
// the bridge's local bus set for them: while the bridge's local space 0 bus
// region descriptor (local register 0x28) does not hold kBusDescriptor, an
// address or data write is dropped and counted (misaddressed) and a read
// gives all ones. The board logic takes every byte read of chip 0's data port
// (+2) as its tick acknowledge as well (set_read_hook).
//
// Registers of each framer:
// - 15: the chip's identification, read only; bit 7 set when the chip is
//   fitted (kId; set_id, for example 0x7F for a chip that does not answer).
// - 9: live line status, read only: bit 0 loss of signal, bit 1 no frame
//   alignment (also without signal), bit 2 AIS received.
// - 10: latched status: bit 0 no CRC-4 multiframe alignment, bit 1 remote
//   alarm received, bit 2 loss of signal. A bit latches when its condition
//   arises and stays until written with 1; a write of 1 clears it and sets it
//   again at once while the condition stands. So after a write of 0xFF the
//   register reads the conditions that stand.
// - 21: a command register, write only (reads 0).
// - every other register stores and reads back (0 at power-up).
// A register may be made to read a fixed value whatever is written
// (set_stuck), to fail a read-back. The chip carries no CAS (the ABCD of the
// 16E1 spans are the DSPs'): the transmit side sends 0.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim::framer
{

class Ds21q50 : public SpanChip
{
  public:
    static constexpr unsigned kFramers = 4;
    static constexpr unsigned kRegisters = 64;
    static constexpr uint8_t kId = 0x80;
    static constexpr uint32_t kAddressPort = 0;
    static constexpr uint32_t kDataPort0 = 2;
    static constexpr uint32_t kBusDescriptor = 0x4003E5E0;

    // chips: 2 or 4. bus_descriptor gives the bridge's register 0x28 (null:
    // the bus is always set for the framers).
    Ds21q50(unsigned chips, std::function<uint32_t()> bus_descriptor);
    Ds21q50(const Ds21q50&) = delete;
    Ds21q50& operator=(const Ds21q50&) = delete;

    void map_into(boards::BoardWindow& window);
    // Called on every byte read of chip 0's data port.
    void set_read_hook(std::function<void()> hook) { read_hook_ = std::move(hook); }

    unsigned chips() const { return unsigned(chips_.size()); }
    // Span s is framer s % 4 of chip s / 4.
    SpanPort& span(unsigned s) { return chips_.at(s / kFramers).spans.at(s % kFramers); }

    uint8_t reg(unsigned chip, unsigned framer, unsigned reg) const;
    void set_reg(unsigned chip, unsigned framer, unsigned reg, uint8_t value);
    void set_id(unsigned chip, uint8_t value) { chips_.at(chip).id = value; }
    void set_stuck(unsigned chip, unsigned framer, unsigned reg, uint8_t value);
    // Host writes of a register.
    uint64_t writes(unsigned chip, unsigned framer, unsigned reg) const;
    uint64_t misaddressed() const { return misaddressed_; }
    uint8_t address() const { return address_; }

    uint8_t tx_cas(unsigned, unsigned) const override { return 0; }
    void line_changed(unsigned span) override;

  private:
    class Port;
    struct Chip
    {
        explicit Chip(Ds21q50& owner, unsigned first_span);
        uint8_t id = kId;
        std::array<std::array<uint8_t, kRegisters>, kFramers> regs{};
        std::array<std::array<uint64_t, kRegisters>, kFramers> writes{};
        std::array<uint8_t, kFramers> latched{};
        std::map<unsigned, uint8_t> stuck; // framer << 6 | register
        std::vector<SpanPort> spans;
    };

    bool bus_set() const;
    void write_address(uint8_t value);
    void write_data(unsigned chip, uint8_t value);
    uint8_t read_data(unsigned chip);
    static uint8_t standing(const LineCondition& c);

    std::vector<Chip> chips_;
    std::function<uint32_t()> bus_descriptor_;
    std::function<void()> read_hook_;
    uint8_t address_ = 0;
    uint64_t misaddressed_ = 0;
};

} // namespace sim::framer
