// Spin locks, events, waits, interlocked operations and the IRQL checks of
// driver code.
//
// Spin locks give real exclusion between threads (the live machine runs a
// clock thread and request threads) and keep the kernel's rules, each broken
// rule ending in kernel::rule_violation:
//  - KeAcquireSpinLock above DISPATCH_LEVEL; the ...AtDpcLevel forms anywhere
//    but DISPATCH_LEVEL (the interrupt locks taken by the interrupt dispatcher
//    and KeSynchronizeExecution are the exception);
//  - acquiring a lock the thread already holds (a deadlock), releasing one it
//    does not hold;
//  - lowering the IRQL below DISPATCH_LEVEL while a lock is held;
//  - lock order: every "B taken while A is held" pair is recorded; taking locks
//    in an order that closes a cycle with recorded pairs names both locks.
// A lock is named after the expression given to KeInitializeSpinLock (e.g.
// "&pdx->IsrLock"); kernel::set_spin_lock_name() gives it another name.
//
// Waits (KeWaitForSingleObject with a non-zero time-out, KeDelayExecutionThread)
// are allowed at PASSIVE_LEVEL only; a zero time-out poll up to DISPATCH_LEVEL.
//
// Event waits and virtual time: while the machine runs on virtual time (the
// default), a wait that would block moves the machine clock forward to the next
// due callback, again and again, since only those callbacks (the tick, device
// models) can set the event from this thread; once the next callback lies
// past the deadline the clock is moved to the deadline and the wait times out.
// An endless wait with nothing scheduled blocks until another thread sets the
// event. In live mode (kernel::set_live_mode) a wait blocks on the wall clock
// and any thread's KeSetEvent wakes it.
#pragma once

#include "kernel/irql.h"
#include "kernel/types.h"

#include <atomic>

// ---- Spin locks ---------------------------------------------------------

typedef struct _KSPIN_LOCK
{
    ULONG64 Owner; // token of the owning thread, 0 when free
    ULONG Id;      // identity for the lock-order check, 0 until first use
    ULONG Reserved;
    const char* Name; // for messages; may be null
} KSPIN_LOCK, *PKSPIN_LOCK;

VOID KeInitializeSpinLock(PKSPIN_LOCK SpinLock);
VOID KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql);
VOID KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql);
VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock);
VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock);

namespace kernel
{
// Initialises the lock and names it for the checks' messages. The name must
// outlive the lock (a literal).
void initialize_spin_lock_named(PKSPIN_LOCK lock, const char* name);
void set_spin_lock_name(PKSPIN_LOCK lock, const char* name);
// TRUE when the calling thread holds the lock.
bool spin_lock_held_by_caller(const KSPIN_LOCK* lock);
} // namespace kernel

// Names each lock after its expression at the call.
#define KeInitializeSpinLock(SpinLock) ::kernel::initialize_spin_lock_named((SpinLock), #SpinLock)

// ---- Processor modes, wait reasons ---------------------------------------

#ifndef KV_PROCESSOR_MODE_DEFINED
#define KV_PROCESSOR_MODE_DEFINED
typedef CHAR KPROCESSOR_MODE;
typedef enum _MODE
{
    KernelMode,
    UserMode,
    MaximumMode
} MODE;
#endif

typedef enum _KWAIT_REASON
{
    Executive = 0,
    UserRequest = 6
} KWAIT_REASON;

// ---- Events --------------------------------------------------------------

typedef enum _EVENT_TYPE
{
    NotificationEvent,
    SynchronizationEvent
} EVENT_TYPE;

typedef struct _KEVENT
{
    ULONG Magic; // set by KeInitializeEvent
    ULONG Type;  // EVENT_TYPE
    LONG SignalState;
    ULONG Reserved;
} KEVENT, *PKEVENT, *PRKEVENT;

VOID KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
// Returns the previous state.
LONG KeSetEvent(PRKEVENT Event, LONG Increment, BOOLEAN Wait);
VOID KeClearEvent(PRKEVENT Event);
LONG KeResetEvent(PRKEVENT Event);
LONG KeReadStateEvent(PRKEVENT Event);

// Object must be a KEVENT. Timeout: NULL waits without end; negative is
// relative, positive an absolute system time, both in 100 ns units.
// Returns STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                               BOOLEAN Alertable, PLARGE_INTEGER Timeout);

#define IO_NO_INCREMENT 0

// ---- Interlocked operations and barriers --------------------------------

inline LONG InterlockedIncrement(LONG volatile* Addend)
{
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* Addend)
{
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value)
{
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value)
{
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
// Returns the initial value; stores Exchange when it equalled Comparand.
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand)
{
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}

// One read of a value another processor writes, ordered before the reads
// and writes that follow it; no locked instruction.
inline LONG ReadAcquire(LONG const volatile* Source)
{
    return __atomic_load_n(Source, __ATOMIC_ACQUIRE);
}

inline VOID KeMemoryBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// ---- IRQL checks in driver code -------------------------------------------

namespace kernel
{
[[noreturn]] void assertion_failed(const char* expr, const char* file, int line);
[[noreturn]] void paged_code_violation(const char* file, int line);
} // namespace kernel

#define ASSERT(exp) ((exp) ? (void)0 : ::kernel::assertion_failed(#exp, __FILE__, __LINE__))
#define NT_ASSERT(exp) ASSERT(exp)
// Pageable code may not run above APC_LEVEL.
#define PAGED_CODE()                                                                                         \
    (KeGetCurrentIrql() <= APC_LEVEL ? (void)0 : ::kernel::paged_code_violation(__FILE__, __LINE__))
#define UNREFERENCED_PARAMETER(P) ((void)(P))
