#include "sim/span_port.h"

#include <algorithm>

namespace sim::framer
{

namespace
{

constexpr uint8_t kIdle = 0xFF;
constexpr size_t kQueueBytes = SpanPort::kQueueFrames * kTimeslots;

std::vector<uint8_t> take(std::deque<uint8_t>& q, size_t n)
{
    std::vector<uint8_t> out(n, kIdle);
    const size_t have = std::min(n, q.size());
    std::copy_n(q.begin(), have, out.begin());
    q.erase(q.begin(), q.begin() + long(have));
    return out;
}

} // namespace

void SpanPort::append(std::deque<uint8_t>& q, std::span<const uint8_t> bytes)
{
    const size_t whole = bytes.size() - bytes.size() % kTimeslots;
    q.insert(q.end(), bytes.begin(), bytes.begin() + long(whole));
    if (q.size() > kQueueBytes)
        q.erase(q.begin(), q.begin() + long(q.size() - kQueueBytes));
}

SpanFrames SpanPort::transmit(unsigned frames)
{
    SpanFrames out;
    if (loopback() == Loopback::Line)
    {
        out.samples = take(looped_, size_t(frames) * kTimeslots);
        out.cas = looped_cas_;
        out.line = looped_line_;
        return out;
    }
    out.samples = take(to_line_, size_t(frames) * kTimeslots);
    for (unsigned ts = 0; ts < kTimeslots; ++ts)
        out.cas[ts] = uint8_t(tx_cas(ts) & 0x0F);
    out.line.remote_alarm = line_.in_alarm();
    return out;
}

void SpanPort::receive(const SpanFrames& in)
{
    set_line(in.line);
    if (loopback() == Loopback::Line)
    {
        append(looped_, in.samples);
        looped_cas_ = in.cas;
        looped_line_ = in.line;
    }
    if (!in.line.signal)
        return;
    for (unsigned ts = 1; ts < kTimeslots; ++ts)
        set_rx_cas(ts, in.cas[ts]);
    append(from_line_, in.samples);
}

void SpanPort::set_line(const LineCondition& condition)
{
    if (condition == line_)
        return;
    line_ = condition;
    chip_->line_changed(span_);
}

void SpanPort::set_rx_cas(unsigned ts, uint8_t abcd)
{
    abcd &= 0x0F;
    if (rx_cas_.at(ts) == abcd)
        return;
    rx_cas_[ts] = abcd;
    chip_->rx_cas_changed(span_, ts);
}

void SpanPort::put_board_samples(std::span<const uint8_t> frames)
{
    append(to_line_, frames);
}

std::vector<uint8_t> SpanPort::take_board_samples()
{
    std::vector<uint8_t> out(from_line_.begin(), from_line_.end());
    from_line_.clear();
    return out;
}

} // namespace sim::framer
