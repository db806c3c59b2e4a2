// The network inside the Ethernet module of a board: the stations behind its
// switch (the module's TCP/IP controller and the echo canceller), which
// exchange UDP datagrams in machine time. No real network traffic: a datagram
// is a record handed from one station to another.
//
// A station answers to one IPv4 address and one MAC address (both may change,
// as a controller's source address registers do). Address resolution finds
// the station that holds an address now. A datagram sent at machine time T
// with delay D reaches the station that holds its destination address at
// T + D; a datagram that no station holds then is lost (and counted).
//
// Time is the machine's clock. Nothing runs on its own: the stations' pending
// work (datagrams under way, timers a station set) runs when a station asks
// for it (run_due), which the controller does on every access the host makes
// to it, in order of due time and then of scheduling, each as of the time it
// fell due. So the same accesses at the same machine times always give the
// same exchange, however seldom the host looks.
//
// Every datagram sent is kept in the log, in sending order, with its sending
// time, for tests.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim::eth
{

using Ipv4 = std::array<uint8_t, 4>;
using Mac = std::array<uint8_t, 6>;

struct Datagram
{
    Ipv4 src_ip{};
    uint16_t src_port = 0;
    Ipv4 dst_ip{};
    uint16_t dst_port = 0;
    std::vector<uint8_t> data;
};

class Station
{
  public:
    virtual ~Station() = default;
    virtual Ipv4 ip() const = 0;
    virtual Mac mac() const = 0;
    // A datagram addressed to the station's address arrives.
    virtual void receive(const Datagram& d) = 0;
};

class UdpNetwork
{
  public:
    using Timer = uint64_t;
    // How long a datagram takes from station to station when its sender
    // gives no other delay.
    static constexpr uint64_t kLatencyUs = 20;

    explicit UdpNetwork(const kernel::Clock& clock) : clock_(clock) {}
    UdpNetwork(const UdpNetwork&) = delete;
    UdpNetwork& operator=(const UdpNetwork&) = delete;

    // The network does not own its stations; each must stay until it is
    // detached or the network goes.
    void attach(Station* station);
    void detach(Station* station);

    // The MAC address of the station that holds ip now.
    std::optional<Mac> resolve(const Ipv4& ip) const;

    // Sends d, to arrive after delay_us of machine time.
    void send(Datagram d, uint64_t delay_us = kLatencyUs);
    // Runs f once the clock reaches now + delay_us; a timer can be cancelled
    // until it runs.
    Timer after(uint64_t delay_us, std::function<void()> f);
    void cancel(Timer timer);

    // Runs everything that is due by the clock's time now.
    void run_due();

    // The clock's time; while due work runs, the time it fell due, so that
    // what it schedules counts from then.
    uint64_t now_us() const { return running_ ? current_us_ : clock_.now_us(); }

    struct Sent
    {
        uint64_t at_us;
        Datagram datagram;
    };
    const std::vector<Sent>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Datagrams whose destination no station held when they arrived.
    uint64_t lost() const { return lost_; }

  private:
    struct Due
    {
        uint64_t at;
        uint64_t order;
        std::function<void()> f;
    };
    void deliver(const Datagram& d);

    const kernel::Clock& clock_;
    std::vector<Station*> stations_;
    std::vector<Due> due_; // kept sorted by (at, order)
    uint64_t order_ = 0;
    bool running_ = false;
    uint64_t current_us_ = 0;
    std::vector<Sent> log_;
    uint64_t lost_ = 0;
};

} // namespace sim::eth
