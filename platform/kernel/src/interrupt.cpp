#include "kernel/interrupt.h"

#include "kernel/context.h"
#include "lock_internal.h"
#include "thread_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace kernel
{

namespace
{

struct InterruptState
{
    kernel::ShortLock m;                // held for a look at the list, never across a routine
    std::vector<PKINTERRUPT> connected; // in connection order
    bool fail_armed = false;
    NTSTATUS fail_status = STATUS_SUCCESS;

    void shutdown(Kernel& k)
    {
        detail::forget_pending_work(&k);
        // Objects left connected go with the machine.
        std::lock_guard<kernel::ShortLock> g(m);
        for (PKINTERRUPT i : connected)
            delete i;
        connected.clear();
    }
};

} // namespace

void fail_next_interrupt_connect(NTSTATUS status)
{
    auto& s = Kernel::current().state<InterruptState>();
    std::lock_guard<kernel::ShortLock> g(s.m);
    s.fail_armed = true;
    s.fail_status = status;
}

size_t connected_interrupt_count(Kernel& k, ULONG vector)
{
    auto& s = k.state<InterruptState>();
    std::lock_guard<kernel::ShortLock> g(s.m);
    return size_t(std::count_if(s.connected.begin(), s.connected.end(),
                                [&](PKINTERRUPT i) { return i->Vector == vector; }));
}

bool Kernel::deliver_interrupt(ULONG vector)
{
    auto& s = state<InterruptState>();
    auto& ts = detail::this_thread();
    // The routines of the vector, on the stack unless the vector has more
    // than a few.
    PKINTERRUPT few[8];
    std::vector<PKINTERRUPT> many;
    size_t count = 0;
    {
        std::lock_guard<kernel::ShortLock> g(s.m);
        KIRQL lowest = HIGH_LEVEL + 1;
        for (PKINTERRUPT i : s.connected)
        {
            if (i->Vector == vector)
            {
                if (count < std::size(few))
                    few[count] = i;
                else
                {
                    if (many.empty())
                        many.assign(few, few + count);
                    many.push_back(i);
                }
                ++count;
                lowest = std::min<KIRQL>(lowest, i->SynchronizeIrql);
            }
        }
        if (count == 0)
            return false;
        if (ts.irql >= lowest)
        {
            // Masked on this thread: deliver when it lowers its IRQL.
            auto key = std::make_pair(this, vector);
            if (std::find(ts.pending_interrupts.begin(), ts.pending_interrupts.end(), key) ==
                ts.pending_interrupts.end())
                ts.pending_interrupts.push_back(key);
            return false;
        }
        // The counts change only under the list's lock: no locked increment.
        // A vector with one object (the common case) counts the delivery
        // entered here and left under its interrupt lock, which the routine
        // holds anyway: the list's lock is taken once.
        if (count == 1)
            __atomic_store_n(&few[0]->Entered, __atomic_load_n(&few[0]->Entered, __ATOMIC_RELAXED) + 1,
                             __ATOMIC_RELAXED);
        else
            for (size_t n = 0; n < count; ++n)
            {
                PKINTERRUPT i = (many.empty() ? few : many.data())[n];
                __atomic_store_n(&i->Busy, __atomic_load_n(&i->Busy, __ATOMIC_RELAXED) + 1,
                                 __ATOMIC_RELAXED);
            }
    }
    Scope scope(*this);
    bool claimed = false;
    PKINTERRUPT* chain = many.empty() ? few : many.data();
    for (size_t n = 0; n < count; ++n)
    {
        PKINTERRUPT i = chain[n];
        if (!claimed)
        {
            const KIRQL old = detail::raise_for_routine(ts, i->SynchronizeIrql);
            // The interrupt preempts whatever the thread holds: no order pairs.
            detail::acquire_lock(i->ActualLock, i->SynchronizeIrql, false);
            // The counters change only under the interrupt lock: no locked
            // increment is needed, only an atomic store for their readers.
            __atomic_store_n(&i->ServiceCount, __atomic_load_n(&i->ServiceCount, __ATOMIC_RELAXED) + 1,
                             __ATOMIC_RELAXED);
            BOOLEAN r = detail::guarded_run("interrupt routine",
                                            [&] { return i->ServiceRoutine(i, i->ServiceContext); });
            if (r)
            {
                __atomic_store_n(&i->ClaimCount, __atomic_load_n(&i->ClaimCount, __ATOMIC_RELAXED) + 1,
                                 __ATOMIC_RELAXED);
                claimed = true;
            }
            if (count == 1)
                __atomic_store_n(&i->Left, __atomic_load_n(&i->Left, __ATOMIC_RELAXED) + 1,
                                 __ATOMIC_RELEASE);
            detail::release_lock(i->ActualLock);
            detail::lower_after_routine(ts, old);
        }
    }
    if (count > 1)
    {
        std::lock_guard<kernel::ShortLock> g(s.m);
        for (size_t n = 0; n < count; ++n)
            __atomic_store_n(&chain[n]->Busy, __atomic_load_n(&chain[n]->Busy, __ATOMIC_RELAXED) - 1,
                             __ATOMIC_RELEASE);
    }
    return claimed;
}

} // namespace kernel

NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK SpinLock, ULONG Vector, KIRQL Irql,
                            KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode, BOOLEAN ShareVector,
                            KAFFINITY ProcessorEnableMask, BOOLEAN FloatingSave)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        kernel::rule_violation("IoConnectInterrupt at IRQL %u, not PASSIVE_LEVEL",
                               unsigned(KeGetCurrentIrql()));
    if (!InterruptObject)
        return STATUS_INVALID_PARAMETER;
    *InterruptObject = nullptr;
    if (!ServiceRoutine || Irql <= DISPATCH_LEVEL || Irql > HIGH_LEVEL || SynchronizeIrql < Irql ||
        SynchronizeIrql > HIGH_LEVEL || ProcessorEnableMask == 0 ||
        (InterruptMode != LevelSensitive && InterruptMode != Latched))
        return STATUS_INVALID_PARAMETER;

    kernel::Kernel& k = kernel::Kernel::current();
    auto& s = k.state<kernel::InterruptState>();
    std::lock_guard<kernel::ShortLock> g(s.m);
    if (s.fail_armed)
    {
        s.fail_armed = false;
        return s.fail_status;
    }
    for (PKINTERRUPT other : s.connected)
    {
        if (other->Vector == Vector && (!other->ShareVector || !ShareVector || other->Mode != InterruptMode))
            return STATUS_INVALID_PARAMETER;
    }
    auto* i = new (std::nothrow) KINTERRUPT{};
    if (!i)
        return STATUS_INSUFFICIENT_RESOURCES;
    i->ServiceRoutine = ServiceRoutine;
    i->ServiceContext = ServiceContext;
    std::snprintf(i->LockName, sizeof i->LockName, "interrupt lock of vector 0x%X", unsigned(Vector));
    kernel::initialize_spin_lock_named(&i->SpinLock, i->LockName);
    i->ActualLock = SpinLock ? SpinLock : &i->SpinLock;
    i->Vector = Vector;
    i->Irql = Irql;
    i->SynchronizeIrql = SynchronizeIrql;
    i->Mode = InterruptMode;
    i->ShareVector = ShareVector;
    i->FloatingSave = FloatingSave;
    i->ProcessorEnableMask = ProcessorEnableMask;
    i->Owner = &k;
    s.connected.push_back(i);
    *InterruptObject = i;
    return STATUS_SUCCESS;
}

VOID IoDisconnectInterrupt(PKINTERRUPT InterruptObject)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        kernel::rule_violation("IoDisconnectInterrupt at IRQL %u, not PASSIVE_LEVEL",
                               unsigned(KeGetCurrentIrql()));
    if (!InterruptObject)
        kernel::rule_violation("IoDisconnectInterrupt of a null interrupt object");
    auto* k = static_cast<kernel::Kernel*>(InterruptObject->Owner);
    auto& s = k->state<kernel::InterruptState>();
    ULONG64 entered;
    {
        std::lock_guard<kernel::ShortLock> g(s.m);
        auto it = std::find(s.connected.begin(), s.connected.end(), InterruptObject);
        if (it == s.connected.end())
            kernel::rule_violation("IoDisconnectInterrupt of an interrupt object that is not connected");
        s.connected.erase(it);
        entered = InterruptObject->Entered;
    }
    // A delivery on another thread may still be running it.
    while (__atomic_load_n(&InterruptObject->Busy, __ATOMIC_SEQ_CST) != 0 ||
           __atomic_load_n(&InterruptObject->Left, __ATOMIC_ACQUIRE) != entered)
        std::this_thread::yield();
    delete InterruptObject;
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext)
{
    if (!Interrupt || !SynchronizeRoutine)
        kernel::rule_violation("KeSynchronizeExecution without an interrupt object or a routine");
    auto& ts = kernel::detail::this_thread();
    const KIRQL old = kernel::detail::raise_for_routine(ts, Interrupt->SynchronizeIrql);
    kernel::detail::acquire_lock(Interrupt->ActualLock, Interrupt->SynchronizeIrql);
    BOOLEAN r = kernel::detail::guarded_run("synchronized routine",
                                            [&] { return SynchronizeRoutine(SynchronizeContext); });
    kernel::detail::release_lock(Interrupt->ActualLock);
    kernel::detail::lower_after_routine(ts, old);
    return r;
}
