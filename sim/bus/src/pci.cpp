#include "sim/pci.h"

#include "sim/error.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim
{

void fatal(const char* fmt, ...)
{
    std::fprintf(stderr, "sim: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
}

namespace
{

uint32_t ones(unsigned width)
{
    return width >= 4 ? 0xFFFF'FFFFu : (1u << (8 * width)) - 1;
}

void check_width(unsigned width, const char* what)
{
    if (width != 1 && width != 2 && width != 4)
        fatal("%s with width %u (only 1, 2 and 4 bytes exist)", what, width);
}

bool power_of_two(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// InterruptLine

void InterruptLine::change(const void* source, bool level)
{
    Watcher watcher;
    void* context;
    bool after;
    {
        Guard g(*this);
        const unsigned before = count_.load(std::memory_order_relaxed);
        if (source && !overflow_used_.load(std::memory_order_relaxed))
        {
            // One look through the slots: the source's own, or the first free.
            const size_t used = used_.load(std::memory_order_relaxed);
            size_t own = kSlots, free = kSlots;
            for (size_t i = 0; i < used; ++i)
            {
                const void* s = slots_[i].load(std::memory_order_relaxed);
                if (s == source)
                {
                    own = i;
                    break;
                }
                if (!s && free == kSlots)
                    free = i;
            }
            if (level == (own < kSlots))
                return;
            if (!level)
            {
                slots_[own].store(nullptr, std::memory_order_relaxed);
                count_.store(before - 1, std::memory_order_release);
            }
            else if (free < kSlots || used < kSlots)
            {
                const size_t at = free < kSlots ? free : used;
                slots_[at].store(source, std::memory_order_relaxed);
                if (at == used)
                    used_.store(used + 1, std::memory_order_relaxed);
                count_.store(before + 1, std::memory_order_release);
            }
            else
                add(source);
        }
        else
        {
            const bool held =
                holds(source) || std::find(overflow_.begin(), overflow_.end(), source) != overflow_.end();
            if (level == held)
                return;
            if (level)
                add(source);
            else
                remove(source);
        }
        const unsigned now = count_.load(std::memory_order_relaxed);
        if ((before != 0) == (now != 0))
            return;
        after = now != 0;
        if (forward_)
        {
            forward_->set(forward_as_, after && forward_gate_->load(std::memory_order_relaxed));
            return;
        }
        watcher = watcher_;
        context = context_;
    }
    if (watcher)
        watcher(context, after);
}

// ---------------------------------------------------------------------------
// PciFunction

PciFunction::PciFunction(uint16_t vendor_id, uint16_t device_id)
{
    for (unsigned i = 0; i < pci::kBarCount; ++i)
    {
        windows_[i].fn_ = this;
        windows_[i].index_ = i;
    }
    store(pci::kVendorId, 2, vendor_id, 0, 0);
    store(pci::kDeviceId, 2, device_id, 0, 0);
    store(pci::kCommand, 2, 0, pci::kCommandWritable, 0);
    store(pci::kStatus, 2, 0, 0, pci::kStatusWriteOneToClear);
    store(pci::kCacheLineSize, 1, 0, 0xFF, 0);
    store(pci::kLatencyTimer, 1, 0, 0xFF, 0);
    store(pci::kInterruptLine, 1, 0, 0xFF, 0);
}

void PciFunction::check_access(unsigned offset, unsigned width, const char* what)
{
    check_width(width, what);
    if (offset % width != 0 || offset + width > pci::kConfigSize)
        fatal("%s at offset 0x%x width %u: outside the configuration space or not aligned", what, offset,
              width);
}

void PciFunction::store(unsigned offset, unsigned width, uint32_t value, uint32_t writable, uint32_t w1c)
{
    for (unsigned i = 0; i < width; ++i)
    {
        cfg_[offset + i] = uint8_t(value >> (8 * i));
        writable_[offset + i] = uint8_t(writable >> (8 * i));
        w1c_[offset + i] = uint8_t(w1c >> (8 * i));
    }
}

void PciFunction::set_revision(uint8_t revision)
{
    store(pci::kRevisionId, 1, revision, 0, 0);
}

void PciFunction::set_class_code(uint32_t class_code)
{
    store(pci::kClassCode, 1, class_code, 0, 0);
    store(pci::kClassCode + 1, 2, class_code >> 8, 0, 0);
}

void PciFunction::set_subsystem(uint16_t vendor_id, uint16_t subsystem_id)
{
    store(pci::kSubsystemVendorId, 2, vendor_id, 0, 0);
    store(pci::kSubsystemId, 2, subsystem_id, 0, 0);
}

void PciFunction::set_capability_pointer(uint8_t offset)
{
    store(pci::kCapabilityPointer, 1, offset, 0, 0);
    uint16_t st = status();
    st = offset ? uint16_t(st | pci::kStatusCapabilityList) : uint16_t(st & ~pci::kStatusCapabilityList);
    cfg_[pci::kStatus] = uint8_t(st);
    cfg_[pci::kStatus + 1] = uint8_t(st >> 8);
}

void PciFunction::set_interrupt_pin(uint8_t pin)
{
    if (pin > 4)
        fatal("interrupt pin %u: only 0 (none) and 1 to 4 (INTA# to INTD#) exist", unsigned(pin));
    if (bus_)
        fatal("the interrupt pin of slot %u.%u must be set before the function is plugged", slot_, function_);
    store(pci::kInterruptPin, 1, pin, 0, 0);
}

void PciFunction::set_bar(unsigned index, BarKind kind, uint32_t size, std::shared_ptr<RegisterDevice> device,
                          bool prefetchable)
{
    if (index >= pci::kBarCount)
        fatal("BAR %u: a function has BARs 0 to 5", index);
    if (bus_)
        fatal("BAR %u of slot %u.%u must be set before the function is plugged", index, slot_, function_);
    unsigned off = pci::kBar0 + 4 * index;
    Bar& b = bars_[index];
    if (kind == BarKind::None)
    {
        b = Bar{};
        store(off, 4, 0, 0, 0);
        return;
    }
    if (!device)
        fatal("BAR %u needs a device", index);
    if (!power_of_two(size) || (kind == BarKind::Memory && size < 16) ||
        (kind == BarKind::Io && (size < 4 || size > 256)))
        fatal("BAR %u size 0x%x: a power of two, at least 16 bytes of memory or 4 to 256 ports", index, size);
    b.kind = kind;
    b.size = size;
    b.device = std::move(device);
    b.count = {};
    if (kind == BarKind::Memory)
        store(off, 4, prefetchable ? pci::kBarPrefetchable : 0, ~(size - 1) & 0xFFFF'FFF0u, 0);
    else
        store(off, 4, pci::kBarIoSpace, ~(size - 1) & 0xFFFF'FFFCu, 0);
}

void PciFunction::preset_config(unsigned offset, unsigned width, uint32_t value, uint32_t writable_mask)
{
    check_access(offset, width, "configuration preset");
    store(offset, width, value, writable_mask, 0);
}

void PciFunction::set_status_bits(uint16_t bits)
{
    uint16_t st = uint16_t(status() | (bits & pci::kStatusWriteOneToClear));
    cfg_[pci::kStatus] = uint8_t(st);
    cfg_[pci::kStatus + 1] = uint8_t(st >> 8);
}

uint32_t PciFunction::config_read(unsigned offset, unsigned width) const
{
    check_access(offset, width, "configuration read");
    if (!present())
        return ones(width);
    return raw(offset, width);
}

void PciFunction::config_write(unsigned offset, unsigned width, uint32_t value)
{
    check_access(offset, width, "configuration write");
    if (!present())
        return;
    for (unsigned i = 0; i < width; ++i)
    {
        unsigned o = offset + i;
        uint8_t b = uint8_t(value >> (8 * i));
        cfg_[o] = uint8_t((cfg_[o] & ~writable_[o]) | (b & writable_[o]));
        cfg_[o] = uint8_t(cfg_[o] & ~(b & w1c_[o]));
    }
    bool decode_changed = (offset < pci::kCommand + 2 && offset + width > pci::kCommand) ||
                          (offset < pci::kBar0 + 4 * pci::kBarCount && offset + width > pci::kBar0);
    if (decode_changed && bus_)
        bus_->routes_changed();
    if (config_hook_)
        config_hook_(offset, width);
}

BarKind PciFunction::bar_kind(unsigned index) const
{
    return index < pci::kBarCount ? bars_[index].kind : BarKind::None;
}

uint32_t PciFunction::bar_size(unsigned index) const
{
    return index < pci::kBarCount ? bars_[index].size : 0;
}

uint32_t PciFunction::bar_address(unsigned index) const
{
    if (index >= pci::kBarCount || bars_[index].kind == BarKind::None)
        return 0;
    uint32_t v = raw(pci::kBar0 + 4 * index, 4);
    return bars_[index].kind == BarKind::Memory ? (v & ~0xFu) : (v & ~0x3u);
}

RegisterDevice* PciFunction::bar_device(unsigned index) const
{
    return index < pci::kBarCount ? bars_[index].device.get() : nullptr;
}

void PciFunction::set_present(bool present)
{
    if (bus_)
    {
        auto g = bus_->lock();
        present_ = present;
        bus_->forward_interrupt(*this);
        return;
    }
    present_ = present;
}

AccessCount PciFunction::bar_accesses(unsigned index) const
{
    if (index >= pci::kBarCount)
        return {};
    if (bus_)
    {
        auto g = bus_->lock();
        return bars_[index].count;
    }
    return bars_[index].count;
}

void PciFunction::reset_access_counts()
{
    std::unique_lock<BusLock> g;
    if (bus_)
        g = bus_->lock();
    for (auto& b : bars_)
        b.count = {};
}

// ---------------------------------------------------------------------------
// Trace

std::string to_string(const TraceEntry& e)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "t=%" PRIu64 " slot %u.%u BAR%u %s %c%u +0x%x = 0x%0*x%s", e.time_us,
                  e.slot, e.function_number, e.bar, e.space == BarKind::Io ? "io" : "mem",
                  e.direction == TraceEntry::Direction::Read ? 'R' : 'W', e.width, e.offset, int(2 * e.width),
                  e.value, e.dropped ? " (dropped)" : "");
    return buf;
}

// ---------------------------------------------------------------------------
// PciBus

PciBus::PciBus(kernel::Clock& clock, unsigned line_count) : clock_(clock)
{
    if (line_count == 0)
        fatal("a PCI bus needs at least one interrupt line");
    for (unsigned i = 0; i < line_count; ++i)
    {
        lines_.push_back(std::make_unique<InterruptLine>());
        lines_.back()->serialise_with(&m_);
    }
}

PciBus::~PciBus()
{
    for (auto& [loc, fn] : functions_)
        fn->intx().forward_to(nullptr, nullptr, nullptr);
}

PciFunction& PciBus::plug(unsigned slot, std::unique_ptr<PciFunction> fn, unsigned function)
{
    if (!fn)
        fatal("plug into slot %u.%u without a function", slot, function);
    if (slot >= kSlots || function >= kFunctionsPerSlot)
        fatal("slot %u.%u does not exist (slots 0 to %u, functions 0 to %u)", slot, function, kSlots - 1,
              kFunctionsPerSlot - 1);
    auto g = lock();
    if (functions_.count({slot, function}))
        fatal("slot %u.%u already holds a function", slot, function);

    PciFunction& f = *fn;
    uint16_t cmd = f.command();
    for (unsigned i = 0; i < pci::kBarCount; ++i)
    {
        const auto& b = f.bars_[i];
        if (b.kind == BarKind::None)
            continue;
        uint64_t& next = b.kind == BarKind::Memory ? next_mem_ : next_io_;
        uint64_t end = b.kind == BarKind::Memory ? kMemoryEnd : kIoEnd;
        uint64_t base = (next + b.size - 1) & ~uint64_t(b.size - 1);
        if (base + b.size > end)
            fatal("no %s space left for BAR %u (0x%x bytes) of slot %u.%u",
                  b.kind == BarKind::Memory ? "memory" : "I/O", i, b.size, slot, function);
        next = base + b.size;
        unsigned off = pci::kBar0 + 4 * i;
        uint32_t flags = f.raw(off, 4) & (b.kind == BarKind::Memory ? 0xFu : 0x3u);
        f.cfg_[off + 0] = uint8_t(base | flags);
        f.cfg_[off + 1] = uint8_t(base >> 8);
        f.cfg_[off + 2] = uint8_t(base >> 16);
        f.cfg_[off + 3] = uint8_t(base >> 24);
        cmd |= b.kind == BarKind::Memory ? pci::kCommandMemorySpace : pci::kCommandIoSpace;
    }
    f.cfg_[pci::kCommand] = uint8_t(cmd);
    f.cfg_[pci::kCommand + 1] = uint8_t(cmd >> 8);

    f.bus_ = this;
    f.intx().serialise_with(&m_);
    f.slot_ = slot;
    f.function_ = function;
    functions_.emplace(std::make_pair(slot, function), std::move(fn));
    routes_changed();

    if (f.interrupt_pin() != 0)
    {
        unsigned line = (slot + f.interrupt_pin() - 1) % line_count();
        f.line_ = line;
        f.cfg_[pci::kInterruptLine] = uint8_t(irq(line));
        f.intx().forward_to(lines_[line].get(), &f, &f.present_);
        forward_interrupt(f);
    }
    return f;
}

PciFunction* PciBus::function_at(unsigned slot, unsigned function) const
{
    auto g = lock();
    auto it = functions_.find({slot, function});
    return it == functions_.end() ? nullptr : it->second.get();
}

std::vector<PciFunction*> PciBus::functions() const
{
    auto g = lock();
    std::vector<PciFunction*> out;
    for (auto& [loc, fn] : functions_)
        out.push_back(fn.get());
    return out;
}

uint32_t PciBus::config_read(unsigned slot, unsigned function, unsigned offset, unsigned width)
{
    auto g = lock();
    PciFunction* fn = function_at(slot, function);
    if (!fn)
    {
        PciFunction::check_access(offset, width, "configuration read");
        return ones(width);
    }
    return fn->config_read(offset, width);
}

void PciBus::config_write(unsigned slot, unsigned function, unsigned offset, unsigned width, uint32_t value)
{
    auto g = lock();
    PciFunction* fn = function_at(slot, function);
    if (!fn)
    {
        PciFunction::check_access(offset, width, "configuration write");
        return;
    }
    fn->config_write(offset, width, value);
}

void PciBus::rebuild_routes()
{
    mem_routes_.routes.clear();
    io_routes_.routes.clear();
    for (auto& [loc, fn] : functions_)
    {
        uint16_t cmd = fn->command();
        for (unsigned i = 0; i < pci::kBarCount; ++i)
        {
            const auto& b = fn->bars_[i];
            if (b.kind == BarKind::None)
                continue;
            bool decoding =
                b.kind == BarKind::Memory ? (cmd & pci::kCommandMemorySpace) : (cmd & pci::kCommandIoSpace);
            uint64_t base = fn->bar_address(i);
            if (!decoding || base == 0)
                continue;
            (b.kind == BarKind::Memory ? mem_routes_ : io_routes_)
                .routes.push_back(Route{base, base + b.size, fn.get(), i});
        }
    }
    mem_routes_.build(12);
    io_routes_.build(4);
    routes_dirty_ = false;
}

void PciBus::RouteMap::build(unsigned granule_shift)
{
    auto by_base = [](const Route& a, const Route& b) { return a.base < b.base; };
    std::stable_sort(routes.begin(), routes.end(), by_base);
    first.clear();
    shift = granule_shift;
    if (routes.empty())
        return;
    // The table spans the BARs as placed; addresses outside it (software may
    // move a BAR anywhere) are searched for.
    constexpr size_t kMaxGranules = 1u << 16;
    uint64_t lo = routes.front().base >> shift;
    uint64_t hi = lo;
    for (const Route& r : routes)
        hi = std::max(hi, (r.end - 1) >> shift);
    if (hi - lo + 1 > kMaxGranules || routes.size() >= 0xFFFF)
        return;
    start = lo << shift;
    first.resize(size_t(hi - lo + 1));
    size_t n = 0;
    for (size_t g = 0; g < first.size(); ++g)
    {
        uint64_t last = start + (uint64_t(g + 1) << shift) - 1;
        while (n < routes.size() && routes[n].base <= last)
            ++n;
        first[g] = uint16_t(n);
    }
}

const PciBus::Route* PciBus::RouteMap::find_slow(uint64_t addr, unsigned width) const
{
    // BARs do not overlap unless software programs them so; then the one
    // with the highest base at or below the address wins. An access must lie
    // wholly inside the BAR.
    size_t n; // routes[0, n) have their base at or below addr
    uint64_t g = (addr - start) >> shift;
    if (addr >= start && g < first.size())
    {
        n = first[size_t(g)];
        while (n > 0 && routes[n - 1].base > addr)
            --n;
    }
    else
        n = size_t(std::upper_bound(routes.begin(), routes.end(), addr,
                                    [](uint64_t a, const Route& r) { return a < r.base; }) -
                   routes.begin());
    while (n > 0)
    {
        --n;
        if (addr + width <= routes[n].end)
            return &routes[n];
    }
    return nullptr;
}

inline const PciBus::Route* PciBus::RouteMap::find(uint64_t addr, unsigned width) const
{
    // Mostly the last route that starts in the address's granule holds it.
    const uint64_t g = (addr - start) >> shift;
    if (__builtin_expect(addr >= start && g < first.size(), 1))
    {
        const size_t n = first[size_t(g)];
        if (n > 0 && routes[n - 1].base <= addr && addr + width <= routes[n - 1].end)
            return &routes[n - 1];
    }
    return find_slow(addr, width);
}

inline const PciBus::Route* PciBus::find_route(BarKind kind, uint64_t addr, unsigned width)
{
    if (routes_dirty_)
        rebuild_routes();
    return (kind == BarKind::Memory ? mem_routes_ : io_routes_).find(addr, width);
}

void PciBus::record(const PciFunction* fn, unsigned bar, BarKind kind, uint32_t offset, unsigned width,
                    uint32_t value, TraceEntry::Direction dir, bool dropped)
{
    TraceEntry e;
    e.time_us = clock_.now_us();
    e.function = fn;
    e.slot = fn->slot_;
    e.function_number = fn->function_;
    e.bar = bar;
    e.space = kind;
    e.offset = offset;
    e.width = width;
    e.value = value;
    e.direction = dir;
    e.dropped = dropped;
    trace_.push_back(e);
}

uint32_t PciBus::read_bar(BarKind kind, uint64_t addr, unsigned width)
{
    check_width(width, kind == BarKind::Memory ? "memory read" : "port read");
    std::lock_guard<BusLock> g(m_);
    const Route* r = find_route(kind, addr, width);
    if (!r)
    {
        ++stats_.unclaimed_reads;
        return ones(width);
    }
    return r->fn->windows_[r->bar].read(uint32_t(addr - r->base), width);
}

void PciBus::write_bar(BarKind kind, uint64_t addr, unsigned width, uint32_t value)
{
    check_width(width, kind == BarKind::Memory ? "memory write" : "port write");
    std::lock_guard<BusLock> g(m_);
    const Route* r = find_route(kind, addr, width);
    if (!r)
    {
        ++stats_.unclaimed_writes;
        return;
    }
    r->fn->windows_[r->bar].write(uint32_t(addr - r->base), width, value);
}

kernel::RegisterWindow* PciBus::memory_window(uint64_t phys, uint64_t length, uint64_t* start)
{
    std::lock_guard<BusLock> g(m_);
    if (routes_dirty_)
        rebuild_routes();
    // Only a range that one BAR alone decodes: where BARs overlap, which one
    // answers depends on the address.
    const Route* only = nullptr;
    for (const Route& r : mem_routes_.routes)
        if (r.base < phys + length && phys < r.end)
        {
            if (only)
                return nullptr;
            only = &r;
        }
    if (!only || phys < only->base || phys + length > only->end)
        return nullptr;
    *start = only->base;
    return &only->fn->windows_[only->bar];
}

// ---------------------------------------------------------------------------
// BarWindow

uint32_t BarWindow::read(uint32_t offset, unsigned width)
{
    PciFunction& fn = *fn_;
    PciBus& bus = *fn.bus_;
    std::lock_guard<BusLock> g(bus.m_);
    auto& bar = fn.bars_[index_];
    // Mostly a present function and no trace: the count and the model.
    if (__builtin_expect(fn.present_.load(std::memory_order_relaxed) && !bus.tracing_, 1))
    {
        ++bar.count.reads;
        return bar.device->read(offset, width) & ones(width);
    }
    if (!fn.present_.load(std::memory_order_relaxed))
    {
        ++bus.stats_.unclaimed_reads;
        if (bus.tracing_)
            bus.record(fn_, index_, bar.kind, offset, width, ones(width), TraceEntry::Direction::Read, true);
        return ones(width);
    }
    ++bar.count.reads;
    const uint32_t value = bar.device->read(offset, width) & ones(width);
    bus.record(fn_, index_, bar.kind, offset, width, value, TraceEntry::Direction::Read, false);
    return value;
}

void BarWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    PciFunction& fn = *fn_;
    PciBus& bus = *fn.bus_;
    value &= ones(width);
    std::lock_guard<BusLock> g(bus.m_);
    auto& bar = fn.bars_[index_];
    if (__builtin_expect(fn.present_.load(std::memory_order_relaxed) && !bus.tracing_, 1))
    {
        ++bar.count.writes;
        bar.device->write(offset, width, value);
        return;
    }
    if (!fn.present_.load(std::memory_order_relaxed))
    {
        ++bus.stats_.unclaimed_writes;
        if (bus.tracing_)
            bus.record(fn_, index_, bar.kind, offset, width, value, TraceEntry::Direction::Write, true);
        return;
    }
    ++bar.count.writes;
    // Recorded before the device acts, so that accesses the write causes
    // (a model reading host memory, say) follow it in the trace.
    bus.record(fn_, index_, bar.kind, offset, width, value, TraceEntry::Direction::Write, false);
    bar.device->write(offset, width, value);
}

uint32_t PciBus::mmio_read(uint64_t phys, unsigned width)
{
    return read_bar(BarKind::Memory, phys, width);
}
void PciBus::mmio_write(uint64_t phys, unsigned width, uint32_t value)
{
    write_bar(BarKind::Memory, phys, width, value);
}
uint32_t PciBus::port_read(uint64_t port, unsigned width)
{
    return read_bar(BarKind::Io, port, width);
}
void PciBus::port_write(uint64_t port, unsigned width, uint32_t value)
{
    write_bar(BarKind::Io, port, width, value);
}

void PciBus::map_host_memory(uint64_t bus_addr, void* host, size_t length)
{
    if (!host || length == 0)
        fatal("host memory at bus address 0x%" PRIx64 " mapped without a buffer", bus_addr);
    if (bus_addr + length < bus_addr || (bus_addr + length > kMemoryBase && bus_addr < kMemoryEnd))
        fatal("host memory at bus address 0x%" PRIx64
              " (0x%zx bytes) overlaps the BAR window from 0x%" PRIx64,
              bus_addr, length, kMemoryBase);
    auto g = lock();
    auto next = host_.lower_bound(bus_addr);
    bool overlaps = (next != host_.end() && next->first < bus_addr + length);
    if (next != host_.begin())
    {
        auto prev = std::prev(next);
        overlaps = overlaps || prev->first + prev->second.length > bus_addr;
    }
    if (overlaps)
        fatal("host memory at bus address 0x%" PRIx64 " (0x%zx bytes) overlaps a buffer already mapped",
              bus_addr, length);
    host_.emplace(bus_addr, HostBuffer{static_cast<uint8_t*>(host), length});
}

void PciBus::unmap_host_memory(uint64_t bus_addr)
{
    auto g = lock();
    if (host_.erase(bus_addr) == 0)
        fatal("unmap of bus address 0x%" PRIx64 ", which starts no mapped host buffer", bus_addr);
}

uint8_t* PciBus::host_range(uint64_t bus_addr, size_t length, const char* what)
{
    auto it = host_.upper_bound(bus_addr);
    if (it != host_.begin())
    {
        --it;
        uint64_t off = bus_addr - it->first;
        if (off < it->second.length && length <= it->second.length - off)
            return it->second.host + off;
    }
    fatal("DMA %s of 0x%zx bytes at bus address 0x%" PRIx64 " outside any mapped host buffer", what, length,
          bus_addr);
}

void PciBus::read_host(uint64_t bus_addr, void* buf, size_t length)
{
    if (length == 0)
        return;
    auto g = lock();
    std::memcpy(buf, host_range(bus_addr, length, "read"), length);
}

void PciBus::write_host(uint64_t bus_addr, const void* buf, size_t length)
{
    if (length == 0)
        return;
    auto g = lock();
    std::memcpy(host_range(bus_addr, length, "write"), buf, length);
}

bool PciBus::host_mapped(uint64_t bus_addr, size_t length) const
{
    auto g = lock();
    auto it = host_.upper_bound(bus_addr);
    if (it == host_.begin())
        return false;
    --it;
    uint64_t off = bus_addr - it->first;
    return off < it->second.length && length <= it->second.length - off;
}

void PciBus::no_line(unsigned index) const
{
    fatal("interrupt line %u does not exist (the bus has %zu)", index, lines_.size());
}

unsigned PciBus::line_of(const PciFunction& fn) const
{
    if (fn.bus_ != this || fn.interrupt_pin() == 0)
        fatal("slot %u.%u drives no interrupt line of this bus", fn.slot_, fn.function_);
    return fn.line_;
}

void PciBus::route_interrupt(PciFunction& fn, unsigned to)
{
    auto g = lock();
    line_of(fn);
    line(to);
    lines_[fn.line_]->lower(&fn);
    fn.line_ = to;
    fn.cfg_[pci::kInterruptLine] = uint8_t(irq(to));
    fn.intx().forward_to(lines_[to].get(), &fn, &fn.present_);
    forward_interrupt(fn);
}

void PciBus::forward_interrupt(PciFunction& fn)
{
    if (fn.bus_ != this || fn.interrupt_pin() == 0)
        return;
    lines_[fn.line_]->set(&fn, fn.present() && fn.intx().asserted());
}

void PciBus::set_trace(bool on)
{
    auto g = lock();
    tracing_ = on;
}

bool PciBus::tracing() const
{
    auto g = lock();
    return tracing_;
}

std::vector<TraceEntry> PciBus::trace() const
{
    auto g = lock();
    return trace_;
}

void PciBus::clear_trace()
{
    auto g = lock();
    trace_.clear();
}

PciBus::Stats PciBus::stats() const
{
    auto g = lock();
    return stats_;
}

kernel::Clock::Id PciBus::schedule_at(uint64_t at_us, std::function<void()> cb)
{
    return clock_.schedule_at(at_us, std::move(cb), &m_);
}

kernel::Clock::Id PciBus::schedule_in(uint64_t delay_us, std::function<void()> cb)
{
    return schedule_at(clock_.now_us() + delay_us, std::move(cb));
}

} // namespace sim
