// The virtual clock of one machine, in microseconds, with timed callbacks.
//
// Nothing in tests really waits: stalls and delays advance the clock, and each
// callback that falls due on the way runs on the advancing thread, in order of
// due time, then of scheduling. A callback may schedule further callbacks.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kernel
{

// A lock for state touched for a few instructions at a time: it spins, then
// gives up the processor; one locked instruction takes it, none gives it back.
class ShortLock
{
  public:
    void lock()
    {
        unsigned spins = 0;
        while (locked_.exchange(true, std::memory_order_acquire))
            while (locked_.load(std::memory_order_relaxed))
                if (++spins > 64)
                    std::this_thread::yield();
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> locked_{false};
};

class Clock
{
  public:
    using Callback = std::function<void()>;
    using Id = uint64_t;

    // A lock a callback is run under (a bus serialising its device models).
    class CallbackLock
    {
      public:
        virtual void lock() = 0;
        virtual void unlock() = 0;

      protected:
        ~CallbackLock() = default;
    };

    uint64_t now_us() const { return now_.load(std::memory_order_acquire); }

    // Runs cb once the clock reaches at_us (at once on the next advance when
    // at_us is not in the future), holding lock when one is given.
    Id schedule_at(uint64_t at_us, Callback cb, CallbackLock* lock = nullptr)
    {
        std::lock_guard<ShortLock> g(m_);
        Id id = ++next_id_;
        due_.push_back(Due{at_us, id, std::move(cb), lock});
        std::push_heap(due_.begin(), due_.end(), later);
        publish_next();
        return id;
    }
    Id schedule_in(uint64_t delay_us, Callback cb, CallbackLock* lock = nullptr)
    {
        return schedule_at(now_us() + delay_us, std::move(cb), lock);
    }

    bool cancel(Id id)
    {
        std::lock_guard<ShortLock> g(m_);
        for (auto it = due_.begin(); it != due_.end(); ++it)
        {
            if (it->id == id)
            {
                due_.erase(it);
                std::make_heap(due_.begin(), due_.end(), later);
                publish_next();
                return true;
            }
        }
        return false;
    }

    // Earliest due time, or UINT64_MAX when nothing is scheduled.
    uint64_t next_due() const { return next_due_.load(std::memory_order_acquire); }

    // Moves the clock forward by us, running every callback that falls due.
    void advance(uint64_t us) { advance_to(now_us() + us); }

    void advance_to(uint64_t target)
    {
        for (;;)
        {
            Callback cb;
            CallbackLock* lock;
            {
                std::lock_guard<ShortLock> g(m_);
                if (due_.empty() || due_.front().at > target)
                {
                    if (target > now_.load(std::memory_order_relaxed))
                        now_.store(target, std::memory_order_release);
                    return;
                }
                std::pop_heap(due_.begin(), due_.end(), later);
                Due& d = due_.back();
                if (d.at > now_.load(std::memory_order_relaxed))
                    now_.store(d.at, std::memory_order_release);
                cb = std::move(d.cb);
                lock = d.lock;
                due_.pop_back();
                publish_next();
            }
            if (lock)
            {
                std::lock_guard<CallbackLock> g(*lock);
                cb();
            }
            else
                cb();
        }
    }

  private:
    struct Due
    {
        uint64_t at;
        Id id;
        Callback cb;
        CallbackLock* lock;
    };
    // Heap order: the earliest due time first, then the earliest scheduled.
    static bool later(const Due& a, const Due& b) { return a.at != b.at ? a.at > b.at : a.id > b.id; }
    void publish_next()
    {
        next_due_.store(due_.empty() ? UINT64_MAX : due_.front().at, std::memory_order_release);
    }

    mutable ShortLock m_; // held for a heap push or pop, never across a callback
    std::atomic<uint64_t> now_{0};
    std::atomic<uint64_t> next_due_{UINT64_MAX};
    Id next_id_ = 0;
    std::vector<Due> due_; // a heap by `later`
};

} // namespace kernel
