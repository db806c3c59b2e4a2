// Tick timing of a live machine, per board, beside a bare sleep loop.
//
// Each watched board has a tick every `period_us` on an absolute wall-clock
// schedule (deadline n = start + n * period, start being the wall time at
// which the clock thread paces the machine's time to the grid's first point),
// served on the machine's clock thread as the board's own tick is. Each callback is planned on the grid
// itself, at the machine time of its deadline, never from when the previous
// one ran, so the lateness of one tick does not move the next. A tick served
// more than `late_us` after its deadline counts as late; deadlines that passed
// entirely before a tick could be served count as missed (the next tick takes
// the next deadline, as a board's timer does not queue its interrupts). The
// lateness of every tick served goes into a histogram for percentiles.
//
// While the monitor runs, a reference thread sleeps to a grid of the same
// period with clock_nanosleep on absolute deadlines and records its own lateness: what
// this machine's scheduler gives a thread that does nothing else, measured at
// the same time. Both threads run with the smallest timer slack.
#pragma once

#include "sim/machine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim::host
{

// Lateness samples in 10 us buckets up to 100 ms (the last bucket holds the
// rest), with the exact maximum.
class LatenessHistogram
{
  public:
    static constexpr uint64_t kBucketUs = 10;

    LatenessHistogram();
    // One thread adds at a time; any thread may read meanwhile, without a
    // lock (a reading may leave out the sample being added).
    void add(uint64_t lateness_us);
    uint64_t quantile(double q) const;
    uint64_t max() const { return max_.load(std::memory_order_relaxed); }
    uint64_t samples() const { return samples_.load(std::memory_order_relaxed); }

  private:
    std::vector<std::atomic<uint64_t>> buckets_;
    std::atomic<uint64_t> max_{0};
    std::atomic<uint64_t> samples_{0};
};

class TickMonitor
{
  public:
    static constexpr uint64_t kDefaultLateUs = 1000;

    TickMonitor(Machine& machine, std::vector<unsigned> slots, uint64_t period_us = Machine::kTickUs,
                uint64_t late_us = kDefaultLateUs);
    ~TickMonitor();
    TickMonitor(const TickMonitor&) = delete;
    TickMonitor& operator=(const TickMonitor&) = delete;

    // The wall clock in microseconds, for tests that drive a machine that is
    // not live; set before start. With it no reference loop runs.
    void use_wall_clock(std::function<uint64_t()> now_us);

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

    struct Lateness
    {
        uint64_t samples = 0;
        uint64_t p50_us = 0;
        uint64_t p99_us = 0;
        uint64_t max_us = 0;
    };
    // Over every tick served, and over the reference loop's wake-ups.
    Lateness lateness() const;
    Lateness reference_lateness() const;

    // One line per board, e.g. "tick slot 0: 1250 ticks, 0 late, 0 missed, max 310 us",
    // then one comparing the ticks' lateness with the reference loop's.
    std::vector<std::string> report() const;

  private:
    struct Board;
    void begin();
    void plan(Board& b, uint64_t at_us);
    void fire(Board& b);
    void reference_loop();
    uint64_t wall_now() const;

    Machine& machine_;
    const uint64_t period_us_;
    const uint64_t late_us_;
    std::function<uint64_t()> wall_; // empty: the steady clock
    // Held by start, stop and each callback; the figures are read without
    // it, so that a reader never holds up the clock thread.
    mutable std::mutex m_;
    std::vector<std::unique_ptr<Board>> boards_; // fixed at construction
    LatenessHistogram ticks_;
    LatenessHistogram reference_;
    bool running_ = false;
    bool begun_ = false; // the grid has started (on the clock thread)
    uint64_t start_wall_ = 0;
    uint64_t start_machine_ = 0;
    uint64_t reference_start_ = 0;
    std::atomic<bool> reference_stop_{false};
    std::thread reference_thread_;
};

// The smallest timer slack for the calling thread, so that its sleeps end as
// close to their deadlines as the kernel can manage.
void use_minimum_timer_slack();

} // namespace sim::host
