// The "812" CT-bus switch: a byte-wide indirect interface in the board
// register window, between the board's local streams and the CT bus.
//
// Registers (byte accesses only; anything else at their offsets is not
// decoded):
// - index, 8-bit write: the port that the data register reaches, 0 to 6;
//   another value reaches no port (data reads 0xFF, writes are dropped).
// - data, 8-bit read and write: the port selected by the last index write.
// Ports:
// - 0 write: the command: 4 commits the data bytes dr0..dr2 to the chip
//   address ar, 2 loads the three bytes at ar into the data ports, 0x80 puts
//   the chip in soft reset (every control register to 0, every connection
//   released), 0 takes it out again. Any other value does nothing.
//   0 read: the status; bit 0 is busy.
// - 1, 2 write: ar bits 0-7 and 8-15.
// - 4, 5, 6 write: the data bytes dr0, dr1, dr2 of a write; read: the bytes a
//   read command loaded (0xFF while the chip is busy).
// Busy: after each write or read command the status shows busy for a number
// of status reads (busy_reads, 2 at power-up), then ready. A write to a port
// while the chip is busy, or a command during soft reset, is dropped and
// counted (dropped_writes): the chip takes nothing while it works.
//
// Chip address space:
// - 0 to 15: control registers, one byte each (dr0). The chip holds only
//   some bits of a few of them and reads the others as 1: register 1 bits
//   0-5, register 2 bits 0-6, register 6 every bit but bit 4.
//   Register 15 is the clock status: a write clears it; it reads 0x00 until
//   the chip runs on its own clock (register 4 holds 0x03) and lock_reads
//   read commands of it have passed since its write (3 at power-up), and
//   0x33 from then on. With the fault "never locks" it stays 0x00.
// - 0x2000 + bus timeslot (0 to 4095): the connection memory of the CT-bus
//   outputs; 0x3000 + local timeslot: that of the local outputs. A
//   connection word is dr0 = source % 128, dr1 = source / 128 (streams 0 to
//   31) with bit 7 set to connect, dr2 = 0. The chip holds dr0 bits 0-6,
//   dr1 bits 0-4 and 7, dr2 bits 0-2, and reads the others as 1.
// - any other address: the command does nothing (counted, unknown_commands).
// At power-up every control register is 0 and every output disconnected.
//
// Faults for tests: "never ready" (the status shows busy at every read);
// "never locks"; a connection-word byte that reads back otherwise than the
// chip holds it (an XOR mask on data byte 0, 1 or 2 of every read command
// of a connection word).
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/connection_map.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim::switches
{

class Switch812 : public ConnectionMap
{
  public:
    static constexpr unsigned kTimeslots = 4096;
    static constexpr unsigned kControlRegisters = 16;

    struct Layout
    {
        uint32_t index = 0;
        uint32_t data = 0;
    };

    explicit Switch812(Layout layout);
    Switch812(const Switch812&) = delete;
    Switch812& operator=(const Switch812&) = delete;

    // Maps the two registers into the window, as shared mappings (they
    // decode byte accesses only); registers outside the window are left out.
    void map_into(boards::BoardWindow& window);
    const Layout& layout() const { return layout_; }

    // Faults and timing.
    void set_busy_reads(unsigned n) { busy_reads_ = n; }
    void set_never_ready(bool on) { never_ready_ = on; }
    void set_lock_reads(unsigned n) { lock_reads_ = n; }
    void set_never_locks(bool on) { never_locks_ = on; }
    void set_word_readback_fault(unsigned byte, uint8_t xor_mask) { word_fault_.at(byte) = xor_mask; }

    // State, for tests: what the chip holds (before the read-back fill of
    // the bits it does not hold).
    uint8_t control(unsigned ar) const { return control_.at(ar); }
    void set_control(unsigned ar, uint8_t value) { control_.at(ar) = value; }
    using Word = std::array<uint8_t, 3>;
    Word to_bus_word(unsigned bus_ts) const { return to_bus_.at(bus_ts); }
    Word from_bus_word(unsigned local_ts) const { return from_bus_.at(local_ts); }
    uint16_t address() const { return ar_; }
    bool in_reset() const { return in_reset_; }
    uint64_t soft_resets() const { return soft_resets_; }
    uint64_t commits() const { return commits_; }
    uint64_t dropped_writes() const { return dropped_writes_; }
    uint64_t unknown_commands() const { return unknown_commands_; }

    // ConnectionMap: the CT-bus outputs (Bus, timeslot) carry local
    // timeslots, the local outputs (Local, timeslot) bus timeslots.
    std::optional<Endpoint> source_of(Endpoint output) const override;
    std::vector<Connection> connections() const override;

  private:
    class Register;

    uint8_t read_data();
    void write_data(uint8_t value);
    void command(uint8_t value);
    void commit();
    void load();
    bool busy() const { return never_ready_ || busy_left_ > 0; }
    static std::optional<Endpoint> source(const Word& w, Side side);

    Layout layout_;
    uint8_t index_ = 0;
    uint16_t ar_ = 0;
    std::array<uint8_t, 3> dr_{};  // the data bytes a write takes
    std::array<uint8_t, 3> out_{}; // the bytes a read loaded
    std::array<uint8_t, kControlRegisters> control_{};
    std::vector<Word> to_bus_;
    std::vector<Word> from_bus_;
    bool in_reset_ = false;
    unsigned busy_reads_ = 2;
    unsigned busy_left_ = 0;
    bool never_ready_ = false;
    unsigned lock_reads_ = 3;
    unsigned clock_reads_ = 0; // read commands of register 15 since its write
    bool never_locks_ = false;
    std::array<uint8_t, 3> word_fault_{};
    uint64_t soft_resets_ = 0;
    uint64_t commits_ = 0;
    uint64_t dropped_writes_ = 0;
    uint64_t unknown_commands_ = 0;
};

} // namespace sim::switches
