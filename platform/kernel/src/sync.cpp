#include "kernel/sync.h"

#include "kernel/context.h"
#include "kernel/time.h"
#include "lock_internal.h"
#include "thread_state.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace kernel
{

namespace
{

std::atomic<uint32_t> g_next_lock_id{0};

thread_local StepLock* t_step_lock = nullptr;

// Lock-order pairs: edges[a] holds every b taken while a was held.
struct LockOrder
{
    std::mutex m;
    std::map<uint32_t, std::set<uint32_t>> edges;

    bool reaches(uint32_t from, uint32_t to)
    {
        std::set<uint32_t> seen;
        std::vector<uint32_t> todo{from};
        while (!todo.empty())
        {
            uint32_t n = todo.back();
            todo.pop_back();
            if (n == to)
                return true;
            if (!seen.insert(n).second)
                continue;
            auto it = edges.find(n);
            if (it != edges.end())
                todo.insert(todo.end(), it->second.begin(), it->second.end());
        }
        return false;
    }
};

LockOrder& lock_order()
{
    static LockOrder order;
    return order;
}

uint32_t lock_id(PKSPIN_LOCK lock)
{
    std::atomic_ref<ULONG> id(lock->Id);
    ULONG v = id.load(std::memory_order_acquire);
    if (v != 0)
        return v;
    // A zero-filled lock works without initialisation, as in the kernel.
    ULONG fresh = ++g_next_lock_id;
    if (id.compare_exchange_strong(v, fresh))
        return fresh;
    return v;
}

// Pairs this thread has seen recorded (held id << 32 | taken id). Lock ids
// are never reused and pairs never leave the order, so a pair found here
// needs neither the order's lock nor its search.
struct KnownPairs
{
    static constexpr size_t kSize = 64;
    uint64_t slot[kSize] = {};
    static size_t at(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 58); }
    bool has(uint64_t key) const { return slot[at(key)] == key; }
    void add(uint64_t key) { slot[at(key)] = key; }
};

thread_local KnownPairs t_known_pairs;

// Records the pairs of the lock with each held one in the order (checking
// that none is reversed).
[[gnu::noinline]] void record_order(PKSPIN_LOCK lock, uint32_t id)
{
    auto& ts = detail::this_thread();
    auto& order = lock_order();
    std::lock_guard<std::mutex> g(order.m);
    for (const auto& h : ts.held)
    {
        t_known_pairs.add(uint64_t(h.id) << 32 | id);
        auto& after = order.edges[h.id];
        if (after.count(id))
            continue;
        if (order.reaches(id, h.id))
        {
            std::string taken = detail::lock_name(lock);
            std::string held = detail::lock_name(h.lock);
            rule_violation(
                "lock order reversed: %s taken while holding %s, but %s was taken before %s earlier",
                taken.c_str(), held.c_str(), taken.c_str(), held.c_str());
        }
        after.insert(id);
    }
}

inline void check_order(const detail::ThreadState& ts, PKSPIN_LOCK lock, uint32_t id)
{
    for (const auto& h : ts.held)
        if (!t_known_pairs.has(uint64_t(h.id) << 32 | id))
        {
            record_order(lock, id);
            return;
        }
}

} // namespace

StepLock* set_step_lock(StepLock* lock)
{
    StepLock* before = t_step_lock;
    t_step_lock = lock;
    return before;
}

StepLockWait::StepLockWait() : lock_(t_step_lock)
{
    if (lock_)
        held_ = lock_->release_for_wait();
}

StepLockWait::~StepLockWait()
{
    if (lock_)
        lock_->reacquire_after_wait(held_);
}

namespace detail
{

std::string lock_name(const KSPIN_LOCK* lock)
{
    char buf[64];
    if (lock->Name && *lock->Name)
        return lock->Name;
    std::snprintf(buf, sizeof buf, "spin lock at %p", static_cast<const void*>(lock));
    return buf;
}

[[gnu::noinline]] void wait_for_lock(std::atomic_ref<ULONG64>& owner, uint64_t me)
{
    StepLockWait wait;
    unsigned spins = 0;
    for (;;)
    {
        ULONG64 expected = 0;
        if (owner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (++spins > 64)
            std::this_thread::yield();
    }
}

void acquire_lock(PKSPIN_LOCK lock, KIRQL min_irql, bool order)
{
    if (!lock)
        rule_violation("spin lock acquired through a null pointer");
    auto& ts = this_thread();
    uint64_t me = thread_token();
    std::atomic_ref<ULONG64> owner(lock->Owner);
    if (owner.load(std::memory_order_relaxed) == me)
        rule_violation("deadlock: %s acquired again by the thread that holds it", lock_name(lock).c_str());
    uint32_t id = lock_id(lock);
    if (order)
        check_order(ts, lock, id);
    ULONG64 expected = 0;
    if (!owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed))
        wait_for_lock(owner, me);
    ts.held.push_back(HeldLock{lock, id, min_irql});
}

void release_lock(PKSPIN_LOCK lock)
{
    if (!lock)
        rule_violation("spin lock released through a null pointer");
    auto& ts = this_thread();
    std::atomic_ref<ULONG64> owner(lock->Owner);
    if (owner.load(std::memory_order_relaxed) != thread_token())
        rule_violation("%s released by a thread that does not hold it", lock_name(lock).c_str());
    // Mostly the last one taken.
    if (!ts.held.empty() && ts.held.back().lock == lock)
        ts.held.pop_back();
    else
    {
        auto it =
            std::find_if(ts.held.rbegin(), ts.held.rend(), [&](const HeldLock& h) { return h.lock == lock; });
        if (it != ts.held.rend())
            ts.held.erase(std::next(it).base());
    }
    owner.store(0, std::memory_order_release);
}

} // namespace detail

void initialize_spin_lock_named(PKSPIN_LOCK lock, const char* name)
{
    if (!lock)
        rule_violation("KeInitializeSpinLock with a null lock");
    if (lock->Owner == detail::thread_token())
        rule_violation("%s initialised while this thread holds it", detail::lock_name(lock).c_str());
    lock->Owner = 0;
    lock->Id = ++g_next_lock_id;
    lock->Reserved = 0;
    lock->Name = name;
}

void set_spin_lock_name(PKSPIN_LOCK lock, const char* name)
{
    lock->Name = name;
}

bool spin_lock_held_by_caller(const KSPIN_LOCK* lock)
{
    std::atomic_ref<ULONG64> owner(const_cast<ULONG64&>(lock->Owner));
    return owner.load(std::memory_order_relaxed) == detail::thread_token();
}

void assertion_failed(const char* expr, const char* file, int line)
{
    rule_violation("assertion failed: %s (%s:%d)", expr, file, line);
}

void paged_code_violation(const char* file, int line)
{
    rule_violation("pageable code run at IRQL %u, above APC_LEVEL (%s:%d)", unsigned(KeGetCurrentIrql()),
                   file, line);
}

} // namespace kernel

// ---- Spin locks -------------------------------------------------------------

VOID(KeInitializeSpinLock)(PKSPIN_LOCK SpinLock)
{
    kernel::initialize_spin_lock_named(SpinLock, nullptr);
}

VOID KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        kernel::rule_violation("KeAcquireSpinLock(%s) at IRQL %u, above DISPATCH_LEVEL",
                               kernel::detail::lock_name(SpinLock).c_str(), unsigned(irql));
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    kernel::detail::acquire_lock(SpinLock, DISPATCH_LEVEL);
    *OldIrql = old;
}

VOID KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql != DISPATCH_LEVEL)
        kernel::rule_violation("KeReleaseSpinLock(%s) at IRQL %u, not DISPATCH_LEVEL",
                               kernel::detail::lock_name(SpinLock).c_str(), unsigned(irql));
    kernel::detail::release_lock(SpinLock);
    KeLowerIrql(NewIrql);
}

VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql != DISPATCH_LEVEL)
        kernel::rule_violation("KeAcquireSpinLockAtDpcLevel(%s) at IRQL %u, not DISPATCH_LEVEL",
                               kernel::detail::lock_name(SpinLock).c_str(), unsigned(irql));
    kernel::detail::acquire_lock(SpinLock, DISPATCH_LEVEL);
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql < DISPATCH_LEVEL)
        kernel::rule_violation("KeReleaseSpinLockFromDpcLevel(%s) at IRQL %u, below DISPATCH_LEVEL",
                               kernel::detail::lock_name(SpinLock).c_str(), unsigned(irql));
    kernel::detail::release_lock(SpinLock);
}

// ---- Events -----------------------------------------------------------------

namespace
{

constexpr ULONG kEventMagic = 0x4B455654; // "KEVT"

// One mutex and condition for every event: a set wakes every waiter, which
// then looks at its own event.
std::mutex g_event_mutex;
std::condition_variable g_event_cv;

PRKEVENT checked_event(PVOID object, const char* who)
{
    auto* ev = static_cast<PRKEVENT>(object);
    if (!ev || ev->Magic != kEventMagic)
        kernel::rule_violation("%s on %p, which is not an initialised event", who, object);
    return ev;
}

// Takes the event when it is signalled (a synchronization event resets).
bool try_take(PRKEVENT ev)
{
    if (ev->SignalState == 0)
        return false;
    if (ev->Type == SynchronizationEvent)
        ev->SignalState = 0;
    return true;
}

} // namespace

VOID KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State)
{
    if (!Event)
        kernel::rule_violation("KeInitializeEvent with a null event");
    if (Type != NotificationEvent && Type != SynchronizationEvent)
        kernel::rule_violation("KeInitializeEvent with event type %d", int(Type));
    std::lock_guard<std::mutex> g(g_event_mutex);
    Event->Magic = kEventMagic;
    Event->Type = ULONG(Type);
    Event->SignalState = State ? 1 : 0;
    Event->Reserved = 0;
}

LONG KeSetEvent(PRKEVENT Event, LONG Increment, BOOLEAN Wait)
{
    checked_event(Event, "KeSetEvent");
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        kernel::rule_violation("KeSetEvent at IRQL %u, above DISPATCH_LEVEL", unsigned(KeGetCurrentIrql()));
    LONG old;
    {
        std::lock_guard<std::mutex> g(g_event_mutex);
        old = Event->SignalState;
        Event->SignalState = 1;
    }
    g_event_cv.notify_all();
    return old;
}

VOID KeClearEvent(PRKEVENT Event)
{
    KeResetEvent(Event);
}

LONG KeResetEvent(PRKEVENT Event)
{
    checked_event(Event, "KeResetEvent");
    std::lock_guard<std::mutex> g(g_event_mutex);
    LONG old = Event->SignalState;
    Event->SignalState = 0;
    return old;
}

LONG KeReadStateEvent(PRKEVENT Event)
{
    checked_event(Event, "KeReadStateEvent");
    std::lock_guard<std::mutex> g(g_event_mutex);
    return Event->SignalState;
}

NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                               BOOLEAN Alertable, PLARGE_INTEGER Timeout)
{
    PRKEVENT ev = checked_event(Object, "KeWaitForSingleObject");
    KIRQL irql = KeGetCurrentIrql();
    bool poll = Timeout && Timeout->QuadPart == 0;
    if (poll ? irql > DISPATCH_LEVEL : irql > PASSIVE_LEVEL)
        kernel::rule_violation("KeWaitForSingleObject at IRQL %u, above %s", unsigned(irql),
                               poll ? "DISPATCH_LEVEL" : "PASSIVE_LEVEL");
    {
        std::lock_guard<std::mutex> g(g_event_mutex);
        if (try_take(ev))
            return STATUS_SUCCESS;
    }
    if (poll)
        return STATUS_TIMEOUT;

    kernel::Kernel& k = kernel::Kernel::current();
    kernel::Clock& clock = k.clock();
    uint64_t deadline = Timeout ? kernel::deadline_us(k, Timeout->QuadPart) : UINT64_MAX;

    if (kernel::live_mode(k))
    {
        // Real wait; the clock thread moves the machine.
        kernel::before_block();
        std::unique_lock<std::mutex> g(g_event_mutex);
        if (!Timeout)
        {
            g_event_cv.wait(g, [&] { return try_take(ev); });
            return STATUS_SUCCESS;
        }
        uint64_t now = clock.now_us();
        auto wait_for = std::chrono::microseconds(deadline > now ? deadline - now : 0);
        return g_event_cv.wait_for(g, wait_for, [&] { return try_take(ev); }) ? STATUS_SUCCESS
                                                                              : STATUS_TIMEOUT;
    }

    // Virtual time: run the machine to each due callback until the event is set
    // or the deadline comes.
    for (;;)
    {
        uint64_t next = clock.next_due();
        if (next == UINT64_MAX && !Timeout)
        {
            // Nothing on this thread can set it any more: only another thread can.
            kernel::before_block();
            std::unique_lock<std::mutex> g(g_event_mutex);
            g_event_cv.wait(g, [&] { return try_take(ev); });
            return STATUS_SUCCESS;
        }
        bool last = next > deadline;
        clock.advance_to(last ? deadline : next);
        std::lock_guard<std::mutex> g(g_event_mutex);
        if (try_take(ev))
            return STATUS_SUCCESS;
        if (last || clock.now_us() >= deadline)
            return STATUS_TIMEOUT;
    }
}
