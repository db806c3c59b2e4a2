// The two things every device model is made of: a register window that the bus
// reads and writes with (offset, width, value), and interrupt lines it drives.
#pragma once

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
        if (!overflow_used_.load(std::memory_order_acquire) && holds(source) == level)
            return;
        bool before, after;
        Watcher watcher;
        void* context;
        {
            std::lock_guard<SpinLock> g(m_);
            before = count_.load(std::memory_order_relaxed) != 0;
            const bool held =
                holds(source) || std::find(overflow_.begin(), overflow_.end(), source) != overflow_.end();
            if (level != held)
            {
                if (level)
                    add(source);
                else
                    remove(source);
            }
            after = count_.load(std::memory_order_relaxed) != 0;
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
        return holds(source) || std::find(overflow_.begin(), overflow_.end(), source) != overflow_.end();
    }

    // Null removes the watcher.
    void set_watcher(Watcher watcher, void* context = nullptr)
    {
        std::lock_guard<SpinLock> g(m_);
        watcher_ = watcher;
        context_ = watcher ? context : nullptr;
    }

  private:
    static constexpr size_t kSlots = 8;

    bool holds(const void* source) const
    {
        if (!source)
            return false;
        for (const auto& s : slots_)
            if (s.load(std::memory_order_relaxed) == source)
                return true;
        return false;
    }
    // Under m_, for a source that does not hold the line.
    void add(const void* source)
    {
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        for (auto& s : slots_)
            if (source && s.load(std::memory_order_relaxed) == nullptr)
            {
                s.store(source, std::memory_order_relaxed);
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
    std::array<std::atomic<const void*>, kSlots> slots_{};
    std::vector<const void*> overflow_; // sources past the slots
    std::atomic<bool> overflow_used_{false};
    std::atomic<unsigned> count_{0};
    Watcher watcher_ = nullptr;
    void* context_ = nullptr;
};

} // namespace sim
