#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

struct Guarded : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

TEST_F(Guarded, RaisedStatusEndsTheRegionAndBecomesItsResult)
{
    int after = 0;
    NTSTATUS s = kernel::guarded(
        [&]
        {
            ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
            after = 1;
        });
    EXPECT_EQ(s, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(kernel::guarded([] {}), STATUS_SUCCESS);
    EXPECT_EQ(kernel::guarded([] { return STATUS_PENDING; }), STATUS_PENDING);
    // Nested: the inner region takes its own raise.
    NTSTATUS inner = STATUS_SUCCESS;
    s = kernel::guarded(
        [&]
        {
            inner = kernel::guarded([] { ExRaiseStatus(STATUS_CANCELLED); });
            ExRaiseStatus(STATUS_UNSUCCESSFUL);
        });
    EXPECT_EQ(inner, STATUS_CANCELLED);
    EXPECT_EQ(s, STATUS_UNSUCCESSFUL);
}

TEST_F(Guarded, FailedProbesBecomeStatuses)
{
    alignas(8) static UCHAR buffer[64];
    struct Probe
    {
        const char* what;
        uintptr_t address;
        SIZE_T length;
        ULONG alignment;
        NTSTATUS expected;
    };
    auto user = reinterpret_cast<uintptr_t>(buffer);
    const Probe probes[] = {
        {"user buffer", user, 64, 4, STATUS_SUCCESS},
        {"null", 0, 4, 4, STATUS_ACCESS_VIOLATION},
        {"null, nothing to check", 0, 0, 4, STATUS_SUCCESS},
        {"kernel half", 0xFFFF800000001000ULL, 4, 4, STATUS_ACCESS_VIOLATION},
        {"runs past the user range", kernel::kHighestUserAddress - 8, 16, 4, STATUS_ACCESS_VIOLATION},
        {"misaligned", user + 2, 8, 4, STATUS_DATATYPE_MISALIGNMENT},
        {"misaligned beats null", 2, 8, 4, STATUS_DATATYPE_MISALIGNMENT},
    };
    for (const auto& p : probes)
    {
        auto* addr = reinterpret_cast<void*>(p.address);
        EXPECT_EQ(kernel::guarded([&] { ProbeForWrite(addr, p.length, p.alignment); }), p.expected) << p.what;
        EXPECT_EQ(kernel::guarded([&] { ProbeForRead(addr, p.length, p.alignment); }), p.expected) << p.what;
    }
}

TEST_F(Guarded, ValidatorDecidesWhatTheProcessCanReach)
{
    alignas(8) static UCHAR mapped[32], elsewhere[32];
    kernel::set_user_buffer_validator(
        [&](const volatile void* a, size_t n, bool write)
        {
            auto p = reinterpret_cast<uintptr_t>(a);
            auto base = reinterpret_cast<uintptr_t>(mapped);
            return p >= base && p + n <= base + sizeof mapped && (write || n > 0);
        });
    EXPECT_EQ(kernel::guarded([&] { ProbeForWrite(mapped, 32, 1); }), STATUS_SUCCESS);
    EXPECT_EQ(kernel::guarded([&] { ProbeForWrite(mapped + 8, 32, 1); }), STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(kernel::guarded([&] { ProbeForRead(elsewhere, 4, 1); }), STATUS_ACCESS_VIOLATION);
    kernel::set_user_buffer_validator(nullptr);
    EXPECT_EQ(kernel::guarded([&] { ProbeForRead(elsewhere, 4, 1); }), STATUS_SUCCESS);
}

struct GuardedDeathTest : Guarded
{
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuardedDeathTest, RaiseOutsideARegionOrIntoAnInterruptedOne)
{
    EXPECT_DEATH(ExRaiseStatus(STATUS_ACCESS_VIOLATION),
                 "kernel rule broken: status 0xC0000005 raised outside any guarded region");
    // A deferred routine run from inside a region does not raise into it.
    KDPC dpc;
    KeInitializeDpc(
        &dpc, [](PKDPC, PVOID, PVOID, PVOID) { ExRaiseStatus(STATUS_UNSUCCESSFUL); }, nullptr);
    KeInsertQueueDpc(&dpc, nullptr, nullptr);
    EXPECT_DEATH(kernel::guarded([&] { k.run_dpcs(); }),
                 "status 0xC0000001 raised outside any guarded region");
    KeRemoveQueueDpc(&dpc);
    EXPECT_DEATH(
        {
            KeRaiseIrqlToDpcLevel();
            kernel::guarded([] { ProbeForRead(nullptr, 0, 1); });
        },
        "ProbeForRead at IRQL 2, above APC_LEVEL");
}

} // namespace
