// The two things every device model is made of: a register window that the bus
// reads and writes with (offset, width, value), and interrupt lines it drives.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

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

// A level-triggered interrupt line, shareable by several sources: it is
// asserted while at least one source holds it. An optional watcher is told of
// every change of the line's level.
class InterruptLine
{
  public:
    void set(const void* source, bool level)
    {
        bool before, after;
        std::function<void(bool)> watcher;
        {
            std::lock_guard<std::mutex> g(m_);
            before = !sources_.empty();
            if (level)
                sources_.insert(source);
            else
                sources_.erase(source);
            after = !sources_.empty();
            watcher = watcher_;
        }
        if (before != after && watcher)
            watcher(after);
    }
    void raise(const void* source) { set(source, true); }
    void lower(const void* source) { set(source, false); }

    bool asserted() const
    {
        std::lock_guard<std::mutex> g(m_);
        return !sources_.empty();
    }
    bool asserted_by(const void* source) const
    {
        std::lock_guard<std::mutex> g(m_);
        return sources_.count(source) != 0;
    }

    void set_watcher(std::function<void(bool)> w)
    {
        std::lock_guard<std::mutex> g(m_);
        watcher_ = std::move(w);
    }

  private:
    mutable std::mutex m_;
    std::set<const void*> sources_;
    std::function<void(bool)> watcher_;
};

} // namespace sim
