// Process identity of kernel work.
//
// Each device request runs in the context of the process that sent it; user
// mappings made while it runs belong to that process (mdl.h). The I/O manager
// sets the process around each request with a ProcessScope; outside any scope
// the current process is the "System" process.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kernel
{

struct Process
{
    uint64_t id = 0;
    std::string name;
};

// The process of kernel threads: id 4, "System".
const Process& system_process();

// A new identity with an id not used before in this program.
Process make_process(std::string name);

// The process of the calling thread's current request.
const Process& current_process();

// Makes p the calling thread's current process for the scope's life.
class ProcessScope
{
  public:
    explicit ProcessScope(Process p);
    ~ProcessScope();
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

  private:
    Process process_;
    const Process* prev_;
};

// Whether user mode of the current process could reach [p, p + length), for
// checks of user buffers such as ProbeForRead/ProbeForWrite: the range lies
// entirely within one user mapping (mdl.h) of the current process, or in
// ordinary process memory, i.e. away from the lowest 64 KiB, from every
// kernel's pool region, from the register region and from user mappings of
// other processes. A zero length is always accessible. User mappings are
// readable and writable, so `write` changes nothing today.
bool user_range_accessible(const void* p, size_t length, bool write);

} // namespace kernel

// ---- processes as driver code sees them ----------------------------------------

// The process object of a process: one per process id, alive as long as the
// kernel layer (no reference counting).
struct _KPROCESS;
typedef struct _KPROCESS* PEPROCESS;
typedef struct _KPROCESS* PRKPROCESS;

typedef struct _KAPC_STATE
{
    PVOID Saved; // the process the thread worked for before the attach
    PVOID Attached;
} KAPC_STATE, *PRKAPC_STATE;

// The process of the calling thread's current request.
PEPROCESS PsGetCurrentProcess();
// The calling thread works for Process until KeUnstackDetachProcess with the
// same state: user mappings made or unmapped meanwhile are Process's. At or
// below APC_LEVEL; attaches nest.
VOID KeStackAttachProcess(PRKPROCESS Process, PRKAPC_STATE ApcState);
VOID KeUnstackDetachProcess(PRKAPC_STATE ApcState);
