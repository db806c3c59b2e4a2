// What the analog module board's CPLD serves behind its indirect port 0
// (code 341; the port itself is sim/cpld.h): the serial bus of the line chips
// (sim/line_chips.h), their reset line, the module kind, and the recorder
// module's converter. The board assembly attaches it to the selects below;
// the address bytes play no part here.
//
// | select | data   | what                                                       |
// |--------|--------|------------------------------------------------------------|
// | 0      | write  | line-chip builds: the serial write's control byte;         |
// |        |        | kind 6: the converter channel; kind 5: the E&M hook mask   |
// | 16     | write  | line-chip builds: the serial write's register;             |
// |        |        | kind 6: starts a conversion of the channel; kind 5: logged |
// | 32     | write  | the serial write: sends control, register and data         |
// | 48     | write  | the serial read's control byte                             |
// | 96     | write  | the serial read's register: sends control and register and |
// |        |        | shifts the answer in                                       |
// | 112    | read   | the serial read's answer                                   |
// | 128    | write  | the chips' reset line: nonzero runs, 0 holds in reset      |
// | 64     | read   | the module kind                                            |
// | 16     | read   | kind 6: the converted value                                |
// Any other read of these selects gives 0xFF; a write to a read select does
// nothing.
//
// Serial bus: the control byte is bit 7 broadcast, bit 6 read, bit 5 always
// 1, and the channel number bit-reversed, over bits 0-4 on the Si3217x
// builds and over bits 0-3 on the Si3050 build (bit 4 not decoded). A
// broadcast write reaches every channel; a broadcast read answers the AND of
// every channel's register. A control byte without bit 5, or whose read bit
// does not suit the transaction, is ignored (bad_controls); a channel no chip
// answers, the chips held in reset and a board without chips read 0xFF. A
// transaction takes kTransactionUs of machine time: one started before the
// last has ended is lost (overruns), and an answer read before its end gives
// the previous answer (early_reads).
//
// Module kinds and their chips, channel n:
// - 8: eight Si3217x, channel n the subscriber channel of chip n;
// - 9: four Si3217x with VDAA, channel n of chip n / 2, the subscriber
//   channel for even n and the VDAA channel for odd n;
// - 7: eight Si3050, channel n the DAA of chip n;
// - 6: the recorder module, no chips: eight converter channels whose value
//   the test sets; a conversion takes kConvertUs and a read before its end
//   gives the previous value;
// - 5: the E&M module, no chips; any other kind: no chips.
// The reset line is held at 0 (in reset) at power-up: the chips answer once
// it is 1. A pulse to 0 of at least kResetLowUs and back resets every chip
// (resets); a shorter pulse does nothing.
//
// Every data write is logged (select and value) for tests, up to kLogged.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/cpld.h"
#include "sim/line_chips.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim::line
{

class ModuleCpld : public cpld::CpldTarget
{
  public:
    // The selects it serves.
    static constexpr uint8_t kSelects[] = {0, 16, 32, 48, 64, 96, 112, 128};
    static constexpr unsigned kChannels = 8;
    static constexpr uint64_t kTransactionUs = 24;
    static constexpr uint64_t kConvertUs = 20;
    static constexpr uint64_t kResetLowUs = 1000;
    static constexpr size_t kLogged = 65536;

    // chips_fitted false: the build's chips are missing (a silent bus).
    ModuleCpld(Clock clock, uint8_t kind, bool chips_fitted = true);

    void write(uint8_t select, uint16_t address, uint16_t data) override;
    uint8_t read(uint8_t select, uint16_t address) override;

    uint8_t kind() const { return kind_; }
    bool chips_fitted() const { return fitted_; }
    // The channels of the build; null where there is none.
    SubscriberChannel* subscriber(unsigned channel);
    TrunkChannel* trunk(unsigned channel);
    Si3217x* si3217x(unsigned chip) { return chip < si3217x_.size() ? si3217x_[chip].get() : nullptr; }
    Si3050* si3050(unsigned chip) { return chip < si3050_.size() ? si3050_[chip].get() : nullptr; }

    bool reset_line() const { return reset_line_; }
    uint64_t resets() const { return resets_; }

    void set_converter(unsigned channel, uint8_t value) { converter_.at(channel) = value; }
    uint8_t em_hook_mask() const { return em_mask_; }

    struct PortWrite
    {
        uint8_t select;
        uint16_t value;
        bool operator==(const PortWrite&) const = default;
    };
    const std::vector<PortWrite>& writes() const { return writes_; }
    std::vector<PortWrite> take_writes();

    uint64_t transactions() const { return transactions_; }
    uint64_t overruns() const { return overruns_; }
    uint64_t early_reads() const { return early_reads_; }
    uint64_t bad_controls() const { return bad_controls_; }

  private:
    bool line_chip_build() const { return kind_ == 7 || kind_ == 8 || kind_ == 9; }
    // The channels a control byte names (all of them for a broadcast).
    std::vector<LineChannel*> addressed(uint8_t control);
    LineChannel* channel(unsigned n);
    bool begin_transaction();
    void serial_write(uint8_t control, uint8_t reg, uint8_t data);
    void serial_read(uint8_t control, uint8_t reg);
    void set_reset_line(bool run);

    Clock clock_;
    uint8_t kind_;
    bool fitted_;
    std::vector<std::unique_ptr<Si3217x>> si3217x_;
    std::vector<std::unique_ptr<Si3050>> si3050_;

    uint8_t write_control_ = 0;
    uint8_t write_reg_ = 0;
    uint8_t read_control_ = 0;
    uint8_t answer_ = 0xFF;
    uint8_t previous_answer_ = 0xFF;
    uint64_t busy_until_ = 0;
    bool reset_line_ = false;
    bool held_since_power_up_ = true;
    uint64_t reset_low_since_ = 0;
    uint64_t resets_ = 0;

    std::array<uint8_t, kChannels> converter_{};
    uint8_t converter_channel_ = 0;
    uint8_t converted_ = 0xFF;
    uint8_t previous_converted_ = 0xFF;
    uint64_t conversion_end_ = 0;
    uint8_t em_mask_ = 0;

    std::vector<PortWrite> writes_;
    uint64_t transactions_ = 0;
    uint64_t overruns_ = 0;
    uint64_t early_reads_ = 0;
    uint64_t bad_controls_ = 0;
};

} // namespace sim::line
