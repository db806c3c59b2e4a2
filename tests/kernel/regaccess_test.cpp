#include "kernel/irql.h"
#include "kernel/pool.h"
#include "kernel/regaccess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

// Records every access and answers reads with a value made of address and width.
struct TinyDevice : kernel::PhysicalBus
{
    struct Access
    {
        char kind; // 'r', 'w', 'i' (port in), 'o' (port out)
        uint64_t address;
        unsigned width;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };
    std::vector<Access> log;

    static uint32_t answer(uint64_t a, unsigned width) { return uint32_t(a * 0x10 + width) & 0x7FFFFFFF; }
    uint32_t mmio_read(uint64_t phys, unsigned width) override
    {
        log.push_back({'r', phys, width, 0});
        return answer(phys, width);
    }
    void mmio_write(uint64_t phys, unsigned width, uint32_t value) override
    {
        log.push_back({'w', phys, width, value});
    }
    uint32_t port_read(uint64_t port, unsigned width) override
    {
        log.push_back({'i', port, width, 0});
        return answer(port, width);
    }
    void port_write(uint64_t port, unsigned width, uint32_t value) override
    {
        log.push_back({'o', port, width, value});
    }
    void map_host_memory(uint64_t, void*, size_t) override {}
    void unmap_host_memory(uint64_t) override {}
};

struct Registers : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    TinyDevice device;

    void SetUp() override { k.set_bus(&device); }

    static PUCHAR map(uint64_t phys, size_t length)
    {
        PHYSICAL_ADDRESS pa;
        pa.QuadPart = LONGLONG(phys);
        return static_cast<PUCHAR>(MmMapIoSpace(pa, length, MmNonCached));
    }
};

TEST_F(Registers, AccessesReachTheBusWithTheirWidthAndPhysicalAddress)
{
    const uint64_t bar = 0xFEB00000;
    PUCHAR regs = map(bar, 0x1000);
    ASSERT_NE(regs, nullptr);
    EXPECT_EQ(uintptr_t(regs) % 4096, 0u);

    EXPECT_EQ(READ_REGISTER_UCHAR(regs + 0x13), TinyDevice::answer(bar + 0x13, 1) & 0xFF);
    EXPECT_EQ(READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(regs + 0x22)),
              TinyDevice::answer(bar + 0x22, 2) & 0xFFFF);
    EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<PULONG>(regs + 0xFFC)),
              TinyDevice::answer(bar + 0xFFC, 4));
    WRITE_REGISTER_UCHAR(regs + 0x10, 0xAB);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(regs + 0x10), 0xBEEF);
    WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(regs + 0x10), 0xDEADBEEF);

    using A = TinyDevice::Access;
    std::vector<A> expected = {
        {'r', bar + 0x13, 1, 0},    {'r', bar + 0x22, 2, 0},      {'r', bar + 0xFFC, 4, 0},
        {'w', bar + 0x10, 1, 0xAB}, {'w', bar + 0x10, 2, 0xBEEF}, {'w', bar + 0x10, 4, 0xDEADBEEF},
    };
    EXPECT_EQ(device.log, expected);
    MmUnmapIoSpace(regs, 0x1000);
    EXPECT_TRUE(kernel::register_mappings().empty());
}

TEST_F(Registers, EachMappingKeepsItsOwnPhysicalBaseAndPageOffset)
{
    PUCHAR a = map(0xE0000000, 0x100);
    PUCHAR b = map(0xE0100040, 0x40); // not page-aligned: the offset is kept
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(uintptr_t(b) % 4096, 0x40u);
    uint64_t phys = 0;
    ASSERT_TRUE(kernel::register_physical_address(b + 8, &phys));
    EXPECT_EQ(phys, 0xE0100048u);
    WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(b + 0x3C), 1);
    WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(a + 0x3C), 2);
    ASSERT_EQ(device.log.size(), 2u);
    EXPECT_EQ(device.log[0].address, 0xE010007Cu);
    EXPECT_EQ(device.log[1].address, 0xE000003Cu);
    EXPECT_EQ(kernel::register_mappings().size(), 2u);
    MmUnmapIoSpace(a, 0x100);
    MmUnmapIoSpace(b, 0x40);
}

TEST_F(Registers, RegistersWorkAtDeviceLevelAndPortsRouteByNumber)
{
    PUCHAR regs = map(0xF0000000, 16);
    KIRQL old;
    KeRaiseIrql(HIGH_LEVEL, &old);
    WRITE_REGISTER_ULONG(reinterpret_cast<PULONG>(regs), 7);
    KeLowerIrql(old);

    auto* port = reinterpret_cast<PUCHAR>(uintptr_t(0x3F8));
    EXPECT_EQ(READ_PORT_UCHAR(port + 5), TinyDevice::answer(0x3FD, 1) & 0xFF);
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(port), 0x1234);
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(port + 4), 0x89ABCDEF);
    EXPECT_EQ(READ_PORT_ULONG(reinterpret_cast<PULONG>(port)), TinyDevice::answer(0x3F8, 4));
    using A = TinyDevice::Access;
    std::vector<A> expected = {
        {'w', 0xF0000000, 4, 7},     {'i', 0x3FD, 1, 0}, {'o', 0x3F8, 2, 0x1234},
        {'o', 0x3FC, 4, 0x89ABCDEF}, {'i', 0x3F8, 4, 0},
    };
    EXPECT_EQ(device.log, expected);
    MmUnmapIoSpace(regs, 16);
}

TEST_F(Registers, MappingsMadeAndRemovedOnOneThreadAreSeenOnAnother)
{
    PUCHAR first = map(0xFEB00000, 0x100);
    PUCHAR second = nullptr;
    std::promise<void> mapped, looked, unmapped;
    std::vector<bool> first_there;
    std::thread other(
        [&]
        {
            kernel::Kernel::Scope s(k);
            EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<PULONG>(first + 4)),
                      TinyDevice::answer(0xFEB00004, 4));
            mapped.get_future().wait();
            EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<PULONG>(second + 8)),
                      TinyDevice::answer(0xFEC00008, 4));
            uint64_t phys = 0;
            first_there.push_back(kernel::register_physical_address(first, &phys));
            looked.set_value();
            unmapped.get_future().wait();
            first_there.push_back(kernel::register_physical_address(first, &phys));
        });
    second = map(0xFEC00000, 0x100);
    mapped.set_value();
    looked.get_future().wait();
    MmUnmapIoSpace(first, 0x100);
    unmapped.set_value();
    other.join();
    EXPECT_EQ(first_there, (std::vector<bool>{true, false}));
    MmUnmapIoSpace(second, 0x100);
}

TEST_F(Registers, MappingLeftAtShutdownIsReported)
{
    kernel::set_abort_on_leak(false);
    map(0xE0000000, 0x80);
    k.shutdown();
    auto report = kernel::leak_report(k);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("register mapping leak: 128 bytes of physical address 0xe0000000"),
              std::string::npos)
        << report[0];
}

using RegistersDeathTest = Registers;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_UNDER_SANITIZER 1
#endif
#endif

// A register address has no access rights: a raw access is a segmentation
// fault (reported as one by a sanitizer when the build has it).
#ifdef KV_UNDER_SANITIZER
#define EXPECT_SEGMENTATION_FAULT(statement) EXPECT_DEATH(statement, "SEGV on unknown address")
#else
#define EXPECT_SEGMENTATION_FAULT(statement) EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGSEGV), "")
#endif

TEST_F(RegistersDeathTest, RawDereferenceOfARegisterAddressFaults)
{
    PUCHAR regs = map(0xFEB00000, 0x1000);
    EXPECT_SEGMENTATION_FAULT({
        volatile ULONG* raw = reinterpret_cast<volatile ULONG*>(regs + 8);
        ULONG v = *raw;
        (void)v;
    });
    EXPECT_SEGMENTATION_FAULT(*reinterpret_cast<volatile UCHAR*>(regs) = 1);
    MmUnmapIoSpace(regs, 0x1000);
}

TEST_F(RegistersDeathTest, AccessOutsideMappingsOrWithoutBusIsCaught)
{
    PUCHAR regs = map(0xFEB00000, 0x100);
    EXPECT_DEATH(READ_REGISTER_ULONG(reinterpret_cast<PULONG>(regs + 0x100)), "lies in no register mapping");
    EXPECT_DEATH(READ_REGISTER_ULONG(reinterpret_cast<PULONG>(regs + 0xFE)), "runs past the end");
    static ULONG plain;
    EXPECT_DEATH(WRITE_REGISTER_ULONG(&plain, 1),
                 "WRITE_REGISTER_ULONG of .* which lies in no register mapping");
    EXPECT_DEATH(MmUnmapIoSpace(regs, 0x80), "it was mapped with 256 bytes");
    EXPECT_DEATH(MmUnmapIoSpace(regs + 4, 0x100), "not a register mapping");
    EXPECT_DEATH(
        {
            k.set_bus(nullptr);
            READ_REGISTER_UCHAR(regs);
        },
        "with no bus set");
    EXPECT_DEATH(
        {
            k.set_bus(nullptr);
            READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(uintptr_t(0x80)));
        },
        "READ_PORT_UCHAR of port 0x80 with no bus set");
    EXPECT_DEATH(map(0xFEB00000, 0x100); k.shutdown(), "register mapping leak at shutdown");
    MmUnmapIoSpace(regs, 0x100);
}

} // namespace
