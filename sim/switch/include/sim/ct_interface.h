// The CT-interface switch: a 16-bit time-slot switch chip between the
// board's local streams (span streams, DSP streams) and the CT bus, reached
// through an address register and a data register in the board register
// window.
//
// Registers (16-bit accesses only; anything else at their offsets is not
// decoded):
// - address, 16-bit write: the chip address of the next data access.
// - data, 16-bit read and write: the chip register or connection word at the
//   address.
// Chip address space:
// - 0 to 63: registers, kept as written and read back whole, except:
//   register 0, the control register: bit 1 chooses the connection memory
//   that connection words go to (set: the CT-bus outputs; clear: the local
//   outputs);
//   register 2: a write with bit 2 set starts the chip's reset, and bit 2
//   then reads 1 until reset_us of machine time (500 us at power-up) have
//   passed since that write, 0 afterwards (the other bits read as written).
// - 0x2000 | stream << 8 | slot (streams 0 to 31, slots 0 to 127): the
//   connection word of output (stream, slot) in the memory register 0
//   chooses. A word is source stream << 8 | source slot (a local source),
//   with bit 14 set for a source on the CT-bus side; bit 15 set disconnects
//   the output (0xC000 is the word for "off"). The words read back whole.
//   Slots 128 to 255 hold nothing.
// - any other address: writes are dropped, reads give 0xFFFF (counted,
//   undecoded).
// At power-up every register is 0 and every output of both memories holds
// 0xC000 (disconnected).
//
// The bus gate, when the board sets one, says whether the bridge drives the
// chip's bus cycles as it needs; while it says no, an access is garbled: a
// write is dropped, a read gives 0xFFFF, and both are counted.
//
// Faults for tests: the reset bit stuck at 1; a register whose read-back
// differs from what it holds (an XOR mask); the n-th connection word written
// from now on is stored with bit 0 flipped, so that its read-back differs.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/connection_map.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim::switches
{

class CtInterface : public ConnectionMap
{
  public:
    static constexpr unsigned kRegisters = 64;
    static constexpr unsigned kStreams = 32;
    static constexpr unsigned kSlots = 128;
    static constexpr uint16_t kOff = 0xC000;

    struct Layout
    {
        uint32_t address = 0;
        uint32_t data = 0;
    };
    enum class Memory
    {
        CtBus, // outputs toward the CT bus (register 0 bit 1 set)
        Local, // the local outputs
    };

    // now: the machine time in microseconds.
    CtInterface(Layout layout, std::function<uint64_t()> now);
    CtInterface(const CtInterface&) = delete;
    CtInterface& operator=(const CtInterface&) = delete;

    // Maps the two registers into the window; registers outside it are left
    // out.
    void map_into(boards::BoardWindow& window);
    const Layout& layout() const { return layout_; }
    void set_bus_gate(std::function<bool()> ready) { gate_ = std::move(ready); }

    // Timing and faults.
    void set_reset_us(uint64_t us) { reset_us_ = us; }
    void set_reset_stuck(bool on) { reset_stuck_ = on; }
    void set_register_fault(unsigned reg, uint16_t xor_mask) { fault_.at(reg) = xor_mask; }
    // 1: the next connection word written; 0: none.
    void corrupt_connection_write(uint64_t n) { corrupt_at_ = n ? connection_writes_ + n : 0; }

    // State, for tests.
    uint16_t reg(unsigned r) const { return regs_.at(r); }
    void set_reg(unsigned r, uint16_t value) { regs_.at(r) = value; }
    uint16_t word(Memory m, unsigned stream, unsigned slot) const;
    bool resetting() const;
    uint64_t connection_writes() const { return connection_writes_; }
    uint64_t garbled() const { return garbled_; }
    uint64_t undecoded() const { return undecoded_; }

    // ConnectionMap: the local outputs (Local, port), the CT-bus outputs
    // (Bus, port); a source with bit 14 is a Bus endpoint.
    std::optional<Endpoint> source_of(Endpoint output) const override;
    std::vector<Connection> connections() const override;

  private:
    class Register;

    uint16_t read_data();
    void write_data(uint16_t value);
    bool gated();
    std::vector<uint16_t>& memory(Memory m) { return m == Memory::CtBus ? ct_bus_ : local_; }
    const std::vector<uint16_t>* connection(uint16_t address, Memory* which) const;

    Layout layout_;
    std::function<uint64_t()> now_;
    std::function<bool()> gate_;
    uint16_t address_ = 0;
    std::array<uint16_t, kRegisters> regs_{};
    std::array<uint16_t, kRegisters> fault_{};
    std::vector<uint16_t> ct_bus_;
    std::vector<uint16_t> local_;
    uint64_t reset_us_ = 500;
    uint64_t reset_until_ = 0;
    bool reset_started_ = false;
    bool reset_stuck_ = false;
    uint64_t connection_writes_ = 0;
    uint64_t corrupt_at_ = 0;
    uint64_t garbled_ = 0;
    uint64_t undecoded_ = 0;
};

} // namespace sim::switches
