// Process identity of kernel work and the address ranges of the kernel.
#include "kernel/process.h"

#include "kernel/context.h"
#include "kernel/irql.h"
#include "memory_internal.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace kernel
{
namespace
{

thread_local const Process* t_process = nullptr;
std::atomic<uint64_t> g_next_id{1000};

struct Range
{
    uintptr_t end;
    detail::RangeKind kind;
    uint64_t owner;
};

std::shared_mutex& ranges_mutex()
{
    static std::shared_mutex m;
    return m;
}

std::map<uintptr_t, Range>& ranges()
{
    static std::map<uintptr_t, Range> r;
    return r;
}

} // namespace

const Process& system_process()
{
    static const Process p{4, "System"};
    return p;
}

Process make_process(std::string name)
{
    return Process{g_next_id.fetch_add(4), std::move(name)};
}

const Process& current_process()
{
    return t_process ? *t_process : system_process();
}

ProcessScope::ProcessScope(Process p) : process_(std::move(p)), prev_(t_process)
{
    t_process = &process_;
}

ProcessScope::~ProcessScope()
{
    t_process = prev_;
}

bool user_range_accessible(const void* p, size_t length, bool write)
{
    (void)write;
    if (length == 0)
        return true;
    auto b = reinterpret_cast<uintptr_t>(p);
    if (b < 0x10000 || b + length < b)
        return false;
    uintptr_t e = b + length;
    uint64_t me = current_process().id;
    std::shared_lock<std::shared_mutex> g(ranges_mutex());
    auto& r = ranges();
    // Every recorded range that overlaps [b, e).
    auto it = r.upper_bound(b);
    if (it != r.begin())
        --it;
    for (; it != r.end() && it->first < e; ++it)
    {
        if (it->second.end <= b)
            continue;
        if (it->second.kind != detail::RangeKind::User || it->second.owner != me)
            return false;
        // A mapping of this process: the whole range must lie within it.
        return it->first <= b && e <= it->second.end;
    }
    return true;
}

} // namespace kernel

struct _KPROCESS
{
    kernel::Process process;
};

namespace kernel
{
namespace
{

std::mutex& objects_mutex()
{
    static std::mutex m;
    return m;
}

std::map<uint64_t, std::unique_ptr<_KPROCESS>>& objects()
{
    static std::map<uint64_t, std::unique_ptr<_KPROCESS>> o;
    return o;
}

} // namespace

namespace detail
{

void add_range(const void* begin, size_t length, RangeKind kind, uint64_t owner)
{
    auto b = reinterpret_cast<uintptr_t>(begin);
    std::unique_lock<std::shared_mutex> g(ranges_mutex());
    ranges()[b] = Range{b + length, kind, owner};
}

void remove_range(const void* begin)
{
    std::unique_lock<std::shared_mutex> g(ranges_mutex());
    ranges().erase(reinterpret_cast<uintptr_t>(begin));
}

} // namespace detail
} // namespace kernel

using namespace kernel;

PEPROCESS PsGetCurrentProcess()
{
    const Process& p = current_process();
    std::lock_guard<std::mutex> g(objects_mutex());
    auto& slot = objects()[p.id];
    if (!slot)
        slot.reset(new _KPROCESS{p});
    return slot.get();
}

VOID KeStackAttachProcess(PRKPROCESS Process, PRKAPC_STATE ApcState)
{
    if (KeGetCurrentIrql() > APC_LEVEL)
        rule_violation("KeStackAttachProcess called at IRQL %u", unsigned(KeGetCurrentIrql()));
    if (!Process || !ApcState)
        rule_violation("KeStackAttachProcess with a null %s", Process ? "state" : "process");
    ApcState->Saved = const_cast<kernel::Process*>(t_process);
    ApcState->Attached = Process;
    t_process = &Process->process;
}

VOID KeUnstackDetachProcess(PRKAPC_STATE ApcState)
{
    if (!ApcState || !ApcState->Attached ||
        t_process != &static_cast<PRKPROCESS>(ApcState->Attached)->process)
        rule_violation("KeUnstackDetachProcess without the matching KeStackAttachProcess");
    t_process = static_cast<const kernel::Process*>(ApcState->Saved);
    ApcState->Attached = nullptr;
}
