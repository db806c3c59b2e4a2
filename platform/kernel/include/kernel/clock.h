// The virtual clock of one machine, in microseconds, with timed callbacks.
//
// Nothing in tests really waits: stalls and delays advance the clock, and each
// callback that falls due on the way runs on the advancing thread, in order of
// due time, then of scheduling. A callback may schedule further callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kernel {

class Clock
{
  public:
    using Callback = std::function<void()>;
    using Id = uint64_t;

    uint64_t now_us() const
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        return now_;
    }

    // Runs cb once the clock reaches at_us (at once on the next advance when
    // at_us is not in the future).
    Id schedule_at(uint64_t at_us, Callback cb)
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        Id id = ++next_id_;
        due_.emplace(std::make_pair(at_us, id), std::move(cb));
        return id;
    }
    Id schedule_in(uint64_t delay_us, Callback cb) { return schedule_at(now_us() + delay_us, std::move(cb)); }

    bool cancel(Id id)
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        for (auto it = due_.begin(); it != due_.end(); ++it)
        {
            if (it->first.second == id)
            {
                due_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Earliest due time, or UINT64_MAX when nothing is scheduled.
    uint64_t next_due() const
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        return due_.empty() ? UINT64_MAX : due_.begin()->first.first;
    }

    // Moves the clock forward by us, running every callback that falls due.
    void advance(uint64_t us) { advance_to(now_us() + us); }

    void advance_to(uint64_t target)
    {
        for (;;)
        {
            Callback cb;
            {
                std::lock_guard<std::recursive_mutex> g(m_);
                if (due_.empty() || due_.begin()->first.first > target)
                {
                    if (target > now_)
                        now_ = target;
                    return;
                }
                auto it = due_.begin();
                if (it->first.first > now_)
                    now_ = it->first.first;
                cb = std::move(it->second);
                due_.erase(it);
            }
            cb();
        }
    }

  private:
    mutable std::recursive_mutex m_;
    uint64_t now_ = 0;
    Id next_id_ = 0;
    std::map<std::pair<uint64_t, Id>, Callback> due_;
};

} // namespace kernel
