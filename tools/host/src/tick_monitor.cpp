#include "host/tick_monitor.h"

#include <chrono>
#include <cstdio>

namespace sim::host {

namespace {
constexpr uint64_t kBucketUs = 10;
constexpr size_t kBuckets = 10000; // up to 100 ms; the last bucket holds the rest

uint64_t wall_us()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

struct TickMonitor::Board
{
    Counts counts;
    uint64_t start_wall = 0;
    uint64_t next = 1; // the deadline the pending callback serves
    kernel::Clock::Id pending = 0;
};

TickMonitor::TickMonitor(Machine& machine, std::vector<unsigned> slots, uint64_t period_us, uint64_t late_us)
    : machine_(machine), period_us_(period_us ? period_us : 1), late_us_(late_us), histogram_(kBuckets, 0)
{
    for (unsigned s : slots)
    {
        auto b = std::make_unique<Board>();
        b->counts.slot = s;
        boards_.push_back(std::move(b));
    }
}

TickMonitor::~TickMonitor() { stop(); }

void TickMonitor::start()
{
    std::lock_guard<std::mutex> g(m_);
    if (running_)
        return;
    running_ = true;
    const uint64_t now = wall_us();
    for (auto& b : boards_)
    {
        b->start_wall = now;
        b->next = 1;
        Board* bp = b.get();
        b->pending = machine_.clock().schedule_in(period_us_, [this, bp] { fire(*bp); });
    }
}

void TickMonitor::stop()
{
    std::lock_guard<std::mutex> g(m_);
    if (!running_)
        return;
    running_ = false;
    for (auto& b : boards_)
        machine_.clock().cancel(b->pending);
}

void TickMonitor::fire(Board& b)
{
    std::lock_guard<std::mutex> g(m_);
    if (!running_)
        return;
    const uint64_t now = wall_us();
    const uint64_t deadline = b.start_wall + b.next * period_us_;
    if (now < deadline)
    {
        // The machine's clock ran ahead of the wall clock (a stall moved it):
        // wait for the deadline itself.
        b.pending = machine_.clock().schedule_in(deadline - now, [this, pb = &b] { fire(*pb); });
        return;
    }
    const uint64_t lateness = now - deadline;
    const uint64_t missed = lateness / period_us_;
    ++b.counts.ticks;
    b.counts.missed += missed;
    if (lateness > late_us_)
        ++b.counts.late;
    if (lateness > b.counts.max_lateness_us)
        b.counts.max_lateness_us = lateness;
    if (lateness > max_us_)
        max_us_ = lateness;
    ++histogram_[std::min<uint64_t>(lateness / kBucketUs, kBuckets - 1)];
    b.next += 1 + missed;
    const uint64_t next_deadline = b.start_wall + b.next * period_us_;
    b.pending = machine_.clock().schedule_in(next_deadline - now, [this, pb = &b] { fire(*pb); });
}

std::vector<TickMonitor::Counts> TickMonitor::counts() const
{
    std::lock_guard<std::mutex> g(m_);
    std::vector<Counts> out;
    for (auto& b : boards_)
        out.push_back(b->counts);
    return out;
}

uint64_t TickMonitor::lateness_quantile(double q) const
{
    std::lock_guard<std::mutex> g(m_);
    uint64_t total = 0;
    for (uint64_t n : histogram_)
        total += n;
    if (total == 0)
        return 0;
    const uint64_t want = std::max<uint64_t>(1, uint64_t(q * double(total) + 0.5));
    uint64_t seen = 0;
    for (size_t i = 0; i < histogram_.size(); ++i)
    {
        seen += histogram_[i];
        if (seen >= want)
            return i + 1 == histogram_.size() ? max_us_ : std::min<uint64_t>((i + 1) * kBucketUs, max_us_);
    }
    return max_us_;
}

uint64_t TickMonitor::max_lateness_us() const
{
    std::lock_guard<std::mutex> g(m_);
    return max_us_;
}

std::vector<std::string> TickMonitor::report() const
{
    std::vector<std::string> out;
    for (const auto& c : counts())
    {
        char line[160];
        std::snprintf(line, sizeof line, "tick slot %u: %llu ticks, %llu late, %llu missed, max %llu us", c.slot,
                      (unsigned long long)c.ticks, (unsigned long long)c.late, (unsigned long long)c.missed,
                      (unsigned long long)c.max_lateness_us);
        out.push_back(line);
    }
    return out;
}

} // namespace sim::host
