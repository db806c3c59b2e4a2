// The host port of the host-port boards: one set of registers in the board
// register window (BAR 2) through which the host reaches up to ten DSPs, by
// slot 0-9.
//
// Registers (byte offsets in the board window given by the layout; each
// decodes only the accesses listed, anything else at its offset is
// unmodelled):
// - select, 8-bit write: which DSP the port talks to. The board decodes the
//   value as a binary number: 0-4 select slots 0-4 and 8-12 select slots 5-9;
//   5-7 and 13-255 select no DSP. The loaders, which must reach every DSP,
//   write these values (slot, or slot + 3 from slot 5), on every layout. A
//   one-hot value is decoded the same way: 1, 2, 4 and 8 select slots 1, 2, 4
//   and 5, not the DSPs 0-3 it means. Writing the select changes no address.
//   Power-up value 0.
// - control, 16-bit write and read: the selected DSP's host-port control
//   word, kept as written (the loaders write it before an upload).
// - address, 16-bit write and read: the selected DSP's word address; it wraps
//   from 0xFFFF to 0x0000. A DSP that is absent (not fitted in the selected
//   slot, no slot selected, or made absent) does not hold it: the register
//   reads 0xFFFF whatever was written.
// - data, 16-bit read and write: the word at the address; the address does
//   not move.
// - data with increment, 16-bit read and write: a read returns the word at
//   the address and then advances the address by one; a write advances the
//   address first and then stores, so that a block written from address
//   A - 1 lands at A.
//   32-bit read and write at the same offset: two such 16-bit accesses, the
//   first (the lower DSP address) in the low half: a write with the address
//   at A - 1 stores the low half at A and the high half at A + 1; a read
//   with the address at A returns word A + 1 << 16 | word A.
// With no DSP answering, data reads all ones and writes are dropped.
//
// Each DSP's control and address registers are its own: selecting another DSP
// and back finds them as they were.
//
// Tests read and set the registers' state (select, address, control) and
// reach the DSPs (dsp(slot), sim/dsp.h); the DSP words the driver wrote are
// in each DSP's write log.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/dsp.h"

#include <array>
#include <cstdint>
#include <memory>

namespace sim::dsp
{

// Byte offsets of the host port's registers in the board window.
struct HostPortLayout
{
    uint32_t select = 0;
    uint32_t control = 0;
    uint32_t address = 0;
    uint32_t data = 0;
    uint32_t data_inc = 0;
};

class HostPort
{
  public:
    static constexpr unsigned kSlots = 10;
    using Slots = std::array<std::shared_ptr<Dsp>, kSlots>;

    // dsps: the host-port DSPs by slot (null: no DSP in that slot).
    HostPort(HostPortLayout layout, Slots dsps);
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    // Maps the registers into window: the control register shares its
    // offset with other chips that decode other accesses there (the tick's
    // acknowledge byte), the others are exclusive. Registers that lie outside
    // the window are left out.
    void map_into(boards::BoardWindow& window);

    const HostPortLayout& layout() const { return layout_; }
    Dsp* dsp(unsigned slot) const { return slot < kSlots ? dsps_[slot].get() : nullptr; }
    // The slot a select value selects; -1 for none.
    static int slot_of(uint8_t select);

    // State, for tests.
    uint8_t select() const { return select_; }
    uint16_t address(unsigned slot) const { return address_.at(slot); }
    void set_address(unsigned slot, uint16_t value) { address_.at(slot) = value; }
    uint16_t control(unsigned slot) const { return control_.at(slot); }

  private:
    enum class Reg
    {
        Select,
        Control,
        Address,
        Data,
        DataInc,
    };
    class Register;

    // The DSP that answers (selected, fitted, present), or null; its slot.
    Dsp* answering(unsigned* slot) const;
    uint32_t read(Reg reg, unsigned width);
    void write(Reg reg, unsigned width, uint32_t value);

    HostPortLayout layout_;
    Slots dsps_;
    uint8_t select_ = 0;
    std::array<uint16_t, kSlots> address_{};
    std::array<uint16_t, kSlots> control_{};
};

} // namespace sim::dsp
