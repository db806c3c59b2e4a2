// Register mappings in an inaccessible reserved region, and the register and
// port accessors that route to the bus.
#include "kernel/regaccess.h"

#include "kernel/irql.h"
#include "kernel/pool.h"
#include "memory_internal.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace kernel
{
namespace
{

constexpr uintptr_t kPage = 4096;
constexpr size_t kRegionBytes = size_t(16) << 30; // address space only, never accessible

struct Entry
{
    uintptr_t address = 0; // as returned
    size_t length = 0;
    uintptr_t pages = 0; // start of its pages
    size_t page_bytes = 0;
    uint64_t physical = 0; // of `address`
    Kernel* owner = nullptr;
};

struct Table
{
    std::shared_mutex m;
    uintptr_t base = 0;
    uintptr_t cursor = 0;       // next fresh offset into the region
    std::vector<Entry> entries; // sorted by address
};

Table& table()
{
    static Table t;
    return t;
}

// Bumped (under the table's lock, held exclusively) by every change of its
// entries.
std::atomic<uint64_t> g_generation{1};

// Each accessing thread works from its own copy of the mappings, taken again
// only when a mapping was made or removed since: a register access takes no
// lock and touches nothing another thread writes. A thread keeps up to
// kViewEntries; with more mappings than that it searches the table. Each
// mapping has pages of its own, so a small cache by page number holds what an
// access to a page the thread touched before needs (the bounds of its mapping
// and the physical address that goes with it) without a search.
constexpr size_t kViewEntries = 16;
constexpr size_t kPageCache = 64;
struct ThreadView
{
    uint64_t generation = 0;
    size_t count = 0; // kViewEntries + 1: too many, search the table
    Entry entries[kViewEntries];
    struct Page
    {
        uintptr_t page = 0;           // address / kPage; 0: empty
        uintptr_t begin = 0, end = 0; // the mapping's addresses
        uint64_t physical = 0;        // of `begin`
        Kernel* owner = nullptr;
        // The bus's window that decodes the whole mapping (null: none), as
        // the bus answered at window_generation (0: not asked yet), and the
        // window offset of `begin`.
        RegisterWindow* window = nullptr;
        uint64_t window_generation = 0;
        uint64_t window_offset = 0;
    } pages[kPageCache];
    Entry found; // the entry found in the table, when it is searched
};
thread_local ThreadView t_view;

const Entry* search(const Entry* begin, const Entry* end, uintptr_t a)
{
    auto it = std::upper_bound(begin, end, a, [](uintptr_t x, const Entry& en) { return x < en.address; });
    if (it == begin || a >= std::prev(it)->address + std::prev(it)->length)
        return nullptr;
    return std::prev(it);
}

// The entry that holds address a, or null. It stays valid until the thread's
// next call.
const Entry* find_entry(uintptr_t a)
{
    ThreadView& view = t_view;
    if (view.generation != g_generation.load(std::memory_order_acquire))
    {
        Table& t = table();
        std::shared_lock<std::shared_mutex> g(t.m);
        view.count = t.entries.size() <= kViewEntries ? t.entries.size() : kViewEntries + 1;
        if (view.count <= kViewEntries)
            std::copy(t.entries.begin(), t.entries.end(), view.entries);
        view.generation = g_generation.load(std::memory_order_relaxed);
        for (auto& p : view.pages)
            p = {};
    }
    const Entry* e;
    if (view.count > kViewEntries)
    {
        Table& t = table();
        std::shared_lock<std::shared_mutex> g(t.m);
        e = search(t.entries.data(), t.entries.data() + t.entries.size(), a);
        if (!e)
            return nullptr;
        view.found = *e;
        e = &view.found;
    }
    else
        e = search(view.entries, view.entries + view.count, a);
    if (e)
        view.pages[(a / kPage) % kPageCache] = {a / kPage, e->address, e->address + e->length, e->physical,
                                                e->owner};
    return e;
}

// Asks the bus again which window decodes the page's mapping.
void refresh_window(ThreadView::Page& p, PhysicalBus* bus)
{
    // Read first: a change while the bus answers shows at the next access.
    p.window_generation = bus->windows_generation();
    uint64_t start = 0;
    p.window = bus->memory_window(p.physical, p.end - p.begin, &start);
    p.window_offset = p.window ? p.physical - start : 0;
}

// Page range [offset, offset + bytes) of the region that no mapping uses;
// fresh space first, then the first gap. Caller holds the table exclusively.
bool find_space(Table& t, size_t bytes, uintptr_t* out)
{
    if (!t.base)
    {
        void* p =
            ::mmap(nullptr, kRegionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        t.base = reinterpret_cast<uintptr_t>(p);
        detail::add_range(p, kRegionBytes, detail::RangeKind::Registers);
    }
    // One untouched page between mappings keeps neighbours apart.
    size_t need = bytes + kPage;
    if (t.cursor + need <= kRegionBytes)
    {
        *out = t.base + t.cursor;
        t.cursor += need;
        return true;
    }
    std::vector<Entry> by_pages = t.entries;
    std::sort(by_pages.begin(), by_pages.end(),
              [](const Entry& a, const Entry& b) { return a.pages < b.pages; });
    uintptr_t at = t.base;
    for (const Entry& e : by_pages)
    {
        if (e.pages >= at + need)
            break;
        at = std::max(at, e.pages + e.page_bytes + kPage);
    }
    if (at + need > t.base + kRegionBytes)
        return false;
    *out = at;
    return true;
}

struct RegisterState
{
    ~RegisterState()
    {
        Table& t = table();
        std::unique_lock<std::shared_mutex> g(t.m);
        t.entries.erase(std::remove_if(t.entries.begin(), t.entries.end(),
                                       [this](const Entry& e) { return e.owner == kernel_; }),
                        t.entries.end());
        kernel::g_generation.fetch_add(1, std::memory_order_release);
    }

    void shutdown(Kernel& k)
    {
        std::vector<std::string> lines;
        {
            Table& t = table();
            std::shared_lock<std::shared_mutex> g(t.m);
            for (const Entry& e : t.entries)
            {
                if (e.owner != &k)
                    continue;
                char text[160];
                std::snprintf(text, sizeof text,
                              "register mapping leak: %zu bytes of physical address 0x%" PRIx64 " at %p",
                              e.length, e.physical, reinterpret_cast<void*>(e.address));
                lines.emplace_back(text);
            }
        }
        if (!lines.empty())
            detail::report_leaks(k, "register mapping leak", lines);
    }

    Kernel* kernel_ = nullptr;
};

// Where an access goes: a window and its offset, or the bus and the
// physical address.
struct Target
{
    uint64_t at; // the window's offset, or the physical address
    PhysicalBus* bus;
    RegisterWindow* window = nullptr;
};

Target resolve_slow(const volatile void* reg, unsigned width, const char* routine)
{
    auto a = reinterpret_cast<uintptr_t>(reg);
    const Entry* found = find_entry(a);
    if (!found)
        rule_violation("%s of %p, which lies in no register mapping (MmMapIoSpace)", routine,
                       const_cast<void*>(reg));
    const Entry& e = *found;
    if (a + width > e.address + e.length)
        rule_violation("%s of %p runs past the end of the register mapping at %p (%zu bytes)", routine,
                       const_cast<void*>(reg), reinterpret_cast<void*>(e.address), e.length);
    uint64_t phys = e.physical + (a - e.address);
    PhysicalBus* bus = e.owner->bus();
    if (!bus)
        rule_violation("%s of %p (physical 0x%" PRIx64 ") with no bus set on the kernel", routine,
                       const_cast<void*>(reg), phys);
    return Target{phys, bus};
}

// Any access that the fast path below does not take: a page the thread has
// not touched since the last change of the mappings, a window to ask for
// again, a mapping that no window decodes whole, and every fault.
[[gnu::noinline]] Target resolve_slow_path(const volatile void* reg, unsigned width, const char* routine)
{
    auto a = reinterpret_cast<uintptr_t>(reg);
    ThreadView& view = t_view;
    ThreadView::Page& p = view.pages[(a / kPage) % kPageCache];
    if (p.page == a / kPage && a >= p.begin && a + width <= p.end &&
        view.generation == g_generation.load(std::memory_order_acquire))
    {
        if (PhysicalBus* bus = p.owner->bus())
        {
            if (p.window_generation != bus->windows_generation())
                refresh_window(p, bus);
            if (p.window)
                return Target{p.window_offset + (a - p.begin), bus, p.window};
            return Target{p.physical + (a - p.begin), bus};
        }
    }
    return resolve_slow(reg, width, routine);
}

// The page of a page the thread touched before, with no mapping made or
// removed since and no BAR moved, whose window takes the access; null for
// everything else.
inline const ThreadView::Page* window_page(uintptr_t a, unsigned width)
{
    const ThreadView& view = t_view;
    const ThreadView::Page& p = view.pages[(a / kPage) % kPageCache];
    if (__builtin_expect(p.page == a / kPage && a >= p.begin && a + width <= p.end &&
                             view.generation == g_generation.load(std::memory_order_acquire) &&
                             p.window != nullptr,
                         1))
    {
        const PhysicalBus* bus = p.owner->bus();
        if (__builtin_expect(bus != nullptr && p.window_generation == bus->windows_generation(), 1))
            return &p;
    }
    return nullptr;
}

[[gnu::noinline]] uint32_t read_slow(const volatile void* reg, unsigned width, const char* routine)
{
    Target t = resolve_slow_path(reg, width, routine);
    if (t.window)
        return t.window->read(uint32_t(t.at), width);
    return t.bus->mmio_read(t.at, width);
}

[[gnu::noinline]] void write_slow(volatile void* reg, unsigned width, uint32_t value, const char* routine)
{
    Target t = resolve_slow_path(reg, width, routine);
    if (t.window)
        t.window->write(uint32_t(t.at), width, value);
    else
        t.bus->mmio_write(t.at, width, value);
}

PhysicalBus* port_bus(uint64_t port, const char* routine)
{
    PhysicalBus* bus = Kernel::current().bus();
    if (!bus)
        rule_violation("%s of port 0x%" PRIx64 " with no bus set on the kernel", routine, port);
    return bus;
}

template <class T> T reg_read(const volatile T* reg, const char* routine)
{
    const auto a = reinterpret_cast<uintptr_t>(reg);
    if (const ThreadView::Page* p = window_page(a, sizeof(T)))
        return T(p->window->read(uint32_t(p->window_offset + (a - p->begin)), sizeof(T)));
    return T(read_slow(reg, sizeof(T), routine));
}

template <class T> void reg_write(volatile T* reg, T value, const char* routine)
{
    const auto a = reinterpret_cast<uintptr_t>(reg);
    if (const ThreadView::Page* p = window_page(a, sizeof(T)))
        p->window->write(uint32_t(p->window_offset + (a - p->begin)), sizeof(T), value);
    else
        write_slow(reg, sizeof(T), value, routine);
}

template <class T> T port_read(T* port, const char* routine)
{
    auto p = reinterpret_cast<uint64_t>(port);
    return T(port_bus(p, routine)->port_read(p, sizeof(T)));
}

template <class T> void port_write(T* port, T value, const char* routine)
{
    auto p = reinterpret_cast<uint64_t>(port);
    port_bus(p, routine)->port_write(p, sizeof(T), value);
}

} // namespace

std::vector<RegisterMapping> register_mappings(Kernel& k)
{
    Table& t = table();
    std::shared_lock<std::shared_mutex> g(t.m);
    std::vector<RegisterMapping> out;
    for (const Entry& e : t.entries)
        if (e.owner == &k)
            out.push_back({reinterpret_cast<const void*>(e.address), e.physical, e.length});
    return out;
}

bool register_physical_address(const volatile void* address, uint64_t* physical)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    const Entry* e = find_entry(a);
    if (!e)
        return false;
    *physical = e->physical + (a - e->address);
    return true;
}

} // namespace kernel

using kernel::rule_violation;

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE CacheType)
{
    (void)CacheType;
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        rule_violation("MmMapIoSpace at IRQL %u, above DISPATCH_LEVEL", unsigned(irql));
    if (NumberOfBytes == 0)
        return nullptr;
    kernel::Kernel& k = kernel::Kernel::current();
    kernel::leak_report(k); // the leak state outlives this part's state
    auto& rs = k.state<kernel::RegisterState>();
    rs.kernel_ = &k;
    auto phys = uint64_t(PhysicalAddress.QuadPart);
    size_t in_page = size_t(phys & (kernel::kPage - 1));
    if (NumberOfBytes > kernel::kRegionBytes / 4)
        return nullptr;
    size_t page_bytes = (in_page + NumberOfBytes + kernel::kPage - 1) & ~size_t(kernel::kPage - 1);
    kernel::Table& t = kernel::table();
    std::unique_lock<std::shared_mutex> g(t.m);
    uintptr_t pages;
    if (!kernel::find_space(t, page_bytes, &pages))
        return nullptr;
    kernel::Entry e;
    e.address = pages + in_page;
    e.length = NumberOfBytes;
    e.pages = pages;
    e.page_bytes = page_bytes;
    e.physical = phys;
    e.owner = &k;
    auto it = std::upper_bound(t.entries.begin(), t.entries.end(), e.address,
                               [](uintptr_t x, const kernel::Entry& en) { return x < en.address; });
    t.entries.insert(it, e);
    kernel::g_generation.fetch_add(1, std::memory_order_release);
    return reinterpret_cast<PVOID>(e.address);
}

VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        rule_violation("MmUnmapIoSpace at IRQL %u, above DISPATCH_LEVEL", unsigned(irql));
    kernel::Kernel& k = kernel::Kernel::current();
    kernel::Table& t = kernel::table();
    std::unique_lock<std::shared_mutex> g(t.m);
    auto a = reinterpret_cast<uintptr_t>(BaseAddress);
    auto it = std::find_if(t.entries.begin(), t.entries.end(),
                           [&](const kernel::Entry& e) { return e.address == a && e.owner == &k; });
    if (it == t.entries.end())
        rule_violation("MmUnmapIoSpace of %p, which is not a register mapping of this kernel", BaseAddress);
    if (it->length != NumberOfBytes)
        rule_violation("MmUnmapIoSpace of %p with %zu bytes; it was mapped with %zu bytes", BaseAddress,
                       size_t(NumberOfBytes), it->length);
    t.entries.erase(it);
    kernel::g_generation.fetch_add(1, std::memory_order_release);
}

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register)
{
    return kernel::reg_read(Register, "READ_REGISTER_UCHAR");
}
USHORT READ_REGISTER_USHORT(volatile USHORT* Register)
{
    return kernel::reg_read(Register, "READ_REGISTER_USHORT");
}
ULONG READ_REGISTER_ULONG(volatile ULONG* Register)
{
    return kernel::reg_read(Register, "READ_REGISTER_ULONG");
}
VOID WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value)
{
    kernel::reg_write(Register, Value, "WRITE_REGISTER_UCHAR");
}
VOID WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value)
{
    kernel::reg_write(Register, Value, "WRITE_REGISTER_USHORT");
}
VOID WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value)
{
    kernel::reg_write(Register, Value, "WRITE_REGISTER_ULONG");
}

UCHAR READ_PORT_UCHAR(PUCHAR Port)
{
    return kernel::port_read(Port, "READ_PORT_UCHAR");
}
USHORT READ_PORT_USHORT(PUSHORT Port)
{
    return kernel::port_read(Port, "READ_PORT_USHORT");
}
ULONG READ_PORT_ULONG(PULONG Port)
{
    return kernel::port_read(Port, "READ_PORT_ULONG");
}
VOID WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value)
{
    kernel::port_write(Port, Value, "WRITE_PORT_UCHAR");
}
VOID WRITE_PORT_USHORT(PUSHORT Port, USHORT Value)
{
    kernel::port_write(Port, Value, "WRITE_PORT_USHORT");
}
VOID WRITE_PORT_ULONG(PULONG Port, ULONG Value)
{
    kernel::port_write(Port, Value, "WRITE_PORT_ULONG");
}
