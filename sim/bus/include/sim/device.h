// The two things every device model is made of: a register window that the bus
// reads and writes with (offset, width, value), and interrupt lines it drives.
#pragma once

#include "kernel/bus.h"
#include "kernel/clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim
{

// A register window of a device model (a BAR, or a chip behind one).
// Width is in bytes: 1, 2 or 4. A byte, a 16-bit and a 32-bit access at one
// offset may do different things.
class RegisterDevice
{
  public:
    virtual ~RegisterDevice() = default;
    virtual uint32_t read(uint32_t offset, unsigned width) = 0;
    virtual void write(uint32_t offset, unsigned width, uint32_t value) = 0;
};

// A short lock for state that is touched for a few instructions at a time
// (an interrupt line's sources).
using SpinLock = kernel::ShortLock;

// The bus's lock: recursive, taken without a system call when free (an
// access holds it for a few instructions, a machine step for its routines),
// spinning and then yielding when another thread holds it. The thread that
// holds it already takes it again with a compare and a counter, no locked
// instruction.
class BusLock final : public kernel::Clock::CallbackLock, public kernel::StepLock
{
  public:
    void lock() override
    {
        const void* me = self();
        if (owner_.load(std::memory_order_relaxed) == me)
        {
            ++depth_;
            return;
        }
        unsigned spins = 0;
        bool counted = false;
        const void* none = nullptr;
        while (!owner_.compare_exchange_weak(none, me, std::memory_order_acquire, std::memory_order_relaxed))
        {
            none = nullptr;
            if (++spins > 64)
            {
                if (!counted)
                {
                    waiting_.fetch_add(1, std::memory_order_relaxed);
                    counted = true;
                }
                std::this_thread::yield();
            }
        }
        if (counted)
            waiting_.fetch_sub(1, std::memory_order_relaxed);
        depth_ = 1;
    }
    bool try_lock()
    {
        const void* me = self();
        if (owner_.load(std::memory_order_relaxed) == me)
        {
            ++depth_;
            return true;
        }
        const void* none = nullptr;
        if (!owner_.compare_exchange_strong(none, me, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        depth_ = 1;
        return true;
    }
    // A thread that waits has been yielding for a while: the last release
    // hands the lock over (for a short while at most), so that a thread
    // that takes it back to back, such as the clock running late ticks, does
    // not keep the others out for good.
    void unlock() override
    {
        if (--depth_ != 0)
            return;
        owner_.store(nullptr, std::memory_order_release);
        if (__builtin_expect(waiting_.load(std::memory_order_relaxed) != 0, 0))
            for (unsigned i = 0; i < 100 && owner_.load(std::memory_order_relaxed) == nullptr; ++i)
                std::this_thread::yield();
    }

    bool held() const { return owner_.load(std::memory_order_relaxed) == self(); }

    // kernel::StepLock: all of the thread's holds at once, and back.
    unsigned release_for_wait() override
    {
        if (!held())
            return 0;
        const unsigned depth = depth_;
        depth_ = 0;
        owner_.store(nullptr, std::memory_order_release);
        return depth;
    }
    void reacquire_after_wait(unsigned held) override
    {
        if (held == 0)
            return;
        lock();
        depth_ = held;
    }

  private:
    static const void* self()
    {
        thread_local char marker;
        return &marker;
    }
    std::atomic<const void*> owner_{nullptr};
    std::atomic<unsigned> waiting_{0}; // threads that have yielded for the lock
    unsigned depth_ = 0;               // written by the owner only
};

// A level-triggered interrupt line, shareable by several sources: it is
// asserted while at least one source holds it. An optional watcher (a plain
// function and its context) is told of every change of the line's level, on
// the thread that changed it, after the line's own state is updated.
//
// A source that sets the level it already drives (a model re-evaluating its
// output after every register access) costs no lock: each of the first few
// sources keeps one slot for as long as it holds the line.
class InterruptLine
{
  public:
    using Watcher = void (*)(void* context, bool level);

    void set(const void* source, bool level)
    {
        if (__builtin_expect(!overflow_used_.load(std::memory_order_acquire) && holds(source) == level, 1))
            return;
        change(source, level);
    }
    void raise(const void* source) { set(source, true); }
    void lower(const void* source) { set(source, false); }

    bool asserted() const { return count_.load(std::memory_order_acquire) != 0; }
    bool asserted_by(const void* source) const
    {
        Guard g(*this);
        return holds(source) || std::find(overflow_.begin(), overflow_.end(), source) != overflow_.end();
    }

    // Null removes the watcher.
    void set_watcher(Watcher watcher, void* context = nullptr)
    {
        Guard g(*this);
        watcher_ = watcher;
        context_ = watcher ? context : nullptr;
    }

    // Changes of the line are serialised by lock (a bus's, which a thread
    // that holds it already takes again without a locked instruction) instead
    // of the line's own. Set before the line is used.
    void serialise_with(BusLock* lock) { bus_lock_ = lock; }

    // Instead of the watcher, each change of the level drives target (a line
    // serialised by the same lock) as source `as`, at once and under the
    // lock: asserted while this line is and *gate holds. Null target stops it.
    void forward_to(InterruptLine* target, const void* as, const std::atomic<bool>* gate)
    {
        Guard g(*this);
        forward_ = target;
        forward_as_ = as;
        forward_gate_ = gate;
    }

  private:
    class Guard
    {
      public:
        explicit Guard(const InterruptLine& line) : line_(line)
        {
            if (line_.bus_lock_)
                line_.bus_lock_->lock();
            else
                line_.m_.lock();
        }
        ~Guard()
        {
            if (line_.bus_lock_)
                line_.bus_lock_->unlock();
            else
                line_.m_.unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        const InterruptLine& line_;
    };

    static constexpr size_t kSlots = 8;

    // The source's level differs from the one it drives (or the overflow is
    // in use): under the lock, then the watcher.
    void change(const void* source, bool level);

    bool holds(const void* source) const
    {
        if (!source)
            return false;
        const size_t used = used_.load(std::memory_order_relaxed);
        for (size_t i = 0; i < used; ++i)
            if (slots_[i].load(std::memory_order_relaxed) == source)
                return true;
        return false;
    }
    // Under m_, for a source that does not hold the line.
    void add(const void* source)
    {
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        for (size_t i = 0; i < kSlots; ++i)
            if (source && slots_[i].load(std::memory_order_relaxed) == nullptr)
            {
                slots_[i].store(source, std::memory_order_relaxed);
                if (i >= used_.load(std::memory_order_relaxed))
                    used_.store(i + 1, std::memory_order_relaxed);
                return;
            }
        overflow_.push_back(source);
        overflow_used_.store(true, std::memory_order_release);
    }
    // Under m_, for a source that holds the line.
    void remove(const void* source)
    {
        count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        for (auto& s : slots_)
            if (source && s.load(std::memory_order_relaxed) == source)
            {
                s.store(nullptr, std::memory_order_relaxed);
                return;
            }
        overflow_.erase(std::find(overflow_.begin(), overflow_.end(), source));
        overflow_used_.store(!overflow_.empty(), std::memory_order_release);
    }

    mutable SpinLock m_;
    BusLock* bus_lock_ = nullptr;
    std::array<std::atomic<const void*>, kSlots> slots_{};
    std::atomic<size_t> used_{0};       // slots ever taken, from the first: the rest are empty
    std::vector<const void*> overflow_; // sources past the slots
    std::atomic<bool> overflow_used_{false};
    std::atomic<unsigned> count_{0};
    Watcher watcher_ = nullptr;
    void* context_ = nullptr;
    InterruptLine* forward_ = nullptr;
    const void* forward_as_ = nullptr;
    const std::atomic<bool>* forward_gate_ = nullptr;
};

} // namespace sim
