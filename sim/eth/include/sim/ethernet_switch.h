// The 88E6131 Ethernet switch of the Ethernet module, as its management
// (clause 22) frames reach it: each device address (0-31) holds 32 registers
// of 16 bits that read back what was written and start at 0.
//
// A frame's header is its first 16 bits: bits 15-14 start (01), bits 13-12
// operation (01 write, 10 read), bits 11-7 device address, bits 6-2
// register, bits 1-0 turnaround (10 on a write, 00 on a read as the host
// sends it). A header whose start, operation or turnaround is none of these
// is no frame: it is counted and does nothing.
//
// The switch forwards between the module's controller and the echo canceller
// whatever its port registers say (the host keeps port 1 off while it
// uploads the echo canceller's image); the port registers are state only.
//
// Faults tests set: a register that reads a fixed value whatever was written
// (a port state that does not take).
//
// State tests read: every register, the writes in order, the frames that
// were not frames.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sim::eth
{

class EthernetSwitch
{
  public:
    struct Frame
    {
        bool valid = false;
        bool write = false;
        uint8_t device = 0;
        uint8_t reg = 0;
    };
    static Frame decode(uint16_t header);

    uint16_t read(uint8_t device, uint8_t reg);
    void write(uint8_t device, uint8_t reg, uint16_t value);

    uint16_t value(uint8_t device, uint8_t reg) const { return regs_.at(device & 31).at(reg & 31); }

    struct Write
    {
        uint8_t device;
        uint8_t reg;
        uint16_t value;
        bool operator==(const Write&) const = default;
    };
    const std::vector<Write>& writes() const { return writes_; }
    void count_malformed() { ++malformed_; }
    uint64_t malformed() const { return malformed_; }

    // The register reads value whatever is written; nullopt ends the fault.
    void set_stuck(uint8_t device, uint8_t reg, std::optional<uint16_t> value);

  private:
    std::array<std::array<uint16_t, 32>, 32> regs_{};
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> stuck_;
    std::vector<Write> writes_;
    uint64_t malformed_ = 0;
};

} // namespace sim::eth
