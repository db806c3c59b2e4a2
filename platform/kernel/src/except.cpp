#include "kernel/except.h"

#include "kernel/context.h"
#include "kernel/irql.h"
#include "kernel/process.h"
#include "thread_state.h"

#include <mutex>

namespace kernel
{

namespace
{

struct ProbeState
{
    std::mutex m;
    UserBufferValidator validator;
};

void probe(const volatile void* address, SIZE_T length, ULONG alignment, bool write)
{
    const char* who = write ? "ProbeForWrite" : "ProbeForRead";
    KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL)
        rule_violation("%s at IRQL %u, above APC_LEVEL", who, unsigned(irql));
    if (length == 0)
        return;
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8 && alignment != 16)
        rule_violation("%s with alignment %u", who, unsigned(alignment));
    auto start = reinterpret_cast<uintptr_t>(address);
    if (start & (alignment - 1))
        ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
    if (start == 0 || start > kHighestUserAddress || length > kHighestUserAddress - start)
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    UserBufferValidator validator;
    {
        auto& s = Kernel::current().state<ProbeState>();
        std::lock_guard<std::mutex> g(s.m);
        validator = s.validator;
    }
    // Without a validator of its own, a kernel asks the process part whether
    // user mode could reach the range.
    bool ok = validator ? validator(address, length, write)
                        : user_range_accessible(const_cast<const void*>(address), length, write);
    if (!ok)
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

} // namespace

void set_user_buffer_validator(UserBufferValidator validator)
{
    set_user_buffer_validator(Kernel::current(), std::move(validator));
}

void set_user_buffer_validator(Kernel& k, UserBufferValidator validator)
{
    auto& s = k.state<ProbeState>();
    std::lock_guard<std::mutex> g(s.m);
    s.validator = std::move(validator);
}

namespace detail
{
void enter_guarded()
{
    ++this_thread().guarded_depth;
}
void leave_guarded()
{
    --this_thread().guarded_depth;
}
} // namespace detail

} // namespace kernel

VOID ExRaiseStatus(NTSTATUS Status)
{
    if (kernel::detail::this_thread().guarded_depth <= 0)
        kernel::rule_violation("status 0x%08X raised outside any guarded region", unsigned(Status));
    throw kernel::RaisedStatus{Status};
}

VOID ProbeForRead(const volatile VOID* Address, SIZE_T Length, ULONG Alignment)
{
    kernel::probe(Address, Length, Alignment, false);
}

VOID ProbeForWrite(volatile VOID* Address, SIZE_T Length, ULONG Alignment)
{
    kernel::probe(Address, Length, Alignment, true);
}
