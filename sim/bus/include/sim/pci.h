// The simulated PCI bus: functions in slots with their configuration space,
// BARs backed by register devices, level-triggered interrupt lines shared by
// several functions, and the bus-address map of host memory that device models
// reach by DMA.
//
// Threading: every register, port and configuration access, every host-memory
// access of a model, every change of an interrupt line and every timed
// callback scheduled through the bus runs under the bus's one (recursive)
// lock, so that device models stay single-threaded inside even when a live
// machine's clock thread and request threads reach them at once. A machine
// step holds it across its interrupt and deferred routines (its step lock,
// given up while the thread waits for a kernel lock), so that their accesses
// take it again without a locked instruction.
//
// An access finds its BAR through a table of the address window built when
// the BARs are placed or reprogrammed (one entry per page of memory space, per
// 16 ports of I/O space), not by a search.
#pragma once

#include "kernel/bus.h"
#include "kernel/clock.h"
#include "sim/device.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sim
{

class PciBus;

// Offsets and bits of a type-0 configuration header.
namespace pci
{
constexpr unsigned kConfigSize = 256;
constexpr unsigned kBarCount = 6;

constexpr unsigned kVendorId = 0x00;
constexpr unsigned kDeviceId = 0x02;
constexpr unsigned kCommand = 0x04;
constexpr unsigned kStatus = 0x06;
constexpr unsigned kRevisionId = 0x08;
constexpr unsigned kClassCode = 0x09; // three bytes: programming interface, subclass, base class
constexpr unsigned kCacheLineSize = 0x0C;
constexpr unsigned kLatencyTimer = 0x0D;
constexpr unsigned kHeaderType = 0x0E;
constexpr unsigned kBar0 = 0x10;
constexpr unsigned kSubsystemVendorId = 0x2C;
constexpr unsigned kSubsystemId = 0x2E;
constexpr unsigned kCapabilityPointer = 0x34;
constexpr unsigned kInterruptLine = 0x3C;
constexpr unsigned kInterruptPin = 0x3D;

constexpr uint16_t kCommandIoSpace = 0x0001;
constexpr uint16_t kCommandMemorySpace = 0x0002;
constexpr uint16_t kCommandBusMaster = 0x0004;
// Command bits software can write (bit 7 is hard-wired to 0).
constexpr uint16_t kCommandWritable = 0x077F;

constexpr uint16_t kStatusCapabilityList = 0x0010;
constexpr uint16_t kStatusMasterDataParityError = 0x0100;
constexpr uint16_t kStatusSignaledTargetAbort = 0x0800;
constexpr uint16_t kStatusReceivedTargetAbort = 0x1000;
constexpr uint16_t kStatusReceivedMasterAbort = 0x2000;
constexpr uint16_t kStatusSignaledSystemError = 0x4000;
constexpr uint16_t kStatusDetectedParityError = 0x8000;
// Error bits: set by the hardware, cleared by writing 1.
constexpr uint16_t kStatusWriteOneToClear = 0xF900;

constexpr uint32_t kBarIoSpace = 0x1;
constexpr uint32_t kBarPrefetchable = 0x8;
} // namespace pci

enum class BarKind
{
    None,
    Memory, // 32-bit memory space
    Io,     // I/O ports
};

struct AccessCount
{
    uint64_t reads = 0;
    uint64_t writes = 0;
};

class PciFunction;

// One BAR's registers as an access reaches them once its address is known:
// the function's presence, the access count, the device and the trace.
class BarWindow final : public kernel::RegisterWindow
{
  public:
    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;

  private:
    friend class PciFunction;
    PciFunction* fn_ = nullptr;
    unsigned index_ = 0;
};

// One PCI function. A board model fills its header and BARs, then plugs it
// into a slot of the bus, which assigns its addresses and interrupt line.
class PciFunction
{
  public:
    PciFunction(uint16_t vendor_id, uint16_t device_id);
    PciFunction(const PciFunction&) = delete;
    PciFunction& operator=(const PciFunction&) = delete;

    // --- Header contents, set by the board model.
    void set_revision(uint8_t revision);
    // base class << 16 | subclass << 8 | programming interface
    void set_class_code(uint32_t class_code);
    void set_subsystem(uint16_t vendor_id, uint16_t subsystem_id);
    // Nonzero also sets the capability-list bit of the status register.
    void set_capability_pointer(uint8_t offset);
    // 0 none, 1 INTA# ... 4 INTD#.
    void set_interrupt_pin(uint8_t pin);
    // A BAR of the given kind and size (a power of two: at least 16 bytes of
    // memory, 4 to 256 ports) whose accesses go to device.
    void set_bar(unsigned index, BarKind kind, uint32_t size, std::shared_ptr<RegisterDevice> device,
                 bool prefetchable = false);
    // Further header or capability contents: value is stored as read-only,
    // except the bits of writable_mask, which software may change.
    void preset_config(unsigned offset, unsigned width, uint32_t value, uint32_t writable_mask = 0);
    // The hardware reports an error condition in the status register (bits of
    // pci::kStatusWriteOneToClear; software clears them by writing 1).
    void set_status_bits(uint16_t bits);
    // Told after every configuration write that reaches the function (offset
    // and width as written), for a model whose state follows a configuration
    // register; null removes it.
    void on_config_write(std::function<void(unsigned offset, unsigned width)> hook)
    {
        config_hook_ = std::move(hook);
    }

    // --- Configuration accesses as software makes them. Width 1, 2 or 4,
    // naturally aligned, inside the 256 bytes. Once the function is plugged,
    // go through PciBus::config_read/config_write, which serialise.
    uint32_t config_read(unsigned offset, unsigned width) const;
    void config_write(unsigned offset, unsigned width, uint32_t value);

    uint16_t vendor_id() const { return uint16_t(raw(pci::kVendorId, 2)); }
    uint16_t device_id() const { return uint16_t(raw(pci::kDeviceId, 2)); }
    uint16_t command() const { return uint16_t(raw(pci::kCommand, 2)); }
    uint16_t status() const { return uint16_t(raw(pci::kStatus, 2)); }
    uint8_t interrupt_pin() const { return uint8_t(raw(pci::kInterruptPin, 1)); }

    BarKind bar_kind(unsigned index) const;
    uint32_t bar_size(unsigned index) const;
    // The base the BAR register holds now (flag bits masked off).
    uint32_t bar_address(unsigned index) const;
    RegisterDevice* bar_device(unsigned index) const;

    // The function's interrupt output. The model raises and lowers it; each
    // change drives the system interrupt line the function is routed to at
    // once, while the function is present (the bus sets the output's forward).
    InterruptLine& intx() { return intx_; }

    // --- Fault options.
    // A function that is not present (surprise removal) answers every
    // configuration and BAR read with all ones, drops every write and drives
    // no interrupt.
    void set_present(bool present);
    bool present() const { return present_.load(); }
    // Accesses that reached the BAR's device since creation or the last reset.
    AccessCount bar_accesses(unsigned index) const;
    void reset_access_counts();

    // --- Location, once plugged.
    PciBus* bus() const { return bus_; }
    unsigned slot() const { return slot_; }
    unsigned function_number() const { return function_; }

  private:
    friend class PciBus;
    friend class BarWindow;

    struct Bar
    {
        BarKind kind = BarKind::None;
        uint32_t size = 0;
        std::shared_ptr<RegisterDevice> device;
        AccessCount count;
    };

    uint32_t raw(unsigned offset, unsigned width) const
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v |= uint32_t(cfg_[offset + i]) << (8 * i);
        return v;
    }
    void store(unsigned offset, unsigned width, uint32_t value, uint32_t writable, uint32_t w1c);
    static void check_access(unsigned offset, unsigned width, const char* what);

    std::array<uint8_t, pci::kConfigSize> cfg_{};
    std::array<uint8_t, pci::kConfigSize> writable_{};
    std::array<uint8_t, pci::kConfigSize> w1c_{};
    std::array<Bar, pci::kBarCount> bars_{};
    std::array<BarWindow, pci::kBarCount> windows_{};
    InterruptLine intx_;
    std::atomic<bool> present_{true};
    PciBus* bus_ = nullptr;
    unsigned slot_ = 0;
    unsigned function_ = 0;
    std::atomic<unsigned> line_{0}; // system line index, valid when interrupt_pin() != 0
    std::function<void(unsigned, unsigned)> config_hook_;
};

// One entry of the bus's access trace.
struct TraceEntry
{
    enum class Direction
    {
        Read,
        Write,
    };
    uint64_t time_us = 0;                  // virtual time of the access
    const PciFunction* function = nullptr; // the function whose BAR decoded it
    unsigned slot = 0;
    unsigned function_number = 0;
    unsigned bar = 0;
    BarKind space = BarKind::None; // memory or I/O
    uint32_t offset = 0;           // inside the BAR
    unsigned width = 0;            // bytes
    uint32_t value = 0;            // value read or written (all ones when dropped)
    Direction direction = Direction::Read;
    bool dropped = false; // the function was not present
};

// "t=<us> slot <s>.<f> BAR<n> mem|io <R|W><width> +0x<offset> = 0x<value>"
std::string to_string(const TraceEntry& e);

class PciBus : public kernel::PhysicalBus
{
  public:
    // Where the bus places BARs: memory from kMemoryBase up to 4 GiB, ports
    // from kIoBase up to 64 Ki, each aligned to its size. Host memory for DMA
    // must use bus addresses below kMemoryBase.
    static constexpr uint64_t kMemoryBase = 0xF000'0000;
    static constexpr uint64_t kMemoryEnd = 0x1'0000'0000;
    static constexpr uint64_t kIoBase = 0xE000;
    static constexpr uint64_t kIoEnd = 0x1'0000;
    static constexpr unsigned kSlots = 32;
    static constexpr unsigned kFunctionsPerSlot = 8;
    // System interrupt line i has IRQ kFirstIrq + i and kernel vector
    // kFirstVector + i.
    static constexpr unsigned kFirstIrq = 16;
    static constexpr unsigned kFirstVector = 0x50;

    explicit PciBus(kernel::Clock& clock, unsigned line_count = 4);
    ~PciBus() override;
    PciBus(const PciBus&) = delete;
    PciBus& operator=(const PciBus&) = delete;

    // Plugs a filled function into slot.function: assigns its BAR addresses,
    // turns its memory and I/O decoding on (as firmware does at boot), routes
    // its interrupt pin to a system line ((slot + pin - 1) modulo the number
    // of lines, so that several functions share lines) and writes that line's
    // IRQ into its interrupt-line register.
    PciFunction& plug(unsigned slot, std::unique_ptr<PciFunction> fn, unsigned function = 0);
    PciFunction* function_at(unsigned slot, unsigned function = 0) const;
    // Plugged functions in slot, then function order.
    std::vector<PciFunction*> functions() const;

    // Configuration access by location; an empty location reads all ones.
    uint32_t config_read(unsigned slot, unsigned function, unsigned offset, unsigned width);
    void config_write(unsigned slot, unsigned function, unsigned offset, unsigned width, uint32_t value);

    // kernel::PhysicalBus. An address that no BAR decodes (or a BAR of a
    // function that is not present) reads all ones of the width; the write is
    // dropped; both are counted in stats().
    uint32_t mmio_read(uint64_t phys, unsigned width) override;
    void mmio_write(uint64_t phys, unsigned width, uint32_t value) override;
    uint32_t port_read(uint64_t port, unsigned width) override;
    void port_write(uint64_t port, unsigned width, uint32_t value) override;
    // Overlapping buffers, buffers in the BAR window and unmapping an address
    // that is not the start of a mapped buffer are fatal.
    void map_host_memory(uint64_t bus_addr, void* host, size_t length) override;
    void unmap_host_memory(uint64_t bus_addr) override;
    // The BAR alone that decodes the whole range, while no BAR moves.
    kernel::RegisterWindow* memory_window(uint64_t phys, uint64_t length, uint64_t* start) override;

    // Host memory by bus address, for device models (DMA). The whole range must
    // lie inside one mapped buffer; anything else is fatal.
    void read_host(uint64_t bus_addr, void* buf, size_t length);
    void write_host(uint64_t bus_addr, const void* buf, size_t length);
    bool host_mapped(uint64_t bus_addr, size_t length) const;

    // System interrupt lines.
    unsigned line_count() const { return unsigned(lines_.size()); }
    InterruptLine& line(unsigned index)
    {
        if (__builtin_expect(index >= lines_.size(), 0))
            no_line(index);
        return *lines_[index];
    }
    unsigned irq(unsigned index) const { return kFirstIrq + index; }
    uint32_t vector(unsigned index) const { return kFirstVector + index; }
    // The line a function's pin drives (its interrupt pin must be set).
    unsigned line_of(const PciFunction& fn) const;
    // Moves a function's pin to another line (and its interrupt-line register).
    void route_interrupt(PciFunction& fn, unsigned line);

    // Access trace, off by default.
    void set_trace(bool on);
    bool tracing() const;
    std::vector<TraceEntry> trace() const;
    void clear_trace();

    struct Stats
    {
        uint64_t unclaimed_reads = 0;  // memory and port reads that reached no device
        uint64_t unclaimed_writes = 0; // memory and port writes that reached no device
    };
    Stats stats() const;

    // Serialisation of device models. lock() holds the bus mutex (tests and
    // models that inspect state while a live machine runs); schedule_at/in
    // run a model's timed callback under it.
    std::unique_lock<BusLock> lock() const { return std::unique_lock<BusLock>(m_); }
    std::unique_lock<BusLock> lock(std::try_to_lock_t t) const { return std::unique_lock<BusLock>(m_, t); }
    kernel::StepLock& step_lock() const { return m_; }
    kernel::Clock::Id schedule_at(uint64_t at_us, std::function<void()> cb);
    kernel::Clock::Id schedule_at(uint64_t at_us, kernel::Clock::Routine routine, void* context)
    {
        return clock_.schedule_at(at_us, routine, context, &m_);
    }
    kernel::Clock::Id schedule_in(uint64_t delay_us, std::function<void()> cb);
    kernel::Clock& clock() { return clock_; }

  private:
    friend class PciFunction;
    friend class BarWindow;

    struct Route
    {
        uint64_t base;
        uint64_t end; // exclusive
        PciFunction* fn;
        unsigned bar;
    };
    // The BARs of one space that decode, by base, and the table that finds
    // them: first[i] is the number of routes whose base lies at or below the
    // last address of granule i of [start, start + granules << shift).
    struct RouteMap
    {
        std::vector<Route> routes;
        uint64_t start = 0;
        unsigned shift = 0;
        std::vector<uint16_t> first;
        void build(unsigned granule_shift);
        const Route* find(uint64_t addr, unsigned width) const;
        const Route* find_slow(uint64_t addr, unsigned width) const;
    };
    struct HostBuffer
    {
        uint8_t* host;
        size_t length;
    };

    void routes_changed()
    {
        routes_dirty_ = true;
        windows_moved();
    }
    const Route* find_route(BarKind kind, uint64_t addr, unsigned width);
    void rebuild_routes();
    uint32_t read_bar(BarKind kind, uint64_t addr, unsigned width);
    void write_bar(BarKind kind, uint64_t addr, unsigned width, uint32_t value);
    void record(const PciFunction* fn, unsigned bar, BarKind kind, uint32_t offset, unsigned width,
                uint32_t value, TraceEntry::Direction dir, bool dropped);
    void forward_interrupt(PciFunction& fn);
    [[noreturn]] void no_line(unsigned index) const;
    uint8_t* host_range(uint64_t bus_addr, size_t length, const char* what);

    kernel::Clock& clock_;
    mutable BusLock m_;
    std::map<std::pair<unsigned, unsigned>, std::unique_ptr<PciFunction>> functions_;
    RouteMap mem_routes_;
    RouteMap io_routes_;
    std::atomic<bool> routes_dirty_{true};
    uint64_t next_mem_ = kMemoryBase;
    uint64_t next_io_ = kIoBase;
    std::map<uint64_t, HostBuffer> host_;
    std::vector<std::unique_ptr<InterruptLine>> lines_;
    bool tracing_ = false;
    std::vector<TraceEntry> trace_;
    Stats stats_;
};

} // namespace sim
