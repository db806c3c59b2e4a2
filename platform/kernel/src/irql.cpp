// Interrupt request levels, one per thread.
#include "kernel/irql.h"

#include "kernel/context.h"
#include "lock_internal.h"
#include "thread_state.h"

#include <algorithm>

namespace kernel::detail
{

__thread ThreadState* t_thread_state = nullptr;

ThreadState& make_thread_state()
{
    thread_local ThreadState made;
    t_thread_state = &made;
    return made;
}

__thread char t_thread_marker;

void run_unmasked_work()
{
    ThreadState& ts = this_thread();
    if (!ts.pending_interrupts.empty())
    {
        auto pending = std::move(ts.pending_interrupts);
        ts.pending_interrupts.clear();
        // deliver_interrupt holds the delivery back again if it is still masked.
        for (auto& [k, vector] : pending)
            k->deliver_interrupt(vector);
    }
    if (ts.irql < DISPATCH_LEVEL && !ts.pending_dpc_drains.empty())
    {
        auto drains = std::move(ts.pending_dpc_drains);
        ts.pending_dpc_drains.clear();
        for (Kernel* k : drains)
            k->run_dpcs();
    }
}

void forget_pending_work(Kernel* k)
{
    ThreadState& ts = this_thread();
    std::erase_if(ts.pending_interrupts, [&](const auto& p) { return p.first == k; });
    std::erase(ts.pending_dpc_drains, k);
}

} // namespace kernel::detail

using kernel::detail::this_thread;

KIRQL KeGetCurrentIrql()
{
    return this_thread().irql;
}

VOID KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql)
{
    auto& ts = this_thread();
    if (NewIrql > HIGH_LEVEL)
        kernel::rule_violation("KeRaiseIrql to %u, above HIGH_LEVEL", unsigned(NewIrql));
    if (NewIrql < ts.irql)
        kernel::rule_violation("KeRaiseIrql to %u, below the current IRQL %u", unsigned(NewIrql),
                               unsigned(ts.irql));
    KIRQL old = ts.irql;
    ts.irql = NewIrql;
    if (OldIrql)
        *OldIrql = old;
}

VOID KeLowerIrql(KIRQL NewIrql)
{
    auto& ts = this_thread();
    if (NewIrql > ts.irql)
        kernel::rule_violation("KeLowerIrql to %u, above the current IRQL %u", unsigned(NewIrql),
                               unsigned(ts.irql));
    for (const auto& h : ts.held)
    {
        if (NewIrql < h.min_irql)
            kernel::rule_violation("IRQL lowered to %u while holding %s, which needs IRQL %u",
                                   unsigned(NewIrql), kernel::detail::lock_name(h.lock).c_str(),
                                   unsigned(h.min_irql));
    }
    ts.irql = NewIrql;
    if (!ts.pending_interrupts.empty() || (NewIrql < DISPATCH_LEVEL && !ts.pending_dpc_drains.empty()))
        kernel::detail::run_unmasked_work();
}

KIRQL KeRaiseIrqlToDpcLevel()
{
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    return old;
}
