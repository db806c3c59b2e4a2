// Raised statuses and guarded regions, standing in for the kernel's structured
// exceptions.
//
// Driver code writes what a try/except block would guard as a guarded region:
//
//     NTSTATUS status = kernel::guarded([&] {
//         ProbeForWrite(buffer, length, sizeof(ULONG));
//         RtlCopyMemory(buffer, data, length);
//     });
//
// A status raised inside (ExRaiseStatus, a failed probe) ends the region and
// becomes its result; a region that ends normally gives STATUS_SUCCESS, or the
// status its body returns. The raise unwinds as a C++ exception inside the
// kernel layer: the region must hold no spin lock and raise no IRQL that the
// raise would skip over. A status raised outside any guarded region is a
// broken rule. Interrupt, deferred and synchronized routines start outside
// every region of the code they interrupt.
//
// Probes: a user buffer is acceptable when it is not null, lies wholly below
// the highest user address (0x00007FFF'FFFF0000) and the kernel's user-buffer
// validator accepts it. With no validator installed (the default) the process
// part decides (kernel::user_range_accessible: the caller's own mappings and
// ordinary process memory, never pool or register addresses). Misalignment is
// reported before the address check.
#pragma once

#include "kernel/types.h"

#include <functional>
#include <type_traits>

#ifndef STATUS_DATATYPE_MISALIGNMENT
#define STATUS_DATATYPE_MISALIGNMENT ((NTSTATUS)0x80000002L)
#endif

[[noreturn]] VOID ExRaiseStatus(NTSTATUS Status);

// Length 0 checks nothing. Alignment must be 1, 2, 4, 8 or 16. Callable at
// APC_LEVEL or below.
VOID ProbeForRead(const volatile VOID* Address, SIZE_T Length, ULONG Alignment);
VOID ProbeForWrite(volatile VOID* Address, SIZE_T Length, ULONG Alignment);

namespace kernel
{

class Kernel;

constexpr uintptr_t kHighestUserAddress = 0x00007FFFFFFF0000ULL;

// Answers whether [address, address + length) is accessible to the current
// request's process (write: for writing).
using UserBufferValidator = std::function<bool(const volatile void* address, size_t length, bool write)>;
// Installs (or, with an empty function, removes) the current kernel's validator.
void set_user_buffer_validator(UserBufferValidator validator);
void set_user_buffer_validator(Kernel& k, UserBufferValidator validator);

// The unwinding object. Only the kernel layer throws and catches it.
struct RaisedStatus
{
    NTSTATUS status;
};

namespace detail
{
// Counts the guarded regions open on this thread's current run.
void enter_guarded();
void leave_guarded();
} // namespace detail

template <class F> NTSTATUS guarded(F&& body)
{
    detail::enter_guarded();
    try
    {
        if constexpr (std::is_convertible_v<std::invoke_result_t<F&>, NTSTATUS>)
        {
            NTSTATUS status = body();
            detail::leave_guarded();
            return status;
        }
        else
        {
            body();
            detail::leave_guarded();
            return STATUS_SUCCESS;
        }
    }
    catch (const RaisedStatus& raised)
    {
        detail::leave_guarded();
        return raised.status;
    }
}

} // namespace kernel
