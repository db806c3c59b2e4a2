// Interrupt objects: connection, delivery and synchronisation.
//
// Kernel::deliver_interrupt(vector) calls the routines connected to the vector
// in connection order, each at its SynchronizeIrql holding its interrupt lock,
// until one returns TRUE. When the delivering thread's IRQL masks the vector
// (it is at or above the lowest SynchronizeIrql connected there, e.g. inside
// KeSynchronizeExecution), the delivery is held back (once per vector) and made
// as soon as that thread lowers its IRQL below it; deliver_interrupt then
// returns FALSE.
//
// KeSynchronizeExecution runs its routine at the interrupt's SynchronizeIrql
// holding the same lock, so it excludes the interrupt routine on every thread.
// Interrupt routines and synchronized routines must return at the IRQL they
// were entered at, holding no lock they did not hold ("IRQL not restored").
#pragma once

#include "kernel/irql.h"
#include "kernel/sync.h"
#include "kernel/types.h"

struct _KINTERRUPT;

typedef BOOLEAN (*PKSERVICE_ROUTINE)(struct _KINTERRUPT* Interrupt, PVOID ServiceContext);
typedef BOOLEAN (*PKSYNCHRONIZE_ROUTINE)(PVOID SynchronizeContext);

typedef enum _KINTERRUPT_MODE
{
    LevelSensitive,
    Latched
} KINTERRUPT_MODE;

typedef ULONG_PTR KAFFINITY;

typedef struct _KINTERRUPT
{
    PKSERVICE_ROUTINE ServiceRoutine;
    PVOID ServiceContext;
    PKSPIN_LOCK ActualLock; // the caller's lock, or SpinLock below
    KSPIN_LOCK SpinLock;
    ULONG Vector;
    KIRQL Irql;
    KIRQL SynchronizeIrql;
    KINTERRUPT_MODE Mode;
    BOOLEAN ShareVector;
    BOOLEAN FloatingSave;
    KAFFINITY ProcessorEnableMask;
    ULONG64 ServiceCount; // times the routine was called
    ULONG64 ClaimCount;   // times it returned TRUE
    PVOID Owner;          // the kernel it is connected to
    LONG Busy;            // deliveries in flight of a vector shared by several objects
    // Deliveries of a vector with this object alone: entered (under the
    // list's lock) and left (under its interrupt lock); in flight while they
    // differ.
    ULONG64 Entered;
    ULONG64 Left;
    char LockName[40];    // names SpinLock in messages
} KINTERRUPT, *PKINTERRUPT;

// Returns STATUS_SUCCESS; STATUS_INVALID_PARAMETER for bad arguments, for a
// second connection on a vector connected without sharing, or one whose
// sharing or mode differs; STATUS_INSUFFICIENT_RESOURCES when no object can
// be had; or the status injected with kernel::fail_next_interrupt_connect.
NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK SpinLock, ULONG Vector, KIRQL Irql,
                            KIRQL SynchronizeIrql, KINTERRUPT_MODE InterruptMode, BOOLEAN ShareVector,
                            KAFFINITY ProcessorEnableMask, BOOLEAN FloatingSave);
VOID IoDisconnectInterrupt(PKINTERRUPT InterruptObject);
// Returns the routine's result.
BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext);

namespace kernel
{
class Kernel;
// The next IoConnectInterrupt on the current kernel fails with status.
void fail_next_interrupt_connect(NTSTATUS status);
// Interrupt objects connected on the vector, in connection order.
size_t connected_interrupt_count(Kernel& k, ULONG vector);
inline ULONG64 interrupt_service_count(const KINTERRUPT* i)
{
    return __atomic_load_n(&i->ServiceCount, __ATOMIC_SEQ_CST);
}
inline ULONG64 interrupt_claim_count(const KINTERRUPT* i)
{
    return __atomic_load_n(&i->ClaimCount, __ATOMIC_SEQ_CST);
}
} // namespace kernel
