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

ThreadState& this_thread();

// A token naming the calling thread (never 0).
uint64_t thread_token();

// Runs pending deliveries and drains that the new IRQL no longer masks.
void run_unmasked_work();

// Drops the kernel from the calling thread's pending work (at its shutdown).
void forget_pending_work(Kernel* k);

} // namespace detail
} // namespace kernel
