#include "host/tick_monitor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <sys/prctl.h>
#include <time.h>

namespace sim::host
{

namespace
{
constexpr size_t kBuckets = 10000; // up to 100 ms

uint64_t steady_us()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

void use_minimum_timer_slack()
{
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

LatenessHistogram::LatenessHistogram() : buckets_(kBuckets) {}

namespace
{
// The one writer's increment of a figure that others read.
void bump(std::atomic<uint64_t>& v, uint64_t by = 1)
{
    v.store(v.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}
void raise_to(std::atomic<uint64_t>& v, uint64_t to)
{
    if (to > v.load(std::memory_order_relaxed))
        v.store(to, std::memory_order_relaxed);
}
} // namespace

void LatenessHistogram::add(uint64_t lateness_us)
{
    bump(buckets_[std::min<uint64_t>(lateness_us / kBucketUs, kBuckets - 1)]);
    raise_to(max_, lateness_us);
    bump(samples_);
}

uint64_t LatenessHistogram::quantile(double q) const
{
    const uint64_t samples = this->samples();
    const uint64_t max = this->max();
    if (samples == 0)
        return 0;
    const uint64_t want = std::max<uint64_t>(1, uint64_t(q * double(samples) + 0.5));
    uint64_t seen = 0;
    for (size_t i = 0; i < buckets_.size(); ++i)
    {
        seen += buckets_[i].load(std::memory_order_relaxed);
        if (seen >= want)
            return i + 1 == buckets_.size() ? max : std::min<uint64_t>((i + 1) * kBucketUs, max);
    }
    return max;
}

struct TickMonitor::Board
{
    unsigned slot = 0;
    // Written by the callbacks only, read by anyone.
    std::atomic<uint64_t> ticks{0};
    std::atomic<uint64_t> late{0};
    std::atomic<uint64_t> missed{0};
    std::atomic<uint64_t> max_lateness_us{0};
    uint64_t next = 1; // the deadline the pending callback serves
    kernel::Clock::Id pending = 0;
};

TickMonitor::TickMonitor(Machine& machine, std::vector<unsigned> slots, uint64_t period_us, uint64_t late_us)
    : machine_(machine), period_us_(period_us ? period_us : 1), late_us_(late_us)
{
    for (unsigned s : slots)
    {
        auto b = std::make_unique<Board>();
        b->slot = s;
        boards_.push_back(std::move(b));
    }
}

TickMonitor::~TickMonitor()
{
    stop();
}

void TickMonitor::use_wall_clock(std::function<uint64_t()> now_us)
{
    wall_ = std::move(now_us);
}

uint64_t TickMonitor::wall_now() const
{
    return wall_ ? wall_() : steady_us();
}

void TickMonitor::start()
{
    std::lock_guard<std::mutex> g(m_);
    if (running_)
        return;
    running_ = true;
    reference_start_ = wall_now();
    // The grid starts on the clock thread, in a step, at the machine's time
    // then and the wall time the clock thread paces that machine time at.
    for (auto& b : boards_)
        b->pending = machine_.clock().schedule_in(0, [this] { begin(); });
    if (!wall_)
    {
        reference_stop_ = false;
        reference_thread_ = std::thread([this] { reference_loop(); });
    }
}

void TickMonitor::begin()
{
    std::lock_guard<std::mutex> g(m_);
    if (!running_ || begun_)
        return;
    begun_ = true;
    start_machine_ = machine_.clock().now_us();
    // The wall time at which the clock thread brings the machine's time to
    // the grid's start (a little before now): each deadline is then the wall
    // time its callback is due at.
    start_wall_ = wall_ || !machine_.live() ? wall_now() : machine_.live_wall_us(start_machine_);
    for (auto& b : boards_)
    {
        machine_.clock().cancel(b->pending);
        b->next = 1;
        plan(*b, start_machine_ + period_us_);
    }
}

void TickMonitor::stop()
{
    {
        std::lock_guard<std::mutex> g(m_);
        if (!running_)
            return;
        running_ = false;
        begun_ = false;
        for (auto& b : boards_)
            machine_.clock().cancel(b->pending);
    }
    reference_stop_ = true;
    if (reference_thread_.joinable())
        reference_thread_.join();
}

void TickMonitor::plan(Board& b, uint64_t at_us)
{
    b.pending = machine_.clock().schedule_at(at_us, [this, pb = &b] { fire(*pb); });
}

void TickMonitor::fire(Board& b)
{
    // The time first, as the reference loop takes it on waking.
    const uint64_t now = wall_now();
    std::lock_guard<std::mutex> g(m_);
    if (!running_)
        return;
    const uint64_t deadline = start_wall_ + b.next * period_us_;
    if (now < deadline)
    {
        // The machine's clock ran ahead of the wall clock (a stall moved it):
        // wait for the deadline itself.
        plan(b, machine_.clock().now_us() + (deadline - now));
        return;
    }
    const uint64_t lateness = now - deadline;
    const uint64_t missed = lateness / period_us_;
    bump(b.ticks);
    bump(b.missed, missed);
    if (lateness > late_us_)
        bump(b.late);
    raise_to(b.max_lateness_us, lateness);
    ticks_.add(lateness);
    b.next += 1 + missed;
    plan(b, start_machine_ + b.next * period_us_);
}

void TickMonitor::reference_loop()
{
    use_minimum_timer_slack();
    uint64_t start;
    {
        std::lock_guard<std::mutex> g(m_);
        start = reference_start_;
    }
    for (uint64_t n = 1; !reference_stop_.load(); ++n)
    {
        const uint64_t deadline = start + n * period_us_;
        timespec at = {time_t(deadline / 1000000), long(deadline % 1000000) * 1000};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
        {
        }
        const uint64_t now = steady_us();
        reference_.add(now - deadline);
        n += (now - deadline) / period_us_; // deadlines passed asleep are skipped, as a tick's are
    }
}

std::vector<TickMonitor::Counts> TickMonitor::counts() const
{
    std::vector<Counts> out;
    for (auto& b : boards_)
        out.push_back(Counts{
            b->slot, b->ticks.load(std::memory_order_relaxed), b->late.load(std::memory_order_relaxed),
            b->missed.load(std::memory_order_relaxed), b->max_lateness_us.load(std::memory_order_relaxed)});
    return out;
}

uint64_t TickMonitor::lateness_quantile(double q) const
{
    return ticks_.quantile(q);
}

uint64_t TickMonitor::max_lateness_us() const
{
    return ticks_.max();
}

namespace
{
TickMonitor::Lateness summary(const LatenessHistogram& h)
{
    return TickMonitor::Lateness{h.samples(), h.quantile(0.5), h.quantile(0.99), h.max()};
}
} // namespace

TickMonitor::Lateness TickMonitor::lateness() const
{
    return summary(ticks_);
}

TickMonitor::Lateness TickMonitor::reference_lateness() const
{
    return summary(reference_);
}

std::vector<std::string> TickMonitor::report() const
{
    std::vector<std::string> out;
    for (const auto& c : counts())
    {
        char line[160];
        std::snprintf(line, sizeof line, "tick slot %u: %llu ticks, %llu late, %llu missed, max %llu us",
                      c.slot, (unsigned long long)c.ticks, (unsigned long long)c.late,
                      (unsigned long long)c.missed, (unsigned long long)c.max_lateness_us);
        out.push_back(line);
    }
    const Lateness t = lateness();
    const Lateness r = reference_lateness();
    char line[200];
    std::snprintf(line, sizeof line,
                  "tick lateness p50/p99/max %llu/%llu/%llu us, sleep loop %llu/%llu/%llu us",
                  (unsigned long long)t.p50_us, (unsigned long long)t.p99_us, (unsigned long long)t.max_us,
                  (unsigned long long)r.p50_us, (unsigned long long)r.p99_us, (unsigned long long)r.max_us);
    out.push_back(line);
    return out;
}

} // namespace sim::host
