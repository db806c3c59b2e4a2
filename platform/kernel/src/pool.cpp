// Kernel pool: page runs of a reserved region, guard areas, a quarantine of
// freed blocks, leak reports and failure injection.
#include "kernel/pool.h"

#include "kernel/irql.h"
#include "memory_internal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace kernel
{
namespace
{

constexpr size_t kPage = 4096;
constexpr size_t kRegionBytes = size_t(1) << 30; // address space only; pages are made on use
constexpr size_t kMinGuard = 32;                 // guard bytes at least behind every block
constexpr UCHAR kFreshFill = 0xC5;
constexpr UCHAR kGuardFill = 0xFB;
constexpr UCHAR kFreedFill = 0xDF;
constexpr size_t kQuarantineBlocks = 256;
constexpr size_t kQuarantineBytes = size_t(32) << 20;
const ULONG kUntagged = KV_POOL_TAG("None");

size_t page_round(size_t n)
{
    return (n + kPage - 1) & ~(kPage - 1);
}

struct Block
{
    uintptr_t address = 0;
    size_t size = 0;
    size_t run_bytes = 0;
    ULONG tag = 0;
    POOL_TYPE type = NonPagedPool;
    uint64_t sequence = 0;
    int mappings = 0;          // live user mappings
    int fd = -1;               // shared-memory file once the block was shared
    bool user_visible = false; // user mode has had write access to its pages
};

struct LeakState
{
    std::mutex m;
    bool abort_on_leak = true;
    std::vector<std::string> lines;
};

// Index of the first byte in [p, p + n) that is not `fill`, or n.
size_t first_not(const UCHAR* p, size_t n, UCHAR fill)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != fill)
            return i;
    return n;
}

struct PoolState
{
    std::mutex m;
    uintptr_t base = 0;
    size_t bump = 0;
    std::map<uintptr_t, Block> live;
    std::map<uintptr_t, Block> quarantined;
    std::deque<uintptr_t> quarantine_order;
    size_t quarantine_bytes = 0;
    std::map<uintptr_t, size_t> free_spans; // inaccessible spans ready for reuse
    PoolCounters counters;
    uint64_t next_sequence = 1;
    uint64_t fail_countdown = 0;
    std::set<ULONG> fail_tags;
    bool fail_all = false;

    ~PoolState()
    {
        for (auto& [a, b] : live)
            if (b.fd >= 0)
                ::close(b.fd);
        if (base)
        {
            detail::remove_range(reinterpret_cast<void*>(base));
            ::munmap(reinterpret_cast<void*>(base), kRegionBytes);
        }
    }

    bool reserve()
    {
        if (base)
            return true;
        void* p =
            ::mmap(nullptr, kRegionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        base = reinterpret_cast<uintptr_t>(p);
        detail::add_range(p, kRegionBytes, detail::RangeKind::Pool);
        return true;
    }

    // Fresh addresses first, so that a stale pointer meets an inaccessible
    // page for as long as possible; reused spans once the region is used up.
    uintptr_t take_span(size_t span)
    {
        if (bump + span <= kRegionBytes)
        {
            uintptr_t a = base + bump;
            bump += span;
            return a;
        }
        for (auto it = free_spans.begin(); it != free_spans.end(); ++it)
        {
            if (it->second < span)
                continue;
            uintptr_t a = it->first;
            size_t rest = it->second - span;
            free_spans.erase(it);
            if (rest)
                free_spans.emplace(a + span, rest);
            return a;
        }
        return 0;
    }

    void give_back(uintptr_t a, size_t span)
    {
        auto next = free_spans.find(a + span);
        if (next != free_spans.end())
        {
            span += next->second;
            free_spans.erase(next);
        }
        auto it = free_spans.lower_bound(a);
        if (it != free_spans.begin())
        {
            auto prev = std::prev(it);
            if (prev->first + prev->second == a)
            {
                prev->second += span;
                return;
            }
        }
        free_spans.emplace(a, span);
    }

    void check_freed(const Block& b) const
    {
        auto* p = reinterpret_cast<const UCHAR*>(b.address);
        size_t i = first_not(p, b.run_bytes, kFreedFill);
        if (i != b.run_bytes)
            rule_violation("pool block %p ('%s' %zu bytes, allocation #%" PRIu64
                           ") used after free: byte %zu was written after the block was freed",
                           p, pool_tag_text(b.tag).c_str(), b.size, b.sequence, i);
    }

    void evict_oldest()
    {
        uintptr_t a = quarantine_order.front();
        quarantine_order.pop_front();
        auto it = quarantined.find(a);
        Block b = it->second;
        check_freed(b);
        quarantined.erase(it);
        quarantine_bytes -= b.run_bytes;
        ::madvise(reinterpret_cast<void*>(a), b.run_bytes, MADV_DONTNEED);
        ::mprotect(reinterpret_cast<void*>(a), b.run_bytes, PROT_NONE);
        give_back(a, b.run_bytes + kPage);
    }

    void shutdown(Kernel& k)
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> g(m);
            for (auto& [a, b] : quarantined)
                check_freed(b);
            std::vector<const Block*> leaked;
            for (auto& [a, b] : live)
                leaked.push_back(&b);
            std::sort(leaked.begin(), leaked.end(),
                      [](const Block* x, const Block* y) { return x->sequence < y->sequence; });
            for (const Block* b : leaked)
            {
                char text[160];
                std::snprintf(text, sizeof text, "pool leak: '%s' %zu bytes at %p, allocation #%" PRIu64,
                              pool_tag_text(b->tag).c_str(), b->size, reinterpret_cast<void*>(b->address),
                              b->sequence);
                lines.emplace_back(text);
            }
        }
        if (!lines.empty())
            detail::report_leaks(k, "pool leak", lines);
    }
};

PoolState& pool_of(Kernel& k)
{
    // The leak state is made first so that it outlives every part that reports.
    k.state<LeakState>();
    return k.state<PoolState>();
}

PVOID allocate(POOL_TYPE type, SIZE_T n, ULONG tag)
{
    KIRQL irql = KeGetCurrentIrql();
    if (type != NonPagedPool && type != PagedPool && type != NonPagedPoolNx)
        rule_violation("pool allocation of unknown pool type %d (tag '%s')", int(type),
                       pool_tag_text(tag).c_str());
    if (irql > DISPATCH_LEVEL)
        rule_violation("pool allocation at IRQL %u, above DISPATCH_LEVEL (tag '%s', %zu bytes)",
                       unsigned(irql), pool_tag_text(tag).c_str(), size_t(n));
    if (type == PagedPool && irql > APC_LEVEL)
        rule_violation("PagedPool allocation at IRQL %u, above APC_LEVEL (tag '%s', %zu bytes)",
                       unsigned(irql), pool_tag_text(tag).c_str(), size_t(n));

    PoolState& s = pool_of(Kernel::current());
    std::lock_guard<std::mutex> g(s.m);
    bool fail = s.fail_all || s.fail_tags.count(tag) != 0;
    if (s.fail_countdown && --s.fail_countdown == 0)
        fail = true;
    if (fail || n > kRegionBytes / 2 || !s.reserve())
    {
        ++s.counters.failures;
        return nullptr;
    }
    size_t run = page_round(size_t(n) + kMinGuard);
    uintptr_t a = s.take_span(run + kPage);
    if (!a)
    {
        ++s.counters.failures;
        return nullptr;
    }
    auto* p = reinterpret_cast<UCHAR*>(a);
    if (::mprotect(p, run, PROT_READ | PROT_WRITE) != 0)
    {
        s.give_back(a, run + kPage);
        ++s.counters.failures;
        return nullptr;
    }
    std::memset(p, kFreshFill, n);
    std::memset(p + n, kGuardFill, run - n);
    Block b;
    b.address = a;
    b.size = n;
    b.run_bytes = run;
    b.tag = tag;
    b.type = type;
    b.sequence = s.next_sequence++;
    s.live.emplace(a, b);
    ++s.counters.allocations;
    return p;
}

void release(PVOID ptr, const char* routine, bool check_tag, ULONG tag)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        rule_violation("%s at IRQL %u, above DISPATCH_LEVEL", routine, unsigned(irql));
    if (!ptr)
        rule_violation("%s of a null pointer", routine);
    PoolState& s = pool_of(Kernel::current());
    std::lock_guard<std::mutex> g(s.m);
    auto a = reinterpret_cast<uintptr_t>(ptr);
    auto it = s.live.find(a);
    if (it == s.live.end())
    {
        auto q = s.quarantined.find(a);
        if (q != s.quarantined.end())
            rule_violation("pool block %p ('%s' %zu bytes, allocation #%" PRIu64 ") freed twice", ptr,
                           pool_tag_text(q->second.tag).c_str(), q->second.size, q->second.sequence);
        auto up = s.live.upper_bound(a);
        if (up != s.live.begin())
        {
            const Block& b = std::prev(up)->second;
            if (a < b.address + b.size)
                rule_violation("%s of %p, %zu bytes into pool block %p ('%s' %zu bytes) instead of its start",
                               routine, ptr, size_t(a - b.address), reinterpret_cast<void*>(b.address),
                               pool_tag_text(b.tag).c_str(), b.size);
        }
        rule_violation("%s of %p, which is not a pool block", routine, ptr);
    }
    Block b = it->second;
    if (check_tag && tag != b.tag)
        rule_violation("ExFreePoolWithTag with tag '%s' of pool block %p allocated with tag '%s'",
                       pool_tag_text(tag).c_str(), ptr, pool_tag_text(b.tag).c_str());
    if (b.mappings)
        rule_violation("pool block %p ('%s' %zu bytes) freed while still mapped into a user process", ptr,
                       pool_tag_text(b.tag).c_str(), b.size);
    auto* p = reinterpret_cast<UCHAR*>(a);
    if (!b.user_visible)
    {
        size_t i = first_not(p + b.size, b.run_bytes - b.size, kGuardFill);
        if (i != b.run_bytes - b.size)
            rule_violation("pool block %p ('%s' %zu bytes, allocation #%" PRIu64
                           ") over-run past its end: byte %zu behind the end was written",
                           ptr, pool_tag_text(b.tag).c_str(), b.size, b.sequence, i);
    }
    if (b.fd >= 0)
    {
        // Back to private pages: user processes keep nothing of the kernel's.
        ::mmap(p, b.run_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        ::close(b.fd);
        b.fd = -1;
    }
    std::memset(p, kFreedFill, b.run_bytes);
    s.live.erase(it);
    s.quarantined.emplace(a, b);
    s.quarantine_order.push_back(a);
    s.quarantine_bytes += b.run_bytes;
    ++s.counters.frees;
    while (s.quarantine_order.size() > kQuarantineBlocks || s.quarantine_bytes > kQuarantineBytes)
        s.evict_oldest();
}

} // namespace

std::string pool_tag_text(ULONG tag)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = char((tag >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return s;
}

std::vector<PoolBlockInfo> pool_live_blocks(Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    std::vector<PoolBlockInfo> out;
    for (auto& [a, b] : s.live)
        out.push_back({reinterpret_cast<const void*>(a), b.size, b.tag, b.type, b.sequence});
    std::sort(out.begin(), out.end(),
              [](const PoolBlockInfo& x, const PoolBlockInfo& y) { return x.sequence < y.sequence; });
    return out;
}

PoolCounters pool_counters(Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    return s.counters;
}

void pool_fail_nth(uint64_t n, Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.fail_countdown = n;
}

void pool_fail_tag(ULONG tag, Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.fail_tags.insert(tag);
}

void pool_fail_all(Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.fail_all = true;
}

void pool_clear_failures(Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    s.fail_countdown = 0;
    s.fail_tags.clear();
    s.fail_all = false;
}

void pool_check(Kernel& k)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    for (auto& [a, b] : s.quarantined)
        s.check_freed(b);
}

void set_abort_on_leak(bool abort_on_leak, Kernel& k)
{
    auto& l = k.state<LeakState>();
    std::lock_guard<std::mutex> g(l.m);
    l.abort_on_leak = abort_on_leak;
}

std::vector<std::string> leak_report(Kernel& k)
{
    auto& l = k.state<LeakState>();
    std::lock_guard<std::mutex> g(l.m);
    return l.lines;
}

namespace detail
{

void report_leaks(Kernel& k, const char* summary, const std::vector<std::string>& lines)
{
    auto& l = k.state<LeakState>();
    bool abort_now;
    {
        std::lock_guard<std::mutex> g(l.m);
        l.lines.insert(l.lines.end(), lines.begin(), lines.end());
        abort_now = l.abort_on_leak;
    }
    if (!abort_now)
        return;
    for (const auto& line : lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    std::string text;
    size_t shown = std::min<size_t>(lines.size(), 8);
    for (size_t i = 0; i < shown; ++i)
    {
        if (i)
            text += "; ";
        // Each line starts with the summary; keep only its details.
        const std::string& line = lines[i];
        size_t colon = line.find(": ");
        text += colon == std::string::npos ? line : line.substr(colon + 2);
    }
    if (shown < lines.size())
        text += " and " + std::to_string(lines.size() - shown) + " more";
    rule_violation("%s at shutdown: %s", summary, text.c_str());
}

bool pool_find_block(Kernel& k, uintptr_t addr, size_t length, PoolBlockRef* out)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    auto up = s.live.upper_bound(addr);
    if (up == s.live.begin())
        return false;
    const Block& b = std::prev(up)->second;
    if (addr < b.address || addr - b.address > b.size || length > b.size - (addr - b.address))
        return false;
    out->address = b.address;
    out->size = b.size;
    out->run_bytes = b.run_bytes;
    out->type = b.type;
    out->tag = b.tag;
    return true;
}

int pool_share_block(Kernel& k, uintptr_t block)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.live.find(block);
    if (it == s.live.end())
        return -1;
    Block& b = it->second;
    if (b.fd >= 0)
        return b.fd;
    int fd = ::memfd_create("kv-pool-block", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    auto* p = reinterpret_cast<UCHAR*>(block);
    bool ok = ::ftruncate(fd, off_t(b.run_bytes)) == 0;
    for (size_t done = 0; ok && done < b.run_bytes;)
    {
        ssize_t w = ::pwrite(fd, p + done, b.run_bytes - done, off_t(done));
        if (w <= 0)
            ok = false;
        else
            done += size_t(w);
    }
    if (ok && ::mmap(p, b.run_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
        ok = false;
    if (!ok)
    {
        ::close(fd);
        return -1;
    }
    b.fd = fd;
    b.user_visible = true;
    return fd;
}

void pool_count_mapping(Kernel& k, uintptr_t block, int delta)
{
    PoolState& s = pool_of(k);
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.live.find(block);
    if (it != s.live.end())
        it->second.mappings += delta;
}

} // namespace detail
} // namespace kernel

PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag)
{
    return kernel::allocate(PoolType, NumberOfBytes, Tag);
}

PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes)
{
    return kernel::allocate(PoolType, NumberOfBytes, kernel::kUntagged);
}

VOID ExFreePool(PVOID P)
{
    kernel::release(P, "ExFreePool", false, 0);
}

VOID ExFreePoolWithTag(PVOID P, ULONG Tag)
{
    kernel::release(P, "ExFreePoolWithTag", true, Tag);
}
