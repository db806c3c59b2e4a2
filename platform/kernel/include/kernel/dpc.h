// Deferred procedure calls.
//
// Each kernel has one DPC queue. KeInsertQueueDpc queues on the current
// kernel; a DPC is queued at most once (a second insert returns FALSE and
// keeps the first arguments). Kernel::run_dpcs() runs the queue in FIFO order
// at DISPATCH_LEVEL until it is empty, DPCs queued meanwhile included; the
// machine calls it after delivering interrupts. A drain asked for on a thread
// already at DISPATCH_LEVEL or above is held back until that thread drops
// below DISPATCH_LEVEL (inside a running drain, the running drain takes the
// new DPCs). A deferred routine must return at DISPATCH_LEVEL holding no lock
// it did not hold on entry.
#pragma once

#include "kernel/types.h"

struct _KDPC;

typedef VOID (*PKDEFERRED_ROUTINE)(struct _KDPC* Dpc, PVOID DeferredContext, PVOID SystemArgument1,
                                   PVOID SystemArgument2);

typedef struct _KDPC
{
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    PVOID DpcData; // the queue that holds it, NULL when not queued
} KDPC, *PKDPC, *PRKDPC;

VOID KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext);
// FALSE when the DPC is already queued.
BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2);
// FALSE when the DPC was not queued.
BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc);
// At PASSIVE_LEVEL: runs what the current kernel still has queued and waits
// until no deferred routine runs on any thread any more.
VOID KeFlushQueuedDpcs();

namespace kernel
{
class Kernel;
// Number of DPCs waiting in the kernel's queue.
size_t queued_dpc_count(Kernel& k);
} // namespace kernel
