#include "sim/udp_network.h"

#include <algorithm>
#include <utility>

namespace sim::eth
{

void UdpNetwork::attach(Station* station)
{
    if (std::find(stations_.begin(), stations_.end(), station) == stations_.end())
        stations_.push_back(station);
}

void UdpNetwork::detach(Station* station)
{
    std::erase(stations_, station);
}

std::optional<Mac> UdpNetwork::resolve(const Ipv4& ip) const
{
    for (const Station* s : stations_)
        if (s->ip() == ip)
            return s->mac();
    return std::nullopt;
}

void UdpNetwork::send(Datagram d, uint64_t delay_us)
{
    log_.push_back(Sent{now_us(), d});
    after(delay_us, [this, d = std::move(d)] { deliver(d); });
}

UdpNetwork::Timer UdpNetwork::after(uint64_t delay_us, std::function<void()> f)
{
    const Timer id = ++order_;
    Due due{now_us() + delay_us, id, std::move(f)};
    auto at = std::upper_bound(due_.begin(), due_.end(), due,
                               [](const Due& a, const Due& b)
                               { return a.at < b.at || (a.at == b.at && a.order < b.order); });
    due_.insert(at, std::move(due));
    return id;
}

void UdpNetwork::cancel(Timer timer)
{
    std::erase_if(due_, [&](const Due& d) { return d.order == timer; });
}

void UdpNetwork::run_due()
{
    // A station's work may ask for it again (a reply sent from a receive).
    if (running_)
        return;
    const uint64_t now = clock_.now_us();
    running_ = true;
    while (!due_.empty() && due_.front().at <= now)
    {
        current_us_ = due_.front().at;
        std::function<void()> f = std::move(due_.front().f);
        due_.erase(due_.begin());
        f();
    }
    running_ = false;
}

void UdpNetwork::deliver(const Datagram& d)
{
    for (Station* s : stations_)
        if (s->ip() == d.dst_ip)
        {
            s->receive(d);
            return;
        }
    ++lost_;
}

} // namespace sim::eth
