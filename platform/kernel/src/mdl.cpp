// Memory descriptor lists and user mappings of nonpaged pool blocks.
#include "kernel/mdl.h"

#include "kernel/irql.h"
#include "kernel/pool.h"
#include "memory_internal.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace kernel
{
namespace
{

constexpr uintptr_t kPage = 4096;
const ULONG kMdlTag = KV_POOL_TAG("Mdl ");

struct MdlRecord
{
    bool built = false;
    detail::PoolBlockRef block;
    int mappings = 0;
};

struct Mapping
{
    PMDL mdl = nullptr;
    uintptr_t base = 0; // start of the mapped pages
    size_t length = 0;
    size_t byte_offset = 0;
    size_t byte_count = 0;
    uintptr_t kernel_address = 0;
    uintptr_t block = 0;
    int fd = -1;
    uint64_t offset = 0;
    Process owner;
};

struct MdlState
{
    std::mutex m;
    std::map<PMDL, MdlRecord> mdls;
    std::map<uintptr_t, Mapping> mappings;           // by base
    std::deque<std::pair<PMDL, uintptr_t>> unmapped; // recent (MDL, user address) pairs
    uint64_t fail_countdown = 0;

    ~MdlState()
    {
        for (auto& [b, mp] : mappings)
        {
            detail::remove_range(reinterpret_cast<void*>(b));
            ::munmap(reinterpret_cast<void*>(b), mp.length);
        }
    }

    const Mapping* holding(uintptr_t a) const
    {
        auto up = mappings.upper_bound(a);
        if (up == mappings.begin())
            return nullptr;
        const Mapping& mp = std::prev(up)->second;
        return a < mp.base + mp.length ? &mp : nullptr;
    }

    void unmap(Kernel& k, uintptr_t base)
    {
        auto it = mappings.find(base);
        Mapping mp = it->second;
        mappings.erase(it);
        detail::remove_range(reinterpret_cast<void*>(base));
        ::munmap(reinterpret_cast<void*>(base), mp.length);
        detail::pool_count_mapping(k, mp.block, -1);
        auto rec = mdls.find(mp.mdl);
        if (rec != mdls.end())
            --rec->second.mappings;
        unmapped.emplace_back(mp.mdl, base + mp.byte_offset);
        if (unmapped.size() > 256)
            unmapped.pop_front();
    }

    void shutdown(Kernel& k)
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> g(m);
            while (!mappings.empty())
            {
                const Mapping& mp = mappings.begin()->second;
                char text[200];
                std::snprintf(
                    text, sizeof text,
                    "user mapping leak: %zu bytes of pool block %p at %p in process '%s' (id %" PRIu64
                    "), MDL %p",
                    mp.byte_count, reinterpret_cast<void*>(mp.kernel_address),
                    reinterpret_cast<void*>(mp.base + mp.byte_offset), mp.owner.name.c_str(), mp.owner.id,
                    static_cast<void*>(mp.mdl));
                lines.emplace_back(text);
                unmap(k, mappings.begin()->first);
            }
        }
        if (!lines.empty())
            detail::report_leaks(k, "user mapping leak", lines);
    }
};

MdlState& mdl_of(Kernel& k)
{
    // The pool's state first: it must outlive (and shut down after) this one.
    pool_counters(k);
    return k.state<MdlState>();
}

MdlRecord& record_of(MdlState& s, PMDL mdl, const char* routine)
{
    auto it = s.mdls.find(mdl);
    if (it == s.mdls.end())
        rule_violation("%s of %p, which is not an MDL made by IoAllocateMdl (or was freed)", routine,
                       static_cast<void*>(mdl));
    return it->second;
}

UserMappingInfo info_of(const Mapping& mp)
{
    return UserMappingInfo{reinterpret_cast<void*>(mp.base + mp.byte_offset),
                           reinterpret_cast<const void*>(mp.kernel_address),
                           mp.byte_count,
                           mp.fd,
                           mp.offset,
                           mp.length,
                           mp.byte_offset,
                           mp.owner.id};
}

} // namespace

std::optional<UserMappingInfo> find_user_mapping(const void* user_address, Kernel& k)
{
    MdlState& s = mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    const Mapping* mp = s.holding(reinterpret_cast<uintptr_t>(user_address));
    if (!mp)
        return std::nullopt;
    return info_of(*mp);
}

std::vector<UserMappingInfo> user_mappings(Kernel& k)
{
    MdlState& s = mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    std::vector<UserMappingInfo> out;
    for (auto& [b, mp] : s.mappings)
        out.push_back(info_of(mp));
    return out;
}

void fail_nth_user_mapping(uint64_t n, Kernel& k)
{
    MdlState& s = mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.fail_countdown = n;
}

} // namespace kernel

using kernel::rule_violation;

PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota,
                   struct _IRP* Irp)
{
    (void)ChargeQuota;
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("IoAllocateMdl at IRQL %u, above DISPATCH_LEVEL", unsigned(KeGetCurrentIrql()));
    if (SecondaryBuffer || Irp)
        rule_violation("IoAllocateMdl with a secondary buffer or an IRP is not supported by this kernel");
    auto va = reinterpret_cast<uintptr_t>(VirtualAddress);
    if (va + Length < va)
        rule_violation("IoAllocateMdl of %p with length %u wraps around the address space", VirtualAddress,
                       unsigned(Length));
    if (Length == 0)
        return nullptr;
    kernel::Kernel& k = kernel::Kernel::current();
    auto& s = kernel::mdl_of(k);
    auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), kernel::kMdlTag));
    if (!mdl)
        return nullptr;
    uintptr_t pages = ((va & (kernel::kPage - 1)) + Length + kernel::kPage - 1) / kernel::kPage;
    mdl->Next = nullptr;
    mdl->Size = SHORT(sizeof(MDL) + pages * sizeof(ULONG_PTR));
    mdl->MdlFlags = 0;
    mdl->Reserved = 0;
    mdl->Process = nullptr;
    mdl->MappedSystemVa = nullptr;
    mdl->StartVa = reinterpret_cast<PVOID>(va & ~(kernel::kPage - 1));
    mdl->ByteCount = Length;
    mdl->ByteOffset = ULONG(va & (kernel::kPage - 1));
    std::lock_guard<std::mutex> g(s.m);
    s.mdls[mdl] = kernel::MdlRecord{};
    return mdl;
}

VOID IoFreeMdl(PMDL Mdl)
{
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("IoFreeMdl at IRQL %u, above DISPATCH_LEVEL", unsigned(KeGetCurrentIrql()));
    auto& s = kernel::mdl_of(kernel::Kernel::current());
    {
        std::lock_guard<std::mutex> g(s.m);
        kernel::MdlRecord& rec = kernel::record_of(s, Mdl, "IoFreeMdl");
        if (rec.mappings)
        {
            for (auto& [b, mp] : s.mappings)
                if (mp.mdl == Mdl)
                    rule_violation(
                        "IoFreeMdl of MDL %p while it is still mapped at %p in process '%s' (id %" PRIu64 ")",
                        static_cast<void*>(Mdl), reinterpret_cast<void*>(b + mp.byte_offset),
                        mp.owner.name.c_str(), mp.owner.id);
        }
        s.mdls.erase(Mdl);
        for (auto& u : s.unmapped)
            if (u.first == Mdl)
                u.first = nullptr;
    }
    ExFreePoolWithTag(Mdl, kernel::kMdlTag);
}

VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList)
{
    PMDL mdl = MemoryDescriptorList;
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        rule_violation("MmBuildMdlForNonPagedPool at IRQL %u, above DISPATCH_LEVEL",
                       unsigned(KeGetCurrentIrql()));
    kernel::Kernel& k = kernel::Kernel::current();
    auto& s = kernel::mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    kernel::MdlRecord& rec = kernel::record_of(s, mdl, "MmBuildMdlForNonPagedPool");
    PVOID va = MmGetMdlVirtualAddress(mdl);
    kernel::detail::PoolBlockRef ref;
    if (!kernel::detail::pool_find_block(k, reinterpret_cast<uintptr_t>(va), mdl->ByteCount, &ref))
        rule_violation(
            "MmBuildMdlForNonPagedPool of MDL %p: %p (%u bytes) does not lie within one live nonpaged "
            "pool block",
            static_cast<void*>(mdl), va, unsigned(mdl->ByteCount));
    if (ref.type == PagedPool)
        rule_violation("MmBuildMdlForNonPagedPool of MDL %p: %p lies in PagedPool", static_cast<void*>(mdl),
                       va);
    rec.built = true;
    rec.block = ref;
    mdl->MappedSystemVa = va;
    mdl->MdlFlags = SHORT(mdl->MdlFlags | MDL_SOURCE_IS_NONPAGED_POOL);
}

PVOID MmMapLockedPagesSpecifyCache(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                                   MEMORY_CACHING_TYPE CacheType, PVOID RequestedAddress,
                                   ULONG BugCheckOnFailure, ULONG Priority)
{
    (void)CacheType;
    (void)BugCheckOnFailure;
    (void)Priority;
    PMDL mdl = MemoryDescriptorList;
    KIRQL irql = KeGetCurrentIrql();
    kernel::Kernel& k = kernel::Kernel::current();
    auto& s = kernel::mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    kernel::MdlRecord& rec = kernel::record_of(s, mdl, "MmMapLockedPages");
    if (!rec.built)
        rule_violation("MmMapLockedPages of MDL %p, whose pages were never built (MmBuildMdlForNonPagedPool)",
                       static_cast<void*>(mdl));
    if (AccessMode == KernelMode)
    {
        if (irql > DISPATCH_LEVEL)
            rule_violation("MmMapLockedPages for kernel mode at IRQL %u, above DISPATCH_LEVEL",
                           unsigned(irql));
        return mdl->MappedSystemVa;
    }
    if (AccessMode != UserMode)
        rule_violation("MmMapLockedPages with unknown access mode %d", int(AccessMode));
    if (irql > APC_LEVEL)
        rule_violation("MmMapLockedPages for user mode at IRQL %u, above APC_LEVEL", unsigned(irql));
    if (RequestedAddress)
        rule_violation(
            "MmMapLockedPagesSpecifyCache with a requested address is not supported by this kernel");
    auto va = reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(mdl));
    kernel::detail::PoolBlockRef ref;
    if (!kernel::detail::pool_find_block(k, va, mdl->ByteCount, &ref) || ref.address != rec.block.address)
        rule_violation("MmMapLockedPages of MDL %p: its pool block %p was freed", static_cast<void*>(mdl),
                       reinterpret_cast<void*>(rec.block.address));
    if (s.fail_countdown && --s.fail_countdown == 0)
        return nullptr;
    int fd = kernel::detail::pool_share_block(k, ref.address);
    if (fd < 0)
        return nullptr;
    uintptr_t first_page = va & ~(kernel::kPage - 1);
    size_t length = size_t((va - first_page + mdl->ByteCount + kernel::kPage - 1) & ~(kernel::kPage - 1));
    uint64_t offset = first_page - ref.address;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    if (p == MAP_FAILED)
        return nullptr;
    kernel::Mapping mp;
    mp.mdl = mdl;
    mp.base = reinterpret_cast<uintptr_t>(p);
    mp.length = length;
    mp.byte_offset = size_t(va - first_page);
    mp.byte_count = mdl->ByteCount;
    mp.kernel_address = va;
    mp.block = ref.address;
    mp.fd = fd;
    mp.offset = offset;
    mp.owner = kernel::current_process();
    uintptr_t user = mp.base + mp.byte_offset;
    for (auto& u : s.unmapped)
        if (u.second == user)
            u = {nullptr, 0};
    kernel::detail::add_range(p, length, kernel::detail::RangeKind::User, mp.owner.id);
    kernel::detail::pool_count_mapping(k, ref.address, +1);
    ++rec.mappings;
    s.mappings.emplace(mp.base, std::move(mp));
    return reinterpret_cast<PVOID>(user);
}

PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode)
{
    return MmMapLockedPagesSpecifyCache(MemoryDescriptorList, AccessMode, MmCached, nullptr, TRUE,
                                        NormalPagePriority);
}

VOID MmUnmapLockedPages(PVOID BaseAddress, PMDL MemoryDescriptorList)
{
    PMDL mdl = MemoryDescriptorList;
    kernel::Kernel& k = kernel::Kernel::current();
    auto& s = kernel::mdl_of(k);
    std::lock_guard<std::mutex> g(s.m);
    kernel::record_of(s, mdl, "MmUnmapLockedPages");
    if (BaseAddress && BaseAddress == mdl->MappedSystemVa)
        return; // the system address stays
    KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL)
        rule_violation("MmUnmapLockedPages of a user mapping at IRQL %u, above APC_LEVEL", unsigned(irql));
    auto user = reinterpret_cast<uintptr_t>(BaseAddress);
    const kernel::Mapping* mp = s.holding(user);
    if (!mp || mp->base + mp->byte_offset != user)
    {
        for (auto& u : s.unmapped)
            if (u.first == mdl && u.second == user)
                rule_violation("MmUnmapLockedPages of %p (MDL %p) unmapped twice", BaseAddress,
                               static_cast<void*>(mdl));
        rule_violation("MmUnmapLockedPages of %p, which is not a user mapping made for MDL %p", BaseAddress,
                       static_cast<void*>(mdl));
    }
    if (mp->mdl != mdl)
        rule_violation("MmUnmapLockedPages of %p with MDL %p; the mapping was made for MDL %p", BaseAddress,
                       static_cast<void*>(mdl), static_cast<void*>(mp->mdl));
    const kernel::Process& me = kernel::current_process();
    if (me.id != mp->owner.id)
        rule_violation("MmUnmapLockedPages of %p in process '%s' (id %" PRIu64
                       "); the mapping belongs to process '%s' (id %" PRIu64 ")",
                       BaseAddress, me.name.c_str(), me.id, mp->owner.name.c_str(), mp->owner.id);
    s.unmap(k, mp->base);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority)
{
    (void)Priority;
    auto& s = kernel::mdl_of(kernel::Kernel::current());
    std::lock_guard<std::mutex> g(s.m);
    kernel::MdlRecord& rec = kernel::record_of(s, Mdl, "MmGetSystemAddressForMdlSafe");
    if (!rec.built)
        rule_violation("MmGetSystemAddressForMdlSafe of MDL %p, whose pages were never built",
                       static_cast<void*>(Mdl));
    return Mdl->MappedSystemVa;
}
