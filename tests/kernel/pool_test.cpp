#include "kernel/irql.h"
#include "kernel/pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{

const ULONG kWdm = KV_POOL_TAG("Wdm ");
const ULONG kMapM = KV_POOL_TAG("MapM");

// The values compilers give driver code's 'Wdm ' and 'MapM' (first character
// in the most significant byte).
static_assert(KV_POOL_TAG("Wdm ") == 0x57646D20);
static_assert(KV_POOL_TAG("MapM") == 0x4D61704D);

struct Pool : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

TEST_F(Pool, TagsPrintAsWrittenInCode)
{
    EXPECT_EQ(kernel::pool_tag_text(kWdm), "Wdm ");
    EXPECT_EQ(kernel::pool_tag_text(kMapM), "MapM");
    EXPECT_EQ(kernel::pool_tag_text(0x41000142), "A..B");
}

TEST_F(Pool, BlocksAreSeparateAlignedAndListedWithTagAndSize)
{
    auto* a = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 100, kWdm));
    auto* b = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPoolNx, 5000, kMapM));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4096, 0u);
    std::memset(a, 1, 100);
    std::memset(b, 2, 5000);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(b[0], 2);

    auto live = kernel::pool_live_blocks();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].address, a);
    EXPECT_EQ(live[0].tag, kWdm);
    EXPECT_EQ(live[0].size, 100u);
    EXPECT_EQ(live[1].size, 5000u);
    EXPECT_LT(live[0].sequence, live[1].sequence);

    ExFreePoolWithTag(a, kWdm);
    ExFreePool(b);
    EXPECT_TRUE(kernel::pool_live_blocks().empty());
    auto c = kernel::pool_counters();
    EXPECT_EQ(c.allocations, 2u);
    EXPECT_EQ(c.frees, 2u);
    EXPECT_EQ(c.failures, 0u);
}

TEST_F(Pool, FailsTheNthAllocationFromNowOnce)
{
    void* first = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    kernel::pool_fail_nth(3);
    void* p1 = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    void* p2 = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    void* p3 = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    void* p4 = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    EXPECT_NE(p1, nullptr);
    EXPECT_NE(p2, nullptr);
    EXPECT_EQ(p3, nullptr);
    EXPECT_NE(p4, nullptr);
    auto c = kernel::pool_counters();
    EXPECT_EQ(c.allocations, 4u);
    EXPECT_EQ(c.failures, 1u);
    for (void* p : {first, p1, p2, p4})
        ExFreePool(p);
}

TEST_F(Pool, FailsEveryAllocationWithATagUntilCleared)
{
    kernel::pool_fail_tag(kMapM);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 64, kMapM), nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 64, kMapM), nullptr);
    void* other = ExAllocatePoolWithTag(NonPagedPool, 64, kWdm);
    EXPECT_NE(other, nullptr);
    kernel::pool_clear_failures();
    void* again = ExAllocatePoolWithTag(NonPagedPool, 64, kMapM);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(kernel::pool_counters().failures, 2u);

    kernel::pool_fail_all();
    EXPECT_EQ(ExAllocatePool(NonPagedPool, 1), nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 1, kWdm), nullptr);
    kernel::pool_clear_failures();
    ExFreePool(other);
    ExFreePool(again);
}

TEST_F(Pool, LeakReportCanBeReadInsteadOfAborting)
{
    kernel::set_abort_on_leak(false);
    void* kept = ExAllocatePoolWithTag(NonPagedPool, 100, kWdm);
    void* freed = ExAllocatePoolWithTag(NonPagedPool, 7, kMapM);
    void* untagged = ExAllocatePool(NonPagedPool, 3);
    ExFreePool(freed);
    k.shutdown();
    auto report = kernel::leak_report(k);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_NE(report[0].find("pool leak: 'Wdm ' 100 bytes"), std::string::npos) << report[0];
    EXPECT_NE(report[1].find("'None' 3 bytes"), std::string::npos) << report[1];
    (void)kept;
    (void)untagged;
}

TEST_F(Pool, FreedBlocksThatStayUntouchedPassTheCheck)
{
    for (int i = 0; i < 600; ++i) // more than the quarantine holds
    {
        auto* p = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 40 + i, kWdm));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, 40 + i);
        ExFreePoolWithTag(p, kWdm);
    }
    kernel::pool_check();
    EXPECT_EQ(kernel::pool_counters().frees, 600u);
}

TEST_F(Pool, AllocationAtDispatchLevelIsAllowedForNonPagedPool)
{
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    void* p = ExAllocatePoolWithTag(NonPagedPool, 16, kWdm);
    EXPECT_NE(p, nullptr);
    ExFreePool(p);
    KeLowerIrql(old);
}

using PoolDeathTest = Pool;

TEST_F(PoolDeathTest, LeakAtShutdownAbortsNamingTagAndSize)
{
    EXPECT_DEATH(
        {
            ExAllocatePoolWithTag(NonPagedPool, 100, kWdm);
            k.shutdown();
        },
        "kernel rule broken: pool leak at shutdown: 'Wdm ' 100 bytes");
}

struct Misuse
{
    const char* name;
    std::function<void()> act;
    const char* message;
};

TEST_F(PoolDeathTest, BrokenRulesAreCaught)
{
    const Misuse cases[] = {
        {"double free",
         []
         {
             void* p = ExAllocatePoolWithTag(NonPagedPool, 32, kWdm);
             ExFreePool(p);
             ExFreePool(p);
         },
         "'Wdm ' 32 bytes, allocation #[0-9]+\\) freed twice"},
        {"write after free, found by the check",
         []
         {
             auto* p = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 32, kWdm));
             ExFreePool(p);
             p[5] = 1;
             kernel::pool_check();
         },
         "used after free: byte 5 was written"},
        {"write after free, found at shutdown",
         [this]
         {
             auto* p = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 32, kMapM));
             ExFreePool(p);
             p[31] = 1;
             k.shutdown();
         },
         "'MapM' 32 bytes.*used after free"},
        {"write past the end",
         []
         {
             auto* p = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 32, kWdm));
             p[33] = 0;
             ExFreePool(p);
         },
         "over-run past its end: byte 1 behind the end"},
        {"wrong tag", [] { ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPool, 8, kWdm), kMapM); },
         "ExFreePoolWithTag with tag 'MapM' of pool block .* allocated with tag 'Wdm '"},
        {"pointer into a block",
         [] { ExFreePool(static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 8, kWdm)) + 4); },
         "4 bytes into pool block"},
        {"not pool at all",
         []
         {
             static int not_pool;
             ExFreePool(&not_pool);
         },
         "which is not a pool block"},
        {"null", [] { ExFreePool(nullptr); }, "ExFreePool of a null pointer"},
        {"nonpaged above DISPATCH_LEVEL",
         []
         {
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL + 1, &old);
             ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
         },
         "pool allocation at IRQL 3, above DISPATCH_LEVEL"},
        {"paged above APC_LEVEL",
         []
         {
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             ExAllocatePoolWithTag(PagedPool, 8, kWdm);
         },
         "PagedPool allocation at IRQL 2, above APC_LEVEL"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.act(), c.message);
    }
}

} // namespace
