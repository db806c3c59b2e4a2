// What the kernel layer needs of the machine's bus. The simulator implements it;
// the kernel layer routes register accesses, port accesses and DMA host-memory
// registrations through it. Widths are in bytes (1, 2 or 4).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kernel
{

// The registers of one decoder of the bus (a BAR), reached by offset from its
// start without a search of the bus's address map.
class RegisterWindow
{
  public:
    virtual uint32_t read(uint32_t offset, unsigned width) = 0;
    virtual void write(uint32_t offset, unsigned width, uint32_t value) = 0;

  protected:
    ~RegisterWindow() = default;
};

class PhysicalBus
{
  public:
    virtual ~PhysicalBus() = default;

    // The window that alone decodes the whole of [phys, phys + length) of
    // memory space, with the bus address of its offset 0 in *start; null
    // when there is none (accesses then go through mmio_read and
    // mmio_write). An answer holds until windows_generation() moves.
    virtual RegisterWindow* memory_window(uint64_t phys, uint64_t length, uint64_t* start)
    {
        (void)phys;
        (void)length;
        (void)start;
        return nullptr;
    }
    uint64_t windows_generation() const { return windows_generation_.load(std::memory_order_acquire); }

    // Memory-mapped registers, by physical (bus) address.
    virtual uint32_t mmio_read(uint64_t phys, unsigned width) = 0;
    virtual void mmio_write(uint64_t phys, unsigned width, uint32_t value) = 0;

    // I/O ports.
    virtual uint32_t port_read(uint64_t port, unsigned width) = 0;
    virtual void port_write(uint64_t port, unsigned width, uint32_t value) = 0;

    // Host memory that devices may reach by bus address (common buffers).
    // The kernel layer chooses the bus address; the bus keeps the map so that
    // device models can read and write host memory by bus address.
    virtual void map_host_memory(uint64_t bus_addr, void* host, size_t length) = 0;
    virtual void unmap_host_memory(uint64_t bus_addr) = 0;

  protected:
    // Every window handed out may have moved or gone.
    void windows_moved() { windows_generation_.fetch_add(1, std::memory_order_acq_rel); }

  private:
    std::atomic<uint64_t> windows_generation_{1};
};

// A lock that a thread holds across a whole step of the machine (its
// interrupt and deferred routines), so that their register accesses find it
// taken already. The thread gives it up while it waits for a kernel lock that
// another thread holds, or sleeps for real: that thread may need it to finish
// what it does under the kernel lock.
class StepLock
{
  public:
    // Lets go of the lock if the calling thread holds it; returns what
    // reacquire_after_wait needs to take it back (0: it was not held).
    virtual unsigned release_for_wait() = 0;
    virtual void reacquire_after_wait(unsigned held) = 0;

  protected:
    ~StepLock() = default;
};

// Sets the calling thread's step lock (null: none); returns the one before.
StepLock* set_step_lock(StepLock* lock);

// Gives up the calling thread's step lock, if it has one, for as long as it
// lives.
class StepLockWait
{
  public:
    StepLockWait();
    ~StepLockWait();
    StepLockWait(const StepLockWait&) = delete;
    StepLockWait& operator=(const StepLockWait&) = delete;

  private:
    StepLock* lock_;
    unsigned held_ = 0;
};

} // namespace kernel
