#include "sim/pci.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace
{

using sim::BarKind;
using sim::PciBus;
using sim::PciFunction;
namespace pci = sim::pci;

// A register window that records what reaches it and answers reads with a
// pattern that tells offsets apart (and has bits above every width).
class ProbeDevice : public sim::RegisterDevice
{
  public:
    struct Access
    {
        bool write;
        uint32_t offset;
        unsigned width;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };

    uint32_t read(uint32_t offset, unsigned width) override
    {
        uint32_t v = pattern(offset);
        log.push_back({false, offset, width, v});
        return v;
    }
    void write(uint32_t offset, unsigned width, uint32_t value) override
    {
        log.push_back({true, offset, width, value});
    }

    static uint32_t pattern(uint32_t offset)
    {
        return 0xA5000000u | (offset * 0x10101u & 0x00FFFFFFu) | 0x80808080u;
    }

    std::vector<Access> log;
};

struct Board
{
    std::shared_ptr<ProbeDevice> regs = std::make_shared<ProbeDevice>();   // BAR0, 256 bytes of memory
    std::shared_ptr<ProbeDevice> ports = std::make_shared<ProbeDevice>();  // BAR1, 32 ports
    std::shared_ptr<ProbeDevice> window = std::make_shared<ProbeDevice>(); // BAR2, 4 KiB of memory
    PciFunction* fn = nullptr;

    std::unique_ptr<PciFunction> make(uint16_t device_id = 0x9054)
    {
        auto f = std::make_unique<PciFunction>(0x10B5, device_id);
        f->set_bar(0, BarKind::Memory, 0x100, regs);
        f->set_bar(1, BarKind::Io, 0x20, ports);
        f->set_bar(2, BarKind::Memory, 0x1000, window);
        f->set_interrupt_pin(1);
        return f;
    }
    void plug(PciBus& bus, unsigned slot) { fn = &bus.plug(slot, make()); }
};

class PciBusTest : public ::testing::Test
{
  protected:
    kernel::Clock clock;
    PciBus bus{clock};
    Board a, b;

    void SetUp() override
    {
        a.plug(bus, 0);
        b.plug(bus, 4); // INTA# of slots 0 and 4 share line 0
    }
};

// ---------------------------------------------------------------------------
// Configuration space

TEST(PciConfig, HeaderFieldsReadBackAtTheirOffsets)
{
    PciFunction f(0x10B5, 0x9030);
    f.set_revision(0x0B);
    f.set_class_code(0x068000);
    f.set_subsystem(0x1234, 0x5678);
    f.set_capability_pointer(0x40);
    f.set_interrupt_pin(1);

    EXPECT_EQ(f.config_read(0x00, 4), 0x903010B5u);
    EXPECT_EQ(f.config_read(0x02, 2), 0x9030u);
    EXPECT_EQ(f.config_read(0x08, 4), 0x0680000Bu);
    EXPECT_EQ(f.config_read(0x2C, 4), 0x56781234u);
    EXPECT_EQ(f.config_read(0x34, 1), 0x40u);
    EXPECT_EQ(f.config_read(0x3D, 1), 1u);
    EXPECT_EQ(f.config_read(0x06, 2) & pci::kStatusCapabilityList, pci::kStatusCapabilityList);

    // Identity and header fields are read-only.
    f.config_write(0x00, 4, 0);
    f.config_write(0x08, 4, 0);
    f.config_write(0x34, 1, 0);
    f.config_write(0x3D, 1, 0);
    EXPECT_EQ(f.config_read(0x00, 4), 0x903010B5u);
    EXPECT_EQ(f.config_read(0x08, 4), 0x0680000Bu);
    EXPECT_EQ(f.config_read(0x34, 1), 0x40u);
    EXPECT_EQ(f.config_read(0x3D, 1), 1u);

    // The software-owned bytes are writable.
    f.config_write(0x3C, 1, 0x0B);
    f.config_write(0x0C, 2, 0x4008);
    EXPECT_EQ(f.config_read(0x3C, 1), 0x0Bu);
    EXPECT_EQ(f.config_read(0x0C, 2), 0x4008u);
}

TEST(PciConfig, NoCapabilityListMeansZeroPointerAndClearStatusBit)
{
    PciFunction f(0x10B5, 0x9050);
    EXPECT_EQ(f.config_read(0x34, 4), 0u);
    EXPECT_EQ(f.config_read(0x06, 2) & pci::kStatusCapabilityList, 0u);
}

TEST(PciConfig, StatusErrorBitsAreWriteOneToClear)
{
    PciFunction f(0x10B5, 0x9054);
    f.set_capability_pointer(0x40);
    f.set_status_bits(pci::kStatusReceivedMasterAbort | pci::kStatusReceivedTargetAbort |
                      pci::kStatusSignaledSystemError);
    const uint16_t all = pci::kStatusCapabilityList | pci::kStatusReceivedMasterAbort |
                         pci::kStatusReceivedTargetAbort | pci::kStatusSignaledSystemError;
    ASSERT_EQ(f.config_read(0x06, 2), all);

    f.config_write(0x06, 2, 0); // writing 0 changes nothing
    EXPECT_EQ(f.config_read(0x06, 2), all);

    f.config_write(0x06, 2, pci::kStatusReceivedMasterAbort); // clears only that bit
    EXPECT_EQ(f.config_read(0x06, 2), all & ~pci::kStatusReceivedMasterAbort);

    // A read-modify-write of the command dword writes the set status bits
    // back as ones, which clears them; the capability bit stays.
    f.config_write(0x04, 4, f.config_read(0x04, 4) | pci::kCommandBusMaster);
    EXPECT_EQ(f.config_read(0x06, 2), pci::kStatusCapabilityList);
    EXPECT_EQ(f.config_read(0x04, 2), pci::kCommandBusMaster);
}

TEST(PciConfig, CommandKeepsOnlyItsWritableBits)
{
    PciFunction f(0x10B5, 0x9054);
    f.set_status_bits(pci::kStatusSignaledTargetAbort);
    f.config_write(0x04, 4, 0x0000FFFF); // status half 0: nothing cleared
    EXPECT_EQ(f.config_read(0x04, 2), pci::kCommandWritable);
    EXPECT_EQ(f.config_read(0x06, 2), pci::kStatusSignaledTargetAbort);
    f.config_write(0x04, 4, 0xFFFF0006);
    EXPECT_EQ(f.config_read(0x04, 4), 0x00000006u);
}

struct SizingCase
{
    const char* name;
    BarKind kind;
    uint32_t size;
    bool prefetchable;
    uint32_t all_ones_reads;
};

class PciBarSizing : public ::testing::TestWithParam<SizingCase>
{
};

TEST_P(PciBarSizing, AllOnesReadsBackTheSizeMaskAndTheAddressComesBack)
{
    const SizingCase& c = GetParam();
    kernel::Clock clock;
    PciBus bus(clock);
    auto dev = std::make_shared<ProbeDevice>();
    auto f = std::make_unique<PciFunction>(0x10B5, 0x9054);
    f->set_bar(3, c.kind, c.size, dev, c.prefetchable);
    PciFunction& fn = bus.plug(2, std::move(f));

    const unsigned bar = pci::kBar0 + 3 * 4;
    uint32_t assigned = bus.config_read(2, 0, bar, 4);
    EXPECT_EQ(assigned & ~(c.size - 1) & (c.kind == BarKind::Io ? ~3u : ~0xFu), fn.bar_address(3));
    EXPECT_EQ(fn.bar_address(3) % c.size, 0u) << "aligned to its size";

    bus.config_write(2, 0, bar, 4, 0xFFFFFFFF);
    EXPECT_EQ(bus.config_read(2, 0, bar, 4), c.all_ones_reads);

    // Unused BARs of the same function read 0 whatever is written.
    bus.config_write(2, 0, pci::kBar0, 4, 0xFFFFFFFF);
    EXPECT_EQ(bus.config_read(2, 0, pci::kBar0, 4), 0u);

    // Restoring the address makes the BAR decode there again.
    bus.config_write(2, 0, bar, 4, assigned);
    EXPECT_EQ(bus.config_read(2, 0, bar, 4), assigned);
    if (c.kind == BarKind::Memory)
        EXPECT_EQ(bus.mmio_read(fn.bar_address(3) + 4, 4), ProbeDevice::pattern(4));
    else
        EXPECT_EQ(bus.port_read(fn.bar_address(3) + 2, 1), ProbeDevice::pattern(2) & 0xFF);
    EXPECT_EQ(dev->log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PciBarSizing,
                         ::testing::Values(SizingCase{"Memory256", BarKind::Memory, 0x100, false, 0xFFFFFF00},
                                           SizingCase{"Memory16", BarKind::Memory, 0x10, false, 0xFFFFFFF0},
                                           SizingCase{"Memory1MPrefetchable", BarKind::Memory, 0x100000, true,
                                                      0xFFF00008},
                                           SizingCase{"Io32", BarKind::Io, 0x20, false, 0xFFFFFFE1},
                                           SizingCase{"Io4", BarKind::Io, 0x4, false, 0xFFFFFFFD}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Address assignment and routing

TEST_F(PciBusTest, AssignsAlignedAddressesInTheReservedWindowsAndEnablesDecoding)
{
    for (PciFunction* f : {a.fn, b.fn})
    {
        for (unsigned bar : {0u, 2u})
        {
            EXPECT_GE(f->bar_address(bar), PciBus::kMemoryBase);
            EXPECT_EQ(f->bar_address(bar) % f->bar_size(bar), 0u);
        }
        EXPECT_GE(f->bar_address(1), PciBus::kIoBase);
        EXPECT_LT(f->bar_address(1), PciBus::kIoEnd);
        EXPECT_EQ(f->bar_address(1) % 0x20, 0u);
        EXPECT_EQ(f->command() & (pci::kCommandMemorySpace | pci::kCommandIoSpace),
                  pci::kCommandMemorySpace | pci::kCommandIoSpace);
    }
    // No two BARs overlap.
    std::vector<std::pair<uint64_t, uint64_t>> mem;
    for (PciFunction* f : {a.fn, b.fn})
        for (unsigned bar : {0u, 2u})
            mem.push_back({f->bar_address(bar), f->bar_address(bar) + f->bar_size(bar)});
    for (size_t i = 0; i < mem.size(); ++i)
        for (size_t j = i + 1; j < mem.size(); ++j)
            EXPECT_TRUE(mem[i].second <= mem[j].first || mem[j].second <= mem[i].first) << i << " and " << j;
}

struct RouteCase
{
    int board; // 0 = a, 1 = b
    unsigned bar;
    uint32_t offset;
    unsigned width;
};

TEST_F(PciBusTest, RoutesEachWidthToTheRightBarAtTheRightOffset)
{
    const RouteCase cases[] = {
        {0, 0, 0x00, 4},  {0, 0, 0x4C, 1},  {0, 0, 0x4E, 2}, {0, 0, 0xFC, 4},
        {0, 2, 0x20, 1},  {0, 2, 0xFFE, 2}, {1, 0, 0x68, 4}, {1, 2, 0x000, 1},
        {1, 2, 0xFFC, 4}, {0, 1, 0x1F, 1},  {1, 1, 0x04, 2}, {1, 1, 0x1C, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "board " << c.board << " BAR" << c.bar << " +0x" << std::hex
                                        << c.offset << " width " << c.width);
        Board& brd = c.board == 0 ? a : b;
        ProbeDevice& dev = c.bar == 0 ? *brd.regs : c.bar == 1 ? *brd.ports : *brd.window;
        std::vector<ProbeDevice*> all = {a.regs.get(), a.ports.get(), a.window.get(),
                                         b.regs.get(), b.ports.get(), b.window.get()};
        for (auto* d : all)
            d->log.clear();

        uint64_t addr = brd.fn->bar_address(c.bar) + c.offset;
        const uint32_t mask = c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1;
        uint32_t got;
        if (c.bar == 1)
        {
            got = bus.port_read(addr, c.width);
            bus.port_write(addr, c.width, 0x12345678 & mask);
        }
        else
        {
            got = bus.mmio_read(addr, c.width);
            bus.mmio_write(addr, c.width, 0x12345678 & mask);
        }
        EXPECT_EQ(got, ProbeDevice::pattern(c.offset) & mask) << "read value cut to the access width";
        EXPECT_EQ(dev.log, (std::vector<ProbeDevice::Access>{
                               {false, c.offset, c.width, ProbeDevice::pattern(c.offset)},
                               {true, c.offset, c.width, 0x12345678 & mask}}));
        for (auto* d : all)
        {
            if (d != &dev)
            {
                EXPECT_TRUE(d->log.empty());
            }
        }
    }
    EXPECT_EQ(bus.stats().unclaimed_reads, 0u);
    EXPECT_EQ(bus.stats().unclaimed_writes, 0u);
}

TEST_F(PciBusTest, UnknownAddressesReadAllOnesDropWritesAndAreCounted)
{
    const uint64_t a0 = a.fn->bar_address(0);
    const uint64_t a2 = a.fn->bar_address(2);
    struct
    {
        const char* what;
        bool port;
        uint64_t addr;
        unsigned width;
    } cases[] = {
        {"below the window", false, PciBus::kMemoryBase - 4, 4},
        {"just past a BAR", false, a0 + 0x100, 4},
        {"straddling the end of a BAR", false, a2 + 0xFFE, 4},
        {"far above every BAR", false, 0xFFFF'FF00, 2},
        {"above 4 GiB", false, 0x1'F000'0000, 1},
        {"a port below the I/O window", true, 0x80, 1},
        {"a port past the last I/O BAR", true, b.fn->bar_address(1) + 0x20, 2},
    };
    uint64_t n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t ones = c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1;
        EXPECT_EQ(c.port ? bus.port_read(c.addr, c.width) : bus.mmio_read(c.addr, c.width), ones);
        c.port ? bus.port_write(c.addr, c.width, 0) : bus.mmio_write(c.addr, c.width, 0);
        ++n;
        EXPECT_EQ(bus.stats().unclaimed_reads, n);
        EXPECT_EQ(bus.stats().unclaimed_writes, n);
    }
    for (auto* d : {a.regs.get(), a.ports.get(), a.window.get(), b.regs.get(), b.ports.get(), b.window.get()})
        EXPECT_TRUE(d->log.empty());
}

TEST_F(PciBusTest, DecodingFollowsTheCommandRegisterAndReprogrammedBars)
{
    const uint64_t old0 = a.fn->bar_address(0);
    // Memory decoding off: the BARs answer nothing; ports still do.
    bus.config_write(0, 0, pci::kCommand, 2, pci::kCommandIoSpace);
    EXPECT_EQ(bus.mmio_read(old0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bus.port_read(a.fn->bar_address(1), 1), ProbeDevice::pattern(0) & 0xFF);
    bus.config_write(0, 0, pci::kCommand, 2, pci::kCommandIoSpace | pci::kCommandMemorySpace);

    // Software moves BAR0: the old address is dead, the new one decodes.
    const uint32_t moved = 0xFE00'0000;
    bus.config_write(0, 0, pci::kBar0, 4, moved);
    EXPECT_EQ(a.fn->bar_address(0), moved);
    EXPECT_EQ(bus.mmio_read(old0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bus.mmio_read(moved + 8, 4), ProbeDevice::pattern(8));
    EXPECT_EQ(a.regs->log.size(), 1u);
}

TEST_F(PciBusTest, OverlappingBarsGoToTheHighestBaseAndMovedBarsDecodeAnywhere)
{
    // a's 256-byte BAR0 moved into the middle of b's 4 KiB BAR2: inside the
    // overlap the higher base wins; an access that does not fit wholly in a's
    // BAR0 goes to b's BAR2 beneath it.
    const uint64_t under = b.fn->bar_address(2);
    const uint64_t inside = under + 0x100;
    struct
    {
        const char* what;
        uint64_t a_bar0; // where a's BAR0 is
        uint64_t addr;
        unsigned width;
        ProbeDevice* device;
        uint32_t offset;
    } cases[] = {
        {"below the overlap", inside, under + 0x10, 4, b.window.get(), 0x10},
        {"inside the overlap", inside, under + 0x110, 4, a.regs.get(), 0x10},
        {"last word of the overlap", inside, under + 0x1FC, 4, a.regs.get(), 0xFC},
        {"straddling the end of the overlap", inside, under + 0x1FE, 4, b.window.get(), 0x1FE},
        {"above the overlap", inside, under + 0x200, 1, b.window.get(), 0x200},
        {"moved far below the window", 0x1000'0000, 0x1000'0004, 2, a.regs.get(), 0x04},
        {"moved to the top of the address space", 0xFFFF'FF00, 0xFFFF'FF08, 4, a.regs.get(), 0x08},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bus.config_write(0, 0, pci::kBar0, 4, uint32_t(c.a_bar0));
        for (auto* d : {a.regs.get(), b.window.get()})
            d->log.clear();
        EXPECT_EQ(bus.mmio_read(c.addr, c.width),
                  ProbeDevice::pattern(c.offset) & (c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1));
        ASSERT_EQ(c.device->log.size(), 1u);
        EXPECT_EQ(c.device->log[0].offset, c.offset);
        EXPECT_EQ((c.device == a.regs.get() ? b.window : a.regs)->log.size(), 0u);
    }
    EXPECT_EQ(bus.stats().unclaimed_reads, 0u);
}

TEST_F(PciBusTest, EmptySlotsReadAllOnesInConfigurationSpace)
{
    EXPECT_EQ(bus.config_read(1, 0, 0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bus.config_read(0, 1, 0, 2), 0xFFFFu);
    bus.config_write(1, 0, 4, 2, 0xFFFF); // no effect, no failure
    EXPECT_EQ(bus.config_read(0, 0, 0, 4), 0x905410B5u);
    EXPECT_EQ(bus.function_at(4), b.fn);
    EXPECT_EQ(bus.function_at(1), nullptr);
    EXPECT_EQ(bus.functions(), (std::vector<PciFunction*>{a.fn, b.fn}));
}

// ---------------------------------------------------------------------------
// Fault options

TEST_F(PciBusTest, VanishedFunctionReadsAllOnesAndDropsWritesUntilItReturns)
{
    bus.set_trace(true);
    a.fn->intx().raise(a.fn);
    ASSERT_TRUE(bus.line(0).asserted());

    a.fn->set_present(false);
    EXPECT_FALSE(bus.line(0).asserted()) << "a removed card drives no interrupt";
    EXPECT_EQ(bus.config_read(0, 0, 0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bus.config_read(0, 0, pci::kCommand, 2), 0xFFFFu);
    bus.config_write(0, 0, pci::kBar0, 4, 0xFFFFFFFF); // dropped: the BAR keeps its address
    EXPECT_EQ(bus.mmio_read(a.fn->bar_address(0) + 0x4C, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bus.mmio_read(a.fn->bar_address(2) + 1, 1), 0xFFu);
    EXPECT_EQ(bus.port_read(a.fn->bar_address(1), 2), 0xFFFFu);
    bus.mmio_write(a.fn->bar_address(0) + 0x4C, 4, 0x41);
    EXPECT_TRUE(a.regs->log.empty());
    EXPECT_TRUE(a.window->log.empty());
    EXPECT_TRUE(a.ports->log.empty());
    EXPECT_EQ(a.fn->bar_accesses(0).reads, 0u);
    EXPECT_EQ(bus.stats().unclaimed_reads, 3u);
    EXPECT_EQ(bus.stats().unclaimed_writes, 1u);
    auto t = bus.trace();
    ASSERT_EQ(t.size(), 4u);
    for (const auto& e : t)
        EXPECT_TRUE(e.dropped);

    // The other function on the bus is untouched.
    EXPECT_EQ(bus.mmio_read(b.fn->bar_address(0), 4), ProbeDevice::pattern(0));

    a.fn->set_present(true);
    EXPECT_TRUE(bus.line(0).asserted()) << "its still-raised output reaches the line again";
    EXPECT_EQ(bus.mmio_read(a.fn->bar_address(0) + 0x4C, 4), ProbeDevice::pattern(0x4C));
}

TEST_F(PciBusTest, CountsAccessesPerBar)
{
    const uint64_t r = a.fn->bar_address(0), w = a.fn->bar_address(2);
    bus.mmio_read(r, 4);
    bus.mmio_read(r + 4, 1);
    bus.mmio_write(r, 4, 1);
    bus.mmio_write(w, 2, 1);
    bus.mmio_read(r + 0x100, 4); // past the BAR: not this BAR's access
    EXPECT_EQ(a.fn->bar_accesses(0).reads, 2u);
    EXPECT_EQ(a.fn->bar_accesses(0).writes, 1u);
    EXPECT_EQ(a.fn->bar_accesses(2).reads, 0u);
    EXPECT_EQ(a.fn->bar_accesses(2).writes, 1u);
    EXPECT_EQ(a.fn->bar_accesses(1).reads + a.fn->bar_accesses(1).writes, 0u);
    EXPECT_EQ(b.fn->bar_accesses(0).reads, 0u);
    a.fn->reset_access_counts();
    EXPECT_EQ(a.fn->bar_accesses(0).reads, 0u);
    EXPECT_EQ(a.fn->bar_accesses(2).writes, 0u);
}

// ---------------------------------------------------------------------------
// Trace

TEST_F(PciBusTest, TraceRecordsTimeFunctionBarOffsetWidthValueAndDirection)
{
    bus.mmio_read(a.fn->bar_address(0), 4);
    EXPECT_TRUE(bus.trace().empty()) << "off by default";

    bus.set_trace(true);
    clock.advance(100);
    bus.mmio_write(a.fn->bar_address(0) + 0x4C, 1, 0x43);
    clock.advance(20);
    uint32_t v = bus.mmio_read(b.fn->bar_address(2) + 0x22, 2);
    bus.port_write(b.fn->bar_address(1) + 4, 4, 0xDEADBEEF);
    bus.mmio_read(0xF800'0000, 4); // unclaimed: counted, not traced

    auto t = bus.trace();
    ASSERT_EQ(t.size(), 3u);
    using D = sim::TraceEntry::Direction;
    EXPECT_EQ(t[0].time_us, 100u);
    EXPECT_EQ(t[0].function, a.fn);
    EXPECT_EQ(t[0].slot, 0u);
    EXPECT_EQ(t[0].bar, 0u);
    EXPECT_EQ(t[0].space, BarKind::Memory);
    EXPECT_EQ(t[0].offset, 0x4Cu);
    EXPECT_EQ(t[0].width, 1u);
    EXPECT_EQ(t[0].value, 0x43u);
    EXPECT_EQ(t[0].direction, D::Write);

    EXPECT_EQ(t[1].time_us, 120u);
    EXPECT_EQ(t[1].function, b.fn);
    EXPECT_EQ(t[1].slot, 4u);
    EXPECT_EQ(t[1].bar, 2u);
    EXPECT_EQ(t[1].offset, 0x22u);
    EXPECT_EQ(t[1].width, 2u);
    EXPECT_EQ(t[1].value, v);
    EXPECT_EQ(t[1].direction, D::Read);

    EXPECT_EQ(t[2].space, BarKind::Io);
    EXPECT_EQ(t[2].bar, 1u);
    EXPECT_EQ(t[2].width, 4u);
    EXPECT_EQ(t[2].value, 0xDEADBEEFu);

    EXPECT_EQ(sim::to_string(t[0]), "t=100 slot 0.0 BAR0 mem W1 +0x4c = 0x43");
    EXPECT_EQ(sim::to_string(t[2]), "t=120 slot 4.0 BAR1 io W4 +0x4 = 0xdeadbeef");

    bus.set_trace(false);
    bus.mmio_read(a.fn->bar_address(0), 4);
    EXPECT_EQ(bus.trace().size(), 3u);
    bus.clear_trace();
    EXPECT_TRUE(bus.trace().empty());
}

// ---------------------------------------------------------------------------
// Host memory

TEST_F(PciBusTest, DeviceModelsReachHostMemoryByBusAddress)
{
    std::vector<uint8_t> ring(64, 0), desc(32, 0);
    for (size_t i = 0; i < desc.size(); ++i)
        desc[i] = uint8_t(i);
    bus.map_host_memory(0x0010'0000, ring.data(), ring.size());
    bus.map_host_memory(0x0010'0040, desc.data(), desc.size()); // adjacent: allowed

    uint8_t buf[8];
    bus.read_host(0x0010'0048, buf, sizeof buf);
    EXPECT_EQ(std::memcmp(buf, desc.data() + 8, 8), 0);
    const uint8_t out[4] = {1, 2, 3, 4};
    bus.write_host(0x0010'003C, out, 4); // the last four bytes of the ring
    EXPECT_EQ(ring[60], 1);
    EXPECT_EQ(ring[63], 4);
    EXPECT_EQ(desc[0], 0) << "nothing spilled into the next buffer";

    EXPECT_TRUE(bus.host_mapped(0x0010'0000, 64));
    EXPECT_FALSE(bus.host_mapped(0x0010'0000, 65)) << "two buffers are not one";
    EXPECT_FALSE(bus.host_mapped(0x000F'FFFF, 1));

    bus.unmap_host_memory(0x0010'0000);
    EXPECT_FALSE(bus.host_mapped(0x0010'0000, 1));
    EXPECT_TRUE(bus.host_mapped(0x0010'0040, 32));
    bus.unmap_host_memory(0x0010'0040);
}

class PciBusDeathTest : public PciBusTest
{
  protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PciBusTest::SetUp();
    }
};

TEST_F(PciBusDeathTest, HostMemoryMisuseIsLoud)
{
    std::vector<uint8_t> buf(64);
    bus.map_host_memory(0x2000, buf.data(), buf.size());
    uint8_t tmp[8];
    EXPECT_DEATH(bus.read_host(0x2000 + 60, tmp, 8),
                 "sim: DMA read of 0x8 bytes at bus address 0x203c outside");
    EXPECT_DEATH(bus.write_host(0x1FFF, tmp, 1), "sim: DMA write .* outside any mapped host buffer");
    EXPECT_DEATH(bus.read_host(0x9000, tmp, 1), "outside any mapped host buffer");
    EXPECT_DEATH(bus.map_host_memory(0x2020, tmp, 8), "overlaps a buffer already mapped");
    EXPECT_DEATH(bus.map_host_memory(0x1FF8, tmp, 9), "overlaps a buffer already mapped");
    EXPECT_DEATH(bus.map_host_memory(PciBus::kMemoryBase - 4, tmp, 8), "overlaps the BAR window");
    EXPECT_DEATH(bus.unmap_host_memory(0x2008), "starts no mapped host buffer");
    bus.unmap_host_memory(0x2000);
    EXPECT_DEATH(bus.read_host(0x2000, tmp, 1), "outside any mapped host buffer");
}

TEST_F(PciBusDeathTest, MalformedAccessesAreLoud)
{
    EXPECT_DEATH(bus.mmio_read(a.fn->bar_address(0), 3), "memory read with width 3");
    EXPECT_DEATH(bus.port_write(a.fn->bar_address(1), 8, 0), "port write with width 8");
    EXPECT_DEATH(bus.config_read(0, 0, 0x02, 4), "configuration read at offset 0x2 width 4");
    EXPECT_DEATH(bus.config_write(0, 0, 0xFE, 4, 0), "outside the configuration space");
    EXPECT_DEATH(bus.plug(0, Board().make()), "slot 0.0 already holds a function");
    EXPECT_DEATH(bus.plug(32, Board().make()), "slot 32.0 does not exist");
    EXPECT_DEATH(PciFunction(1, 2).set_bar(0, BarKind::Memory, 0x180, std::make_shared<ProbeDevice>()),
                 "size 0x180");
}

// ---------------------------------------------------------------------------
// Interrupt lines

TEST_F(PciBusTest, SharedLineIsAssertedWhileAnyFunctionHoldsIt)
{
    EXPECT_EQ(bus.line_of(*a.fn), 0u);
    EXPECT_EQ(bus.line_of(*b.fn), 0u);
    EXPECT_EQ(a.fn->config_read(pci::kInterruptLine, 1), bus.irq(0));
    EXPECT_NE(bus.vector(0), bus.vector(1));

    std::vector<bool> edges;
    bus.line(0).set_watcher(
        [](void* to, bool level) { static_cast<std::vector<bool>*>(to)->push_back(level); }, &edges);

    a.fn->intx().raise(a.fn);
    a.fn->intx().raise(a.fn); // a source holds the line once, however often it raises it
    b.fn->intx().raise(b.fn);
    a.fn->intx().lower(a.fn);
    EXPECT_FALSE(a.fn->intx().asserted());
    EXPECT_TRUE(bus.line(0).asserted());
    b.fn->intx().lower(b.fn);
    EXPECT_FALSE(bus.line(0).asserted());
    EXPECT_EQ(edges, (std::vector<bool>{true, false}));
    bus.line(0).set_watcher(nullptr);
}

TEST_F(PciBusTest, PinsSwizzleAcrossLinesAndCanBeRerouted)
{
    Board c;
    c.plug(bus, 1); // INTA# of slot 1 lands on line 1
    EXPECT_EQ(bus.line_of(*c.fn), 1u);
    c.fn->intx().raise(c.fn);
    EXPECT_TRUE(bus.line(1).asserted());
    EXPECT_FALSE(bus.line(0).asserted());

    bus.route_interrupt(*c.fn, 3);
    EXPECT_FALSE(bus.line(1).asserted());
    EXPECT_TRUE(bus.line(3).asserted());
    EXPECT_EQ(c.fn->config_read(pci::kInterruptLine, 1), bus.irq(3));
}

// ---------------------------------------------------------------------------
// Serialisation

TEST_F(PciBusTest, TimedCallbacksRunUnderTheBusLock)
{
    bool other_thread_got_lock = true;
    bus.schedule_in(
        50,
        [&]
        {
            other_thread_got_lock =
                std::async(std::launch::async, [&] { return bus.lock(std::try_to_lock).owns_lock(); }).get();
        });
    clock.advance(100);
    EXPECT_FALSE(other_thread_got_lock);
}

// A model that is not thread-safe: it notices two accesses inside it at once.
class ExclusiveDevice : public sim::RegisterDevice
{
  public:
    uint32_t read(uint32_t, unsigned) override
    {
        enter();
        uint32_t v = value;
        leave();
        return v;
    }
    void write(uint32_t, unsigned, uint32_t v) override
    {
        enter();
        value = value + v;
        leave();
    }
    std::atomic<int> overlaps{0};
    uint32_t value = 0;

  private:
    void enter()
    {
        if (inside.exchange(true))
            ++overlaps;
        std::this_thread::yield();
    }
    void leave() { inside = false; }
    std::atomic<bool> inside{false};
};

TEST(PciBusThreads, AccessesFromSeveralThreadsReachAModelOneAtATime)
{
    kernel::Clock clock;
    PciBus bus(clock);
    auto dev = std::make_shared<ExclusiveDevice>();
    auto f = std::make_unique<PciFunction>(0x10B5, 0x9054);
    f->set_bar(0, BarKind::Memory, 0x100, dev);
    PciFunction& fn = bus.plug(0, std::move(f));
    const uint64_t addr = fn.bar_address(0);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    bus.mmio_write(addr, 4, 1);
                    bus.mmio_read(addr, 4);
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(dev->overlaps.load(), 0);
    EXPECT_EQ(dev->value, 2000u);
}

// A thread that takes the bus's lock back to back (the clock running ticks
// late, each under the lock) lets a thread waiting for it in: the waiter's
// accesses all get through while the other keeps taking it.
TEST(BusLockTest, AThreadTakingItBackToBackDoesNotKeepAWaiterOut)
{
    sim::BusLock lock;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> rounds{0};
    std::thread hog(
        [&]
        {
            while (!stop.load())
            {
                lock.lock();
                for (unsigned i = 0; i < 20000; ++i)
                    __asm__ volatile("" ::: "memory");
                lock.unlock();
                rounds.fetch_add(1);
            }
        });
    while (rounds.load() == 0)
        std::this_thread::yield();
    unsigned got = 0;
    for (; got < 200; ++got)
    {
        lock.lock();
        lock.unlock();
    }
    stop.store(true);
    hog.join();
    EXPECT_EQ(got, 200u);
}

} // namespace
