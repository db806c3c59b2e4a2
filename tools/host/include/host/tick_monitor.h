// Tick timing of a live machine, per board.
//
// Each watched board has a tick every `period_us` on an absolute wall-clock
// schedule (deadline n = start + n * period), served on the machine's clock
// thread as the board's own tick is. A tick served more than `late_us` after
// its deadline counts as late; deadlines that passed entirely before a tick
// could be served count as missed (the next tick takes the next deadline, as
// a board's timer does not queue its interrupts). The lateness of every tick
// served goes into a histogram for percentiles.
#pragma once

#include "sim/machine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::host {

class TickMonitor
{
  public:
    static constexpr uint64_t kDefaultLateUs = 1000;

    TickMonitor(Machine& machine, std::vector<unsigned> slots, uint64_t period_us = Machine::kTickUs,
                uint64_t late_us = kDefaultLateUs);
    ~TickMonitor();
    TickMonitor(const TickMonitor&) = delete;
    TickMonitor& operator=(const TickMonitor&) = delete;

    // The machine should be live. A callback already taken by the clock
    // thread may still run after stop: destroy the monitor only once the
    // machine's live mode has stopped too.
    void start();
    void stop();

    struct Counts
    {
        unsigned slot = 0;
        uint64_t ticks = 0;
        uint64_t late = 0;
        uint64_t missed = 0;
        uint64_t max_lateness_us = 0;
    };
    std::vector<Counts> counts() const;
    // Lateness at quantile q (0..1) over every tick served, in microseconds
    // (resolution 10 us below 100 ms).
    uint64_t lateness_quantile(double q) const;
    uint64_t max_lateness_us() const;
    // One line per board, e.g. "tick slot 0: 1250 ticks, 0 late, 0 missed, max 310 us".
    std::vector<std::string> report() const;

  private:
    struct Board;
    void fire(Board& b);

    Machine& machine_;
    const uint64_t period_us_;
    const uint64_t late_us_;
    mutable std::mutex m_;
    std::vector<std::unique_ptr<Board>> boards_;
    std::vector<uint64_t> histogram_; // 10 us buckets
    uint64_t max_us_ = 0;
    bool running_ = false;
};

} // namespace sim::host
