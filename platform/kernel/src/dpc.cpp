#include "kernel/dpc.h"

#include "kernel/context.h"
#include "kernel/irql.h"
#include "lock_internal.h"
#include "thread_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace kernel
{

namespace
{

// One short lock for every queue (held for a queue operation, never across a
// routine): a DPC's queued mark is read and written under it whichever
// kernel's queue holds it.
ShortLock g_dpc_lock;

struct DpcQueue
{
    std::deque<PKDPC> queue;
    // The queue's length, written under g_dpc_lock: a drain that finds it
    // empty needs no lock.
    std::atomic<size_t> queued{0};
    unsigned running = 0; // deferred routines running now, on any thread; under g_dpc_lock

    void shutdown(Kernel& k)
    {
        detail::forget_pending_work(&k);
        std::lock_guard<ShortLock> g(g_dpc_lock);
        // The DPCs' memory may be gone already: forget them without touching them.
        queue.clear();
        queued.store(0, std::memory_order_relaxed);
    }
};

} // namespace

size_t queued_dpc_count(Kernel& k)
{
    auto& q = k.state<DpcQueue>();
    std::lock_guard<ShortLock> g(g_dpc_lock);
    return q.queue.size();
}

void Kernel::run_dpcs()
{
    auto& ts = detail::this_thread();
    if (std::find(ts.draining.begin(), ts.draining.end(), this) != ts.draining.end())
        return; // the drain running on this thread takes them
    if (ts.irql >= DISPATCH_LEVEL)
    {
        if (std::find(ts.pending_dpc_drains.begin(), ts.pending_dpc_drains.end(), this) ==
            ts.pending_dpc_drains.end())
            ts.pending_dpc_drains.push_back(this);
        return;
    }
    auto& q = state<DpcQueue>();
    if (q.queued.load(std::memory_order_acquire) == 0)
        return;
    Scope scope(*this);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    ts.draining.push_back(this);
    bool ran = false; // a routine taken off the queue has run: count it done
    for (;;)
    {
        PKDPC dpc;
        PKDEFERRED_ROUTINE routine;
        PVOID context, arg1, arg2;
        {
            std::lock_guard<ShortLock> g(g_dpc_lock);
            if (ran)
                --q.running;
            if (q.queue.empty())
                break;
            dpc = q.queue.front();
            q.queue.pop_front();
            q.queued.store(q.queue.size(), std::memory_order_relaxed);
            dpc->DpcData = nullptr; // it may queue itself again
            routine = dpc->DeferredRoutine;
            context = dpc->DeferredContext;
            arg1 = dpc->SystemArgument1;
            arg2 = dpc->SystemArgument2;
            ++q.running;
        }
        detail::guarded_run("deferred routine",
                            [&]
                            {
                                routine(dpc, context, arg1, arg2);
                                return 0;
                            });
        ran = true;
    }
    ts.draining.erase(std::find(ts.draining.begin(), ts.draining.end(), this));
    KeLowerIrql(old);
}

} // namespace kernel

VOID KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext)
{
    if (!Dpc || !DeferredRoutine)
        kernel::rule_violation("KeInitializeDpc without a DPC or a routine");
    Dpc->DeferredRoutine = DeferredRoutine;
    Dpc->DeferredContext = DeferredContext;
    Dpc->SystemArgument1 = nullptr;
    Dpc->SystemArgument2 = nullptr;
    Dpc->DpcData = nullptr;
}

BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2)
{
    if (!Dpc || !Dpc->DeferredRoutine)
        kernel::rule_violation("KeInsertQueueDpc of a DPC that is not initialised");
    auto& q = kernel::Kernel::current().state<kernel::DpcQueue>();
    std::lock_guard<kernel::ShortLock> g(kernel::g_dpc_lock);
    if (Dpc->DpcData)
        return FALSE;
    Dpc->SystemArgument1 = SystemArgument1;
    Dpc->SystemArgument2 = SystemArgument2;
    Dpc->DpcData = &q;
    q.queue.push_back(Dpc);
    q.queued.store(q.queue.size(), std::memory_order_release);
    return TRUE;
}

BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc)
{
    std::lock_guard<kernel::ShortLock> g(kernel::g_dpc_lock);
    auto* q = static_cast<kernel::DpcQueue*>(Dpc->DpcData);
    if (!q)
        return FALSE;
    auto it = std::find(q->queue.begin(), q->queue.end(), Dpc);
    if (it != q->queue.end())
        q->queue.erase(it);
    q->queued.store(q->queue.size(), std::memory_order_relaxed);
    Dpc->DpcData = nullptr;
    return TRUE;
}

VOID KeFlushQueuedDpcs()
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        kernel::rule_violation("KeFlushQueuedDpcs at IRQL %u", unsigned(KeGetCurrentIrql()));
    kernel::Kernel& k = kernel::Kernel::current();
    auto& q = k.state<kernel::DpcQueue>();
    // What is still queued runs now, here, as another processor would run it.
    k.run_dpcs();
    // A routine taken off the queue by another thread's drain is waited for
    // (rarely, and briefly: the drain holds no lock across it), by looking
    // again after short sleeps.
    auto idle = [&]
    {
        std::lock_guard<kernel::ShortLock> g(kernel::g_dpc_lock);
        return q.running == 0;
    };
    if (idle())
        return;
    kernel::before_block();
    while (!idle())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}
