// The two things every device model is made of: a register window that the bus
// reads and writes with (offset, width, value), and interrupt lines it drives.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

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
// (an interrupt line's sources): it spins, then gives up the processor.
class SpinLock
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

// A level-triggered interrupt line, shareable by several sources: it is
// asserted while at least one source holds it. An optional watcher (a plain
// function and its context) is told of every change of the line's level, on
// the thread that changed it, after the line's own state is updated.
class InterruptLine
{
  public:
    using Watcher = void (*)(void* context, bool level);

    InterruptLine() { sources_.reserve(8); }

    void set(const void* source, bool level)
    {
        bool before, after;
        Watcher watcher;
        void* context;
        {
            std::lock_guard<SpinLock> g(m_);
            before = !sources_.empty();
            auto it = std::find(sources_.begin(), sources_.end(), source);
            if (level && it == sources_.end())
                sources_.push_back(source);
            else if (!level && it != sources_.end())
            {
                *it = sources_.back();
                sources_.pop_back();
            }
            after = !sources_.empty();
            count_.store(unsigned(sources_.size()), std::memory_order_release);
            watcher = watcher_;
            context = context_;
        }
        if (before != after && watcher)
            watcher(context, after);
    }
    void raise(const void* source) { set(source, true); }
    void lower(const void* source) { set(source, false); }

    bool asserted() const { return count_.load(std::memory_order_acquire) != 0; }
    bool asserted_by(const void* source) const
    {
        std::lock_guard<SpinLock> g(m_);
        return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
    }

    // Null removes the watcher.
    void set_watcher(Watcher watcher, void* context = nullptr)
    {
        std::lock_guard<SpinLock> g(m_);
        watcher_ = watcher;
        context_ = watcher ? context : nullptr;
    }

  private:
    mutable SpinLock m_;
    std::vector<const void*> sources_;
    std::atomic<unsigned> count_{0};
    Watcher watcher_ = nullptr;
    void* context_ = nullptr;
};

} // namespace sim
