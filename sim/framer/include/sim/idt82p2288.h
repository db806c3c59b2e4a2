// The IDT82P2288 octal E1/T1 framer: one chip of eight spans, 256 byte
// registers per span. A register's address is span x 256 + register; the
// chip globals sit in span 0's range. An address from 0x800 on addresses
// nothing (bad_addresses).
//
// Registers:
// - 0x000: identification, read only (kId; set_id).
// - 0x004: the chip reset: reads 0 whatever is written.
// - per span, live line status, read only:
//   0x4F bit 0 loss of signal, bit 2 remote alarm received, bit 3 AIS
//   received; 0xB9 bit 0 no frame alignment (also without signal), bit 3 no
//   CRC-4 multiframe alignment (E1); 0x36 and 0x5F read 0.
// - 0x2B: bit 2 set puts the span in line loopback (its received line goes
//   back out); reads back.
// - transmit signalling, indirect: a write of 0x40 + t to 0xC9 selects
//   timeslot t; 0xC8 is the busy flag (reads 1 for the reads set by
//   set_tx_busy after each selection, then 0; 0 by default); a write to 0xCA sets the ABCD
//   (low nibble) that timeslot t sends. 0xC9 and 0xCA read back.
// - receive signalling, indirect: a write of 0x80 + t to 0xD4 selects
//   timeslot t; 0xD3 is its busy flag (set_rx_busy); 0xD5 reads the ABCD
//   received on t.
// - change indication 0xD6-0xD9: channel c's bit is bit c % 8 of 0xD6 + c / 8
//   (0xD9 has 6 bits). Channel c counts the timeslots 1-15 and 17-31 of an
//   E1 span from 0, timeslots 1-24 of a T1 span (set_t1). A bit is set when
//   the channel's received ABCD changes; reading does not clear it; writing
//   1 clears it (write 1 to clear).
// - every other register stores and reads back (0 at power-up); a register
//   may be made to read a fixed value (set_stuck).
// The chip logs the writes it takes (address, value), in order.
//
// Three wirings reach the chips (the board assembly chooses): the window
// ports (IdtWindowPorts), and CPLD selects (IdtCpldTarget).
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/cpld.h"
#include "sim/span_port.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace sim::framer
{

class Idt82p2288 : public SpanChip
{
  public:
    static constexpr unsigned kSpans = 8;
    static constexpr uint32_t kRegisters = kSpans * 256;
    static constexpr uint8_t kId = 3;

    Idt82p2288();
    Idt82p2288(const Idt82p2288&) = delete;
    Idt82p2288& operator=(const Idt82p2288&) = delete;

    // The host's accesses.
    void write(uint32_t address, uint8_t value);
    uint8_t read(uint32_t address);

    // A register as the host reads it, without the effects of a read.
    uint8_t reg(uint32_t address) const;
    void set_reg(uint32_t address, uint8_t value);
    void set_id(uint8_t value) { id_ = value; }
    void set_stuck(uint32_t address, uint8_t value) { stuck_[address] = value; }
    void set_t1(bool t1) { t1_ = t1; }
    // Each later selection (of any timeslot, or of timeslot ts) stays busy
    // for this many reads of its busy flag.
    void set_tx_busy(unsigned reads) { tx_busy_reads_.fill(reads); }
    void set_rx_busy(unsigned reads) { rx_busy_reads_.fill(reads); }
    void set_rx_busy(unsigned ts, unsigned reads) { rx_busy_reads_.at(ts) = reads; }

    const std::vector<std::pair<uint16_t, uint8_t>>& write_log() const { return log_; }
    void clear_write_log() { log_.clear(); }
    // The values written to one address, in order.
    std::vector<uint8_t> writes_to(uint32_t address) const;
    uint64_t bad_addresses() const { return bad_addresses_; }

    SpanPort& span(unsigned s) { return spans_.at(s).port; }
    // The change-indication bits of a span as a 32-bit word (0xD6 low byte).
    uint32_t cas_changes(unsigned s) const;

    uint8_t tx_cas(unsigned span, unsigned ts) const override { return spans_.at(span).tx_cas.at(ts); }
    Loopback loopback(unsigned span) const override;
    void rx_cas_changed(unsigned span, unsigned ts) override;

  private:
    struct Span
    {
        Span(Idt82p2288& chip, unsigned s) : port(chip, s) {}
        SpanPort port;
        std::array<uint8_t, kTimeslots> tx_cas{};
        uint8_t tx_ts = 0, rx_ts = 0;
        unsigned tx_busy = 0, rx_busy = 0;
        std::array<uint8_t, 4> changes{};
    };

    int channel_of(unsigned ts) const;

    std::array<uint8_t, kRegisters> regs_{};
    std::vector<Span> spans_;
    std::map<uint32_t, uint8_t> stuck_;
    std::vector<std::pair<uint16_t, uint8_t>> log_;
    uint8_t id_ = kId;
    bool t1_ = false;
    std::array<unsigned, kTimeslots> tx_busy_reads_{}, rx_busy_reads_{};
    uint64_t bad_addresses_ = 0;
};

// The window wiring: a 16-bit address register at +4 and the data byte of
// chip 1 at +54, of chip 0 at +48.
class IdtWindowPorts
{
  public:
    static constexpr uint32_t kAddress = 4;
    static constexpr uint32_t kData0 = 48;
    static constexpr uint32_t kData1 = 54;

    explicit IdtWindowPorts(std::vector<std::shared_ptr<Idt82p2288>> chips);
    void map_into(boards::BoardWindow& window);
    uint16_t address() const { return address_; }

  private:
    class Port;
    std::vector<std::shared_ptr<Idt82p2288>> chips_;
    uint16_t address_ = 0;
};

// One chip behind CPLD selects: the address high and low bytes are the
// chip's address, the low byte of the data its value.
class IdtCpldTarget : public cpld::CpldTarget
{
  public:
    explicit IdtCpldTarget(std::shared_ptr<Idt82p2288> chip) : chip_(std::move(chip)) {}
    void write(uint8_t, uint16_t address, uint16_t data) override { chip_->write(address, uint8_t(data)); }
    uint8_t read(uint8_t, uint16_t address) override { return chip_->read(address); }

  private:
    std::shared_ptr<Idt82p2288> chip_;
};

} // namespace sim::framer
