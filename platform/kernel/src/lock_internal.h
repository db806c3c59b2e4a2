// Spin-lock primitives shared by the lock and interrupt parts. Private to the
// kernel layer.
#pragma once

#include "kernel/context.h"
#include "kernel/sync.h"
#include "thread_state.h"

#include <string>

namespace kernel::detail
{

std::string lock_name(const KSPIN_LOCK* lock);

// Takes the lock with the deadlock check and, with check_order, the order
// check; the thread may not drop below min_irql until it releases it. The
// caller has checked and set the IRQL.
void acquire_lock(PKSPIN_LOCK lock, KIRQL min_irql, bool check_order = true);
void release_lock(PKSPIN_LOCK lock);

// Runs a routine that must leave the IRQL and the thread's held locks as it
// found them (interrupt routines, deferred routines, synchronized routines).
// Guarded regions of the interrupted code do not reach into it.
template <class F> auto guarded_run(const char* what, F&& f)
{
    ThreadState& ts = this_thread();
    KIRQL irql = ts.irql;
    size_t held = ts.held.size();
    int depth = ts.guarded_depth;
    ts.guarded_depth = 0;
    auto result = f();
    ts.guarded_depth = depth;
    if (ts.irql != irql)
        rule_violation("IRQL not restored: %s returned at IRQL %u, entered at %u", what, unsigned(ts.irql),
                       unsigned(irql));
    if (ts.held.size() != held)
        rule_violation("%s returned holding %s", what,
                       ts.held.size() > held ? lock_name(ts.held.back().lock).c_str()
                                             : "fewer locks than it had");
    return result;
}

} // namespace kernel::detail
