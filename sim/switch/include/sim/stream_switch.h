// The port-based stream switches in the FPGA of the 120e and 32e boards, in
// the board register window. Each connects a destination port to a source
// port; the registers are write-only latches (16-bit accesses only), and
// every access the switch decodes is logged in order for tests.
//
// 120e (StreamSwitch120e):
// - 144, 16-bit write: the destination port, latched;
// - 96, 16-bit write: the source port; the latched destination takes it;
// - 128 and 130, 16-bit read: read 0 and are logged (the board reads them
//   around a group of connections; what the FPGA does with them is not
//   known).
// Ports 0-1279 are ten DSP blocks of 128, 1280-1407 the span block; any
// other port number is kept as written.
//
// 32e (StreamSwitch32e):
// - 64, 16-bit write: the write enable, nonzero while connections are
//   written;
// - 74, 16-bit write: the destination port, latched;
// - 76, 16-bit write: the source port; the latched destination takes it
//   while the write enable is set. A source written without it is logged
//   and changes nothing.
// Ports 0-4095; other numbers are kept as written.
//
// At power-up no port is connected.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/connection_map.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sim::switches
{

class StreamSwitch : public ConnectionMap
{
  public:
    struct Event
    {
        enum class Kind
        {
            Connect, // destination takes source
            Ignored, // a source written without the write enable (32e)
            Read,    // a read of a logged register (120e: 128, 130)
            Enable,  // the write enable written (32e); source holds the value
        };
        Kind kind = Kind::Connect;
        uint32_t offset = 0; // the register
        uint16_t destination = 0;
        uint16_t source = 0;
        bool operator==(const Event&) const = default;
    };

    StreamSwitch(const StreamSwitch&) = delete;
    StreamSwitch& operator=(const StreamSwitch&) = delete;

    virtual void map_into(boards::BoardWindow& window) = 0;

    const std::vector<Event>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // The source port a destination port takes; -1 for none.
    int32_t source_port(uint16_t destination) const;

    // ConnectionMap over Local ports.
    std::optional<Endpoint> source_of(Endpoint output) const override;
    std::vector<Connection> connections() const override;

  protected:
    StreamSwitch() = default;
    class Register;
    void map_register(boards::BoardWindow& window, const char* name, uint32_t offset, bool write);
    virtual uint16_t on_read(uint32_t offset) = 0;
    virtual void on_write(uint32_t offset, uint16_t value) = 0;
    void connect(uint32_t offset, uint16_t destination, uint16_t source);

    std::map<uint16_t, uint16_t> ports_; // destination -> source
    std::vector<Event> log_;
};

class StreamSwitch120e : public StreamSwitch
{
  public:
    static constexpr uint32_t kOpen = 128;
    static constexpr uint32_t kClose = 130;
    static constexpr uint32_t kDestination = 144;
    static constexpr uint32_t kSource = 96;

    void map_into(boards::BoardWindow& window) override;

  private:
    uint16_t on_read(uint32_t offset) override;
    void on_write(uint32_t offset, uint16_t value) override;
    uint16_t destination_ = 0;
};

class StreamSwitch32e : public StreamSwitch
{
  public:
    static constexpr uint32_t kEnable = 64;
    static constexpr uint32_t kDestination = 74;
    static constexpr uint32_t kSource = 76;

    void map_into(boards::BoardWindow& window) override;
    bool write_enabled() const { return enable_ != 0; }

  private:
    uint16_t on_read(uint32_t offset) override;
    void on_write(uint32_t offset, uint16_t value) override;
    uint16_t enable_ = 0;
    uint16_t destination_ = 0;
};

} // namespace sim::switches
