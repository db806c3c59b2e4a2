// The MT9075 E1 framer of the host-port digital boards (one per span) and
// the framer ports through which the host reaches them.
//
// Ports: one address port shared by every span's framer and one data port
// per span, all 8-bit, in the board register window. An address byte 0x20
// makes the next data write the framer's page; an address byte 0x30-0x3F
// addresses register (address & 0x0F) of the current page (so register t and
// t | 16 are one cell). A data access belongs to the framer only after an
// address write (the address phase): a span whose data port is the address
// port takes writes there alternately as address and data, and a data port
// that shares its offset with another chip's register leaves that register
// to the other chip outside an address phase. An address byte that is
// neither form is counted (bad_addresses) and addresses nothing.
//
// Registers (page/register), 16 per page, pages 0-8:
// - p3r15: identification, 0xAA (set_id: 0x55 for a framer that does not
//   answer); read only.
// - p3r0, live line status, read only: bit 7 no basic frame alignment (also
//   without signal), bit 6 loss of signal, bit 5 AIS received, bit 1 frame
//   alignment found; the others 0. A good line reads 0x02.
// - p4r11, live, read only: bit 7 remote alarm received, bit 2 no CRC-4
//   multiframe alignment (also without frame alignment); the others 0.
// - p5r1-15: transmit CAS: register t sends the ABCD of timeslot t in its high
//   nibble and of timeslot t + 16 in its low nibble; reads back.
// - p6r1-15: received CAS in the same form, from the span's line; read only.
// - every other register stores and reads back (0 at power-up).
// A test may give any register a reader (set_reader) that supplies what it
// reads, for example a value that follows machine time.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim::framer
{

class Mt9075 : public SpanChip
{
  public:
    static constexpr unsigned kPages = 9;
    static constexpr unsigned kRegisters = 16;
    static constexpr uint8_t kId = 0xAA;

    Mt9075();
    Mt9075(const Mt9075&) = delete;
    Mt9075& operator=(const Mt9075&) = delete;

    // The framer's side of its ports.
    void address(uint8_t value);
    void write_data(uint8_t value);
    uint8_t read_data();

    // A register as the host reads it, without the effects of an access.
    uint8_t reg(unsigned page, unsigned reg) const;
    // Sets a stored register (transmit CAS and the plain ones).
    void set_reg(unsigned page, unsigned reg, uint8_t value);
    void set_id(uint8_t value) { id_ = value; }
    void set_reader(unsigned page, unsigned reg, std::function<uint8_t()> reader);
    uint8_t page() const { return page_; }
    // Data writes the host made to a register.
    uint64_t writes(unsigned page, unsigned reg) const { return writes_.at(page).at(reg); }
    uint64_t bad_addresses() const { return bad_addresses_; }

    SpanPort& span() { return span_; }

    uint8_t tx_cas(unsigned span, unsigned ts) const override;

  private:
    enum class Next
    {
        None,
        Page,
        Register,
    };

    std::array<std::array<uint8_t, kRegisters>, kPages> regs_{};
    std::array<std::array<uint64_t, kRegisters>, kPages> writes_{};
    std::array<std::array<std::function<uint8_t()>, kRegisters>, kPages> readers_{};
    uint8_t id_ = kId;
    uint8_t page_ = 0;
    uint8_t reg_ = 0;
    Next next_ = Next::None;
    uint64_t bad_addresses_ = 0;
    SpanPort span_;
};

// The framer ports of a board: the address port and each span's data port
// (offsets in the board window), over the spans' framers.
class Mt9075Ports
{
  public:
    Mt9075Ports(uint32_t address_port, std::vector<uint32_t> data_ports,
                std::vector<std::shared_ptr<Mt9075>> framers);
    Mt9075Ports(const Mt9075Ports&) = delete;
    Mt9075Ports& operator=(const Mt9075Ports&) = delete;

    void map_into(boards::BoardWindow& window);

    Mt9075& framer(unsigned span) const { return *framers_.at(span); }
    unsigned spans() const { return unsigned(framers_.size()); }
    uint32_t address_port() const { return address_port_; }
    uint32_t data_port(unsigned span) const { return data_ports_.at(span); }

  private:
    class Port;
    bool pending_ = false; // an address write waits for its data access
    uint32_t address_port_;
    std::vector<uint32_t> data_ports_;
    std::vector<std::shared_ptr<Mt9075>> framers_;
};

} // namespace sim::framer
