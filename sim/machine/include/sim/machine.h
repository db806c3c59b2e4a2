// The simulated PC: the kernel layer's state (with the virtual clock), the PCI
// bus the kernel's register accesses and DMA registrations go to, the root
// folder, and the slots that board models fill.
//
// Time runs in steps. advance(us) and run_ticks(n) run on the calling thread
// and are deterministic: the clock moves to each due timed callback in turn
// (callbacks due at the same time run together); after each step every
// asserted interrupt line, in line order, is delivered to the kernel
// (Kernel::deliver_interrupt with the line's vector) for as long as it stays
// asserted and an interrupt routine claims it; then the queued deferred
// routines run (Kernel::run_dpcs). When a deferred routine makes a line
// assert again, it is served in the same step.
//
// A line that is asserted but claimed by no routine is reported once (in
// problems() and on stderr) and not delivered again until it drops: real
// hardware would hang the processor in an interrupt storm, a test should see
// the fault instead. The same holds for a line that is claimed more than
// kInterruptStormLimit times in one step without ever dropping; a line that
// drops at each claim but is raised again each time (by the routines it runs)
// is reported once it passes that count and not delivered again in that
// step. The machine owns the watchers of the bus's interrupt lines.
//
// Live mode runs the same steps on one clock thread per machine, which
// follows the wall clock (time passes at least as fast as the wall clock;
// stalls on other threads may move it further). Interrupt and deferred
// routines run on that thread, as on a single processor that takes the
// interrupts, while device requests come from any other thread at passive
// level. The thread wakes for each due callback, at once when a line
// asserts or another thread schedules a callback before every other one, and
// at least every kLivePollUs of wall time, so that the machine's time read
// between steps is never older than that. It runs with the smallest timer
// slack.
#pragma once

#include "kernel/context.h"
#include "sim/description.h"
#include "sim/pci.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim
{

class Machine
{
  public:
    static constexpr uint64_t kTickUs = 8000; // one board tick
    static constexpr unsigned kInterruptStormLimit = 1000;
    static constexpr uint64_t kLivePollUs = kTickUs;

    // An empty machine (no description; root folder unset).
    Machine();
    // The machine a description stands for: its root folder and the slots it
    // lists (the boards themselves are plugged by the board models). The root
    // folder is the kernel's system root ("\SystemRoot\...").
    explicit Machine(MachineDescription description);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    kernel::Kernel& kernel() { return kernel_; }
    kernel::Clock& clock() { return kernel_.clock(); }
    PciBus& bus() { return *bus_; }
    const MachineDescription& description() const { return description_; }
    const std::filesystem::path& root() const { return description_.root; }
    void set_root(std::filesystem::path root);

    // Plugs a board's function into a slot of the bus.
    PciFunction& plug(unsigned slot, std::unique_ptr<PciFunction> fn, unsigned function = 0);

    // Deterministic time on the calling thread. Not allowed while live.
    void advance(uint64_t us);
    void run_ticks(unsigned n) { advance(uint64_t(n) * kTickUs); }

    // Live mode: starts and stops the clock thread (and the kernel's live
    // mode, in which stalls and delays really sleep). stop_live returns once
    // the thread has finished its step; both may be called more than once.
    void start_live();
    void stop_live();
    bool live() const { return live_thread_.joinable(); }
    // While live: the wall time (the steady clock, in microseconds since its
    // epoch) at which the clock thread brings the machine's time to
    // machine_us, unless a stall has moved the machine's time ahead.
    uint64_t live_wall_us(uint64_t machine_us) const
    {
        return live_w0_us_ + (machine_us > live_v0_us_ ? machine_us - live_v0_us_ : 0);
    }

    // Faults noticed while delivering interrupts, oldest first.
    std::vector<std::string> problems() const;

  private:
    struct LineState
    {
        Machine* machine = nullptr;
        std::atomic<bool> held{false}; // reported; not delivered until it drops
        unsigned burst = 0;            // claimed deliveries in this step
        bool cut = false;              // reported; not delivered again in this step
    };

    void step_to(uint64_t target_us);
    void wake_live();
    void serve_interrupts();
    void report(std::string text);
    void live_loop();

    // The bus outlives the kernel, whose state may still give back DMA
    // buffers while it shuts down.
    std::unique_ptr<PciBus> bus_;
    kernel::Kernel kernel_;
    MachineDescription description_;
    std::vector<std::unique_ptr<LineState>> lines_;

    std::mutex step_mutex_; // one step at a time
    std::atomic<std::thread::id> stepping_{};
    mutable std::mutex problems_mutex_;
    std::vector<std::string> problems_;

    std::thread live_thread_;
    // Wall time and machine time when the clock thread started: it paces the
    // machine's time by the wall clock from there.
    uint64_t live_w0_us_ = 0;
    uint64_t live_v0_us_ = 0;
    std::atomic<bool> live_on_{false}; // the clock thread runs: a rising line wakes it
    std::atomic<bool> live_stop_{false};
    // Moved by every wake-up asked of the clock thread, which sleeps on it.
    std::atomic<uint32_t> live_word_{0};
    std::atomic<bool> live_sleeping_{false};
};

} // namespace sim
