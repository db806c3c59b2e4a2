#include "sim/machine.h"

#include "kernel/files.h"
#include "kernel/time.h"
#include "sim/error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sim
{

namespace
{
// The scheduler's attributes of a thread, as the system call takes them.
struct SchedAttr
{
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

// Asks for the shortest time slice of the ordinary policy (its nice level
// kept): a thread that wakes with a short slice may take the processor from
// one that has run longer, so that a tick is served soon after it is due on
// a busy machine too. It needs no privilege; a system without it keeps the
// thread as it was.
void ask_short_time_slice()
{
    SchedAttr attr = {};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_OTHER;
    attr.sched_nice = ::getpriority(PRIO_PROCESS, 0);
    attr.sched_runtime = 100000; // ns, the least the scheduler takes
    (void)::syscall(SYS_sched_setattr, 0, &attr, 0u);
}

uint64_t steady_us()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

Machine::Machine() : Machine(MachineDescription{}) {}

Machine::Machine(MachineDescription description) : description_(std::move(description))
{
    bus_ = std::make_unique<PciBus>(kernel_.clock());
    kernel_.set_bus(bus_.get());
    for (unsigned i = 0; i < bus_->line_count(); ++i)
    {
        lines_.push_back(std::make_unique<LineState>());
        lines_.back()->machine = this;
        bus_->line(i).set_watcher(
            [](void* context, bool level)
            {
                auto* st = static_cast<LineState*>(context);
                if (!level)
                {
                    // The bus's lines change under its lock, which the
                    // stepping thread holds when it marks a line held: a mark
                    // set is seen here, and a line not marked costs no store.
                    if (st->held.load(std::memory_order_relaxed))
                        st->held.store(false);
                    return;
                }
                st->machine->wake_live();
            },
            lines_.back().get());
    }
    if (!description_.root.empty())
        kernel::set_system_root(description_.root.string(), kernel_);
    // A callback scheduled from another thread before every other one: the
    // clock thread's sleep ends at once.
    kernel_.clock().on_earlier([](void* context) { static_cast<Machine*>(context)->wake_live(); }, this);
}

void Machine::set_root(std::filesystem::path root)
{
    description_.root = std::move(root);
    kernel::set_system_root(description_.root.string(), kernel_);
}

void Machine::wake_live()
{
    if (!live_on_.load(std::memory_order_acquire))
        return;
    // The stepping thread looks at its lines and the clock when the step ends.
    if (stepping_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return;
    live_word_.fetch_add(1, std::memory_order_seq_cst);
    // A clock thread that has not gone to sleep yet finds the word moved.
    if (live_sleeping_.load(std::memory_order_seq_cst))
        ::syscall(SYS_futex, &live_word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

Machine::~Machine()
{
    stop_live();
    kernel_.clock().on_earlier(nullptr, nullptr);
    for (unsigned i = 0; i < bus_->line_count(); ++i)
        bus_->line(i).set_watcher(nullptr);
    kernel_.shutdown();
}

PciFunction& Machine::plug(unsigned slot, std::unique_ptr<PciFunction> fn, unsigned function)
{
    return bus_->plug(slot, std::move(fn), function);
}

void Machine::advance(uint64_t us)
{
    if (live())
        fatal("advance(%llu) on a live machine: its clock thread drives the time",
              static_cast<unsigned long long>(us));
    step_to(clock().now_us() + us);
}

void Machine::step_to(uint64_t target_us)
{
    if (stepping_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        fatal("the machine's time is advanced from inside one of its own steps (an interrupt, deferred or "
              "timed "
              "routine); stalls and delays move the clock instead");
    std::lock_guard<std::mutex> g(step_mutex_);
    // Only the stepping thread compares its own id with it: no ordering.
    stepping_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    struct Done
    {
        std::atomic<std::thread::id>& id;
        ~Done() { id.store(std::thread::id(), std::memory_order_relaxed); }
    } done{stepping_};
    kernel::Kernel::Scope scope(kernel_);
    // The step's timed callbacks, interrupt and deferred routines run under
    // the bus lock, taken once here: their register accesses and
    // interrupt-line changes find it held. The thread gives it up while it
    // waits for a kernel lock another thread holds.
    auto bus_lock = bus_->lock();
    struct StepLockScope
    {
        kernel::StepLock* before;
        ~StepLockScope() { kernel::set_step_lock(before); }
    } step_lock{kernel::set_step_lock(&bus_->step_lock())};
    kernel::Clock& c = kernel_.clock();
    for (;;)
    {
        // Callbacks already overdue (a stall on another thread may have moved
        // the clock past the target) run at the current time.
        uint64_t next = std::max(std::min(c.next_due(), target_us), c.now_us());
        c.advance_to(next);
        serve_interrupts();
        if (c.now_us() >= target_us && c.next_due() > c.now_us())
            break;
    }
}

void Machine::serve_interrupts()
{
    for (;;)
    {
        bool delivered = false;
        for (unsigned i = 0; i < bus_->line_count(); ++i)
        {
            LineState& st = *lines_[i];
            InterruptLine& line = bus_->line(i);
            while (line.asserted() && !st.held && !st.cut)
            {
                const uint32_t vector = bus_->vector(i);
                bool claimed = kernel_.deliver_interrupt(vector);
                if (claimed)
                    delivered = true;
                bool storm = claimed && ++st.burst >= kInterruptStormLimit;
                if (claimed && !storm)
                    continue;
                // Hold the line back until it drops. The watcher clears the mark
                // on the falling edge; a drop just before the mark is set is
                // caught by the second look.
                st.held = true;
                if (!line.asserted())
                {
                    st.held = false;
                    if (storm)
                    {
                        st.cut = true;
                        char text[200];
                        std::snprintf(
                            text, sizeof text,
                            "interrupt line %u (vector 0x%x) was raised again after each of %u claimed "
                            "interrupts in one step; it is not delivered again in this step",
                            i, unsigned(vector), st.burst);
                        report(text);
                    }
                    break;
                }
                char text[200];
                if (storm)
                    std::snprintf(
                        text, sizeof text,
                        "interrupt line %u (vector 0x%x) stays asserted after %u claimed interrupts in one "
                        "step; it is not delivered again until it drops",
                        i, unsigned(vector), st.burst);
                else
                    std::snprintf(
                        text, sizeof text,
                        "interrupt line %u (vector 0x%x) is asserted and no interrupt routine claims it; "
                        "it is not delivered again until it drops",
                        i, unsigned(vector));
                report(text);
                break;
            }
        }
        kernel_.run_dpcs();
        if (!delivered)
            break;
    }
    for (auto& st : lines_)
    {
        st->burst = 0;
        st->cut = false;
    }
}

void Machine::report(std::string text)
{
    std::fprintf(stderr, "machine: %s\n", text.c_str());
    std::lock_guard<std::mutex> g(problems_mutex_);
    problems_.push_back(std::move(text));
}

std::vector<std::string> Machine::problems() const
{
    std::lock_guard<std::mutex> g(problems_mutex_);
    return problems_;
}

void Machine::start_live()
{
    if (live())
        return;
    kernel::set_live_mode(kernel_, true);
    live_stop_ = false;
    live_w0_us_ = steady_us();
    live_v0_us_ = clock().now_us();
    live_on_ = true;
    live_thread_ = std::thread([this] { live_loop(); });
}

void Machine::stop_live()
{
    if (!live())
        return;
    live_stop_ = true;
    live_word_.fetch_add(1, std::memory_order_seq_cst);
    ::syscall(SYS_futex, &live_word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    live_thread_.join();
    live_on_ = false;
    kernel::set_live_mode(kernel_, false);
}

void Machine::live_loop()
{
    // The smallest timer slack: the thread's sleeps end as close to the next
    // due callback as the system can manage.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    ask_short_time_slice();
    const uint64_t v0 = live_v0_us_;
    while (!live_stop_.load(std::memory_order_acquire))
    {
        // A wake-up asked for from here on ends the sleep below at once.
        const uint32_t seen = live_word_.load(std::memory_order_acquire);
        step_to(v0 + (steady_us() - live_w0_us_));
        // Sleep until the next callback is due by the wall clock (an absolute
        // deadline, as a bare sleep loop has it), a line asserts, another
        // thread schedules an earlier callback, or the poll period ends.
        uint64_t wake_us = steady_us() + kLivePollUs;
        const uint64_t due = clock().next_due();
        if (due != UINT64_MAX)
            wake_us = std::min(wake_us, live_wall_us(due));
        const timespec at = {time_t(wake_us / 1000000), long(wake_us % 1000000) * 1000};
        live_sleeping_.store(true, std::memory_order_seq_cst);
        if (!live_stop_.load(std::memory_order_acquire))
            ::syscall(SYS_futex, &live_word_, FUTEX_WAIT_BITSET_PRIVATE, seen, &at, nullptr,
                      FUTEX_BITSET_MATCH_ANY);
        live_sleeping_.store(false, std::memory_order_relaxed);
    }
}

} // namespace sim
