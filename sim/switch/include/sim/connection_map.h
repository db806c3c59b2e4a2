// What every time-slot switch of a board answers: which source an output
// carries, and where a timeslot goes. The voice fabric asks it of each
// switch to carry samples between DSPs, spans and the CT bus.
//
// An endpoint is one timeslot of one side of the switch:
// - Local: the board's own streams (span streams, DSP streams), or on the
//   stream switches of the FPGA boards one of their port numbers;
// - Bus: the CT bus, the public timeslot bus between boards.
// On the time-slot switches a port is stream x 128 + slot (streams 0 to 31).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::switches
{

enum class Side : uint8_t
{
    Local,
    Bus,
};

struct Endpoint
{
    Side side = Side::Local;
    uint32_t port = 0;

    uint32_t stream() const { return port / 128; }
    uint32_t slot() const { return port % 128; }
    auto operator<=>(const Endpoint&) const = default;
};

inline Endpoint local(uint32_t stream, uint32_t slot)
{
    return Endpoint{Side::Local, stream * 128 + slot};
}
inline Endpoint bus(uint32_t stream, uint32_t slot)
{
    return Endpoint{Side::Bus, stream * 128 + slot};
}
inline Endpoint local_port(uint32_t port)
{
    return Endpoint{Side::Local, port};
}
inline Endpoint bus_port(uint32_t port)
{
    return Endpoint{Side::Bus, port};
}

// One connected output and the source it carries.
struct Connection
{
    Endpoint output;
    Endpoint source;
    auto operator<=>(const Connection&) const = default;
};

// "L(3,5)" or "B(3,5)" on the time-slot switches; "L1287" for a port switch.
std::string to_string(const Endpoint& e, bool ports = false);
std::string to_string(const Connection& c, bool ports = false);

class ConnectionMap
{
  public:
    virtual ~ConnectionMap() = default;
    // The source the output carries now; none when it is disconnected or
    // not an output of this switch.
    virtual std::optional<Endpoint> source_of(Endpoint output) const = 0;
    // Every connected output with its source, in the order of the outputs
    // (Local before Bus, then by port).
    virtual std::vector<Connection> connections() const = 0;
    // Where a timeslot goes: every output that carries source, in order.
    std::vector<Endpoint> destinations_of(Endpoint source) const;
    // Counts the changes of the connections: while it stays the same, so do
    // they (the voice fabric keeps its copy of them until it moves).
    uint64_t revision() const { return revision_; }

  protected:
    void changed() { ++revision_; }

  private:
    uint64_t revision_ = 0;
};

} // namespace sim::switches
