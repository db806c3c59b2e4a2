// Per-thread state of the kernel layer shared by the IRQL, lock, interrupt,
// deferred-routine and exception parts. Private to the kernel layer.
#pragma once

#include "kernel/irql.h"

#include <cstdint>
#include <utility>
#include <vector>

struct _KSPIN_LOCK;

namespace kernel
{

class Kernel;

namespace detail
{

struct HeldLock
{
    _KSPIN_LOCK* lock;
    uint32_t id;
    KIRQL min_irql; // the thread may not go below this IRQL while holding it
};

struct ThreadState
{
    KIRQL irql = PASSIVE_LEVEL;
    std::vector<HeldLock> held;
    // Depth of guarded regions (kernel::guarded) on this thread's current run.
    int guarded_depth = 0;
    // Interrupt deliveries held back because the thread's IRQL masked them,
    // delivered when it drops below them (one per kernel and vector).
    std::vector<std::pair<Kernel*, ULONG>> pending_interrupts;
    // Kernels whose deferred-routine drain was asked for while this thread was
    // at DISPATCH_LEVEL or above; drained when it drops below.
    std::vector<Kernel*> pending_dpc_drains;
    // Kernels whose queue this thread is draining right now.
    std::vector<Kernel*> draining;
};

// The calling thread's state, made on its first use. The pointer is plain
// thread-local data (no initialisation check of the language's own), so that
// the frequent look-up is one load.
extern __thread ThreadState* t_thread_state;
ThreadState& make_thread_state();
inline ThreadState& this_thread()
{
    ThreadState* state = t_thread_state;
    if (__builtin_expect(state == nullptr, 0))
        return make_thread_state();
    return *state;
}

// A token naming the calling thread (never 0): the address of its marker.
extern __thread char t_thread_marker;
inline uint64_t thread_token()
{
    return reinterpret_cast<uint64_t>(&t_thread_marker);
}

// Runs pending deliveries and drains that the new IRQL no longer masks.
void run_unmasked_work();

// The IRQL around a routine the kernel layer runs itself (an interrupt or a
// synchronized routine): raised to `to` (a level below the current one is
// reported as KeRaiseIrql reports it), and back to the level before, which
// the routine's caller held its locks at, with what that level no longer
// masks run then.
inline KIRQL raise_for_routine(ThreadState& ts, KIRQL to)
{
    const KIRQL old = ts.irql;
    if (__builtin_expect(to < old || to > HIGH_LEVEL, 0))
        KeRaiseIrql(to, nullptr);
    ts.irql = to;
    return old;
}
inline void lower_after_routine(ThreadState& ts, KIRQL old)
{
    ts.irql = old;
    if (__builtin_expect(
            !ts.pending_interrupts.empty() || (old < DISPATCH_LEVEL && !ts.pending_dpc_drains.empty()), 0))
        run_unmasked_work();
}

// Drops the kernel from the calling thread's pending work (at its shutdown).
void forget_pending_work(Kernel* k);

} // namespace detail
} // namespace kernel
