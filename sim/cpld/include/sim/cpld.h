// The board CPLD of the 9054 boards and the module board: indirect ports in
// the board register window through which the host reaches the chips and
// functions behind the CPLD.
//
// A port is four registers at even offsets from its base: select (+0), address
// high byte (+2), address low byte (+4), all 8-bit writes, and the data
// register (+6): a 16-bit write, or an 8-bit or 16-bit read. The CPLD latches
// select and address; the data access performs the operation on whatever the
// select names, with the address high << 8 | low. A 16-bit data read carries
// the target's byte in the low half and kFiller in the high half.
//
// Ports (bases in the board window): port 0 at 66, the second write port at
// 82 (write only: a read of it is not decoded), ports 1, 2 and 3 at 114, 130
// and 146. Which ports a board has, and what each select serves, is the
// board's (the board assembly attaches the targets).
//
// A data access needs a fresh sequence: select, address high and address low
// written in this order since the port's last data access. A data access
// without one (an interleaved or incomplete sequence) does nothing (a read
// gives all ones) and is counted in incomplete_sequences(); so is a data
// access to a select that no target serves, in unserved().
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim::cpld
{

enum class Port : unsigned
{
    Port0 = 0,
    WritePort = 1,
    Port1 = 2,
    Port2 = 3,
    Port3 = 4,
};
constexpr unsigned kPorts = 5;

// A chip or function behind selects of a port.
class CpldTarget
{
  public:
    virtual ~CpldTarget() = default;
    virtual void write(uint8_t select, uint16_t address, uint16_t data) = 0;
    // The chip's byte (the CPLD puts its filler above it).
    virtual uint8_t read(uint8_t select, uint16_t address) = 0;
};

// Byte registers that keep the last value written per (select, address):
// the LED registers, for instance. Reads give the value.
class Latches : public CpldTarget
{
  public:
    void write(uint8_t select, uint16_t address, uint16_t data) override;
    uint8_t read(uint8_t select, uint16_t address) override;
    // The last 16-bit value written to select (any address); -1 when none.
    int32_t value(uint8_t select) const { return last_[select]; }
    uint64_t writes(uint8_t select) const { return writes_[select]; }

  private:
    std::array<int32_t, 256> last_ = filled();
    std::array<uint64_t, 256> writes_{};
    static std::array<int32_t, 256> filled();
};

// A fixed byte: an identification or version register.
class FixedByte : public CpldTarget
{
  public:
    explicit FixedByte(uint8_t value) : value_(value) {}
    void write(uint8_t, uint16_t, uint16_t) override {}
    uint8_t read(uint8_t, uint16_t) override { return value_; }
    void set(uint8_t value) { value_ = value; }

  private:
    uint8_t value_;
};

class Cpld
{
  public:
    static constexpr uint32_t kBase[kPorts] = {66, 82, 114, 130, 146};
    static constexpr uint16_t kFiller = 0xA5;

    // ports: the ports the board has.
    explicit Cpld(std::vector<Port> ports);
    Cpld(const Cpld&) = delete;
    Cpld& operator=(const Cpld&) = delete;

    void map_into(boards::BoardWindow& window);

    // target serves the selects first to last of port (replacing what served
    // them).
    void attach(Port port, uint8_t first, uint8_t last, std::shared_ptr<CpldTarget> target);
    CpldTarget* target(Port port, uint8_t select) const;

    uint64_t incomplete_sequences() const { return incomplete_; }
    uint64_t unserved() const { return unserved_; }
    // Data accesses per port.
    uint64_t data_accesses(Port port) const { return ports_[unsigned(port)].accesses; }

  private:
    class Registers;
    class Register;
    struct PortState
    {
        bool fitted = false;
        uint8_t select = 0, hi = 0, lo = 0;
        unsigned step = 0; // 0 none, 1 select, 2 high, 3 low written
        uint64_t accesses = 0;
        std::array<std::shared_ptr<CpldTarget>, 256> targets{};
    };

    void write_latch(unsigned port, unsigned reg, uint8_t value);
    void write_data(unsigned port, uint16_t value);
    uint16_t read_data(unsigned port, unsigned width);
    CpldTarget* ready(unsigned port);

    std::array<PortState, kPorts> ports_{};
    uint64_t incomplete_ = 0;
    uint64_t unserved_ = 0;
};

} // namespace sim::cpld
