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
    // A callback as a plain function and its context, for a model that
    // schedules on every tick: nothing to wrap, move or destroy.
    using Routine = void (*)(void* context);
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

    // Told, on the thread that scheduled it and outside the clock's lock, of
    // a callback scheduled before every other one: a thread that sleeps
    // until the next due time looks again. Set before the clock is shared;
    // null removes it.
    using EarlierHook = void (*)(void* context);
    void on_earlier(EarlierHook hook, void* context)
    {
        earlier_ = hook;
        earlier_context_ = context;
    }

    // Runs cb once the clock reaches at_us (at once on the next advance when
    // at_us is not in the future), holding lock when one is given.
    Id schedule_at(uint64_t at_us, Callback cb, CallbackLock* lock = nullptr)
    {
        bool first;
        const Id id = add(at_us, std::move(cb), nullptr, nullptr, lock, &first);
        if (first && earlier_)
            earlier_(earlier_context_);
        return id;
    }
    Id schedule_at(uint64_t at_us, Routine routine, void* context, CallbackLock* lock = nullptr)
    {
        bool first;
        const Id id = add(at_us, nullptr, routine, context, lock, &first);
        if (first && earlier_)
            earlier_(earlier_context_);
        return id;
    }
    Id schedule_in(uint64_t delay_us, Callback cb, CallbackLock* lock = nullptr)
    {
        return schedule_at(now_us() + delay_us, std::move(cb), lock);
    }

    bool cancel(Id id)
    {
        Callback gone; // destroyed once the lock is given back
        std::lock_guard<ShortLock> g(m_);
        for (auto it = due_.begin(); it != due_.end(); ++it)
        {
            if (it->id == id)
            {
                gone.swap(slots_[it->slot].cb);
                slots_[it->slot].routine = nullptr;
                free_.push_back(it->slot);
                due_.erase(it);
                std::make_heap(due_.begin(), due_.end(), Later{});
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
        Callback cb;
        for (;;)
        {
            CallbackLock* lock;
            Routine routine;
            void* context;
            // The clock is at the target already and nothing is due by it:
            // nothing to do, no lock. (A callback another thread schedules
            // meanwhile is one scheduled after this advance.)
            if (next_due_.load(std::memory_order_acquire) > target &&
                now_.load(std::memory_order_acquire) >= target)
                return;
            {
                std::lock_guard<ShortLock> g(m_);
                if (due_.empty() || due_.front().at > target)
                {
                    if (target > now_.load(std::memory_order_relaxed))
                        now_.store(target, std::memory_order_release);
                    return;
                }
                std::pop_heap(due_.begin(), due_.end(), Later{});
                const Due d = due_.back();
                due_.pop_back();
                if (d.at > now_.load(std::memory_order_relaxed))
                    now_.store(d.at, std::memory_order_release);
                Slot& slot = slots_[d.slot];
                routine = slot.routine;
                context = slot.context;
                slot.routine = nullptr;
                // The slot keeps the empty callback left by the one before.
                if (!routine)
                    cb.swap(slot.cb);
                lock = slot.lock;
                free_.push_back(d.slot);
                publish_next();
            }
            if (routine)
            {
                if (lock)
                {
                    std::lock_guard<CallbackLock> g(*lock);
                    routine(context);
                }
                else
                    routine(context);
                continue;
            }
            if (lock)
            {
                std::lock_guard<CallbackLock> g(*lock);
                cb();
            }
            else
                cb();
            cb = nullptr;
        }
    }

  private:
    // The heap holds small entries; the callbacks stay in their slots.
    struct Due
    {
        uint64_t at;
        Id id;
        uint32_t slot;
    };
    // A slot holds either cb or routine (with its context).
    struct Slot
    {
        Callback cb;
        Routine routine = nullptr;
        void* context = nullptr;
        CallbackLock* lock = nullptr;
    };
    // Heap order: the earliest due time first, then the earliest scheduled.
    struct Later
    {
        bool operator()(const Due& a, const Due& b) const { return a.at != b.at ? a.at > b.at : a.id > b.id; }
    };

    // Under the lock: the callback into a free slot, its entry into the heap.
    Id add(uint64_t at_us, Callback cb, Routine routine, void* context, CallbackLock* lock, bool* first)
    {
        std::lock_guard<ShortLock> g(m_);
        uint32_t slot;
        if (free_.empty())
        {
            slot = uint32_t(slots_.size());
            slots_.push_back(Slot{std::move(cb), routine, context, lock});
        }
        else
        {
            slot = free_.back();
            free_.pop_back();
            Slot& s = slots_[slot];
            if (cb)
                s.cb.swap(cb); // a free slot's callback is empty
            s.routine = routine;
            s.context = context;
            s.lock = lock;
        }
        const Id id = ++next_id_;
        due_.push_back(Due{at_us, id, slot});
        std::push_heap(due_.begin(), due_.end(), Later{});
        *first = due_.front().id == id;
        publish_next();
        return id;
    }
    void publish_next()
    {
        next_due_.store(due_.empty() ? UINT64_MAX : due_.front().at, std::memory_order_release);
    }

    mutable ShortLock m_; // held for a heap push or pop, never across a callback
    std::atomic<uint64_t> now_{0};
    std::atomic<uint64_t> next_due_{UINT64_MAX};
    Id next_id_ = 0;
    std::vector<Due> due_; // a heap by Later
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_; // slots not in use
    EarlierHook earlier_ = nullptr;
    void* earlier_context_ = nullptr;
};

} // namespace kernel
