#include "kernel/irql.h"
#include "kernel/mdl.h"
#include "kernel/pool.h"
#include "kernel/process.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <functional>

namespace
{

const ULONG kMapM = KV_POOL_TAG("MapM");

struct Mdl : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
    kernel::Process client = kernel::make_process("client");
    kernel::Process other = kernel::make_process("other");

    // A block described and built, as the driver does before mapping it.
    struct Described
    {
        UCHAR* block;
        PMDL mdl;
    };
    Described describe(size_t size)
    {
        auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, size, kMapM));
        PMDL mdl = IoAllocateMdl(block, ULONG(size), FALSE, FALSE, nullptr);
        MmBuildMdlForNonPagedPool(mdl);
        return {block, mdl};
    }
    void release(Described d)
    {
        IoFreeMdl(d.mdl);
        ExFreePoolWithTag(d.block, kMapM);
    }
};

TEST_F(Mdl, DescribesTheBufferAndGivesItsSystemAddress)
{
    auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 10000, kMapM));
    PMDL mdl = IoAllocateMdl(block + 100, 5000, FALSE, FALSE, nullptr);
    ASSERT_NE(mdl, nullptr);
    EXPECT_EQ(MmGetMdlVirtualAddress(mdl), block + 100);
    EXPECT_EQ(MmGetMdlByteCount(mdl), 5000u);
    MmBuildMdlForNonPagedPool(mdl);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), block + 100);
    EXPECT_EQ(MmMapLockedPages(mdl, KernelMode), block + 100);
    IoFreeMdl(mdl);
    ExFreePool(block);
}

TEST_F(Mdl, UserMappingAliasesTheKernelPagesAtAnotherAddress)
{
    Described d = describe(3 * 4096 + 10);
    std::memset(d.block, 0, 3 * 4096 + 10);
    d.block[7] = 0x42; // before the mapping: the content survives it
    UCHAR* user;
    {
        kernel::ProcessScope in(client);
        user = static_cast<UCHAR*>(
            MmMapLockedPagesSpecifyCache(d.mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority));
    }
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user, d.block);
    EXPECT_EQ(user[7], 0x42);

    user[3 * 4096 + 9] = 0x11; // user writes, the kernel sees
    EXPECT_EQ(d.block[3 * 4096 + 9], 0x11);
    d.block[4096] = 0x22; // the kernel writes, the user sees
    EXPECT_EQ(user[4096], 0x22);

    auto info = kernel::find_user_mapping(user + 5000);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->user_address, user);
    EXPECT_EQ(info->kernel_address, d.block);
    EXPECT_EQ(info->process_id, client.id);
    EXPECT_EQ(info->byte_count, 3u * 4096 + 10);

    // The descriptor reaches the same pages, as a client process would map them.
    void* third =
        ::mmap(nullptr, info->length, PROT_READ | PROT_WRITE, MAP_SHARED, info->fd, off_t(info->offset));
    ASSERT_NE(third, MAP_FAILED);
    static_cast<UCHAR*>(third)[info->byte_offset + 1] = 0x33;
    EXPECT_EQ(d.block[1], 0x33);
    ::munmap(third, info->length);

    {
        kernel::ProcessScope in(client);
        MmUnmapLockedPages(user, d.mdl);
    }
    EXPECT_FALSE(kernel::find_user_mapping(user).has_value());
    EXPECT_EQ(d.block[4096], 0x22); // the kernel block keeps its content
    release(d);
}

// A thread that works for another process attaches to the mapping's owner
// to unmap it, and is back in its own process after the detach.
TEST_F(Mdl, AttachedThreadUnmapsForTheOwner)
{
    Described d = describe(64);
    void* user;
    PEPROCESS owner;
    {
        kernel::ProcessScope in(client);
        user = MmMapLockedPages(d.mdl, UserMode);
        owner = PsGetCurrentProcess();
        EXPECT_EQ(PsGetCurrentProcess(), owner) << "one object per process";
    }
    ASSERT_NE(PsGetCurrentProcess(), owner);
    KAPC_STATE outer, inner;
    KeStackAttachProcess(owner, &outer);
    EXPECT_EQ(kernel::current_process().id, client.id);
    {
        PEPROCESS self = nullptr;
        {
            kernel::ProcessScope in(other);
            self = PsGetCurrentProcess();
        }
        KeStackAttachProcess(self, &inner);
        EXPECT_EQ(kernel::current_process().id, other.id);
        KeUnstackDetachProcess(&inner);
    }
    MmUnmapLockedPages(user, d.mdl);
    KeUnstackDetachProcess(&outer);
    EXPECT_EQ(kernel::current_process().id, kernel::system_process().id);
    EXPECT_TRUE(kernel::user_mappings().empty());
    release(d);
}

TEST_F(Mdl, MappingKeepsTheOffsetOfABufferInsideItsPage)
{
    auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 8192, kMapM));
    PMDL mdl = IoAllocateMdl(block + 4100, 100, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    auto* user = static_cast<UCHAR*>(MmMapLockedPages(mdl, UserMode));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % 4096, 4u);
    user[0] = 9;
    EXPECT_EQ(block[4100], 9);
    MmUnmapLockedPages(user, mdl);
    IoFreeMdl(mdl);
    ExFreePool(block);
}

TEST_F(Mdl, UserRangesAreJudgedByProcessAndRegion)
{
    Described d = describe(4096);
    UCHAR* user;
    {
        kernel::ProcessScope in(client);
        user = static_cast<UCHAR*>(MmMapLockedPages(d.mdl, UserMode));
        EXPECT_TRUE(kernel::user_range_accessible(user, 4096, true));
        EXPECT_FALSE(kernel::user_range_accessible(user, 4096 * 2, true)); // runs past the mapping
        EXPECT_FALSE(kernel::user_range_accessible(d.block, 4, true));     // kernel pool
    }
    {
        kernel::ProcessScope in(other);
        EXPECT_FALSE(kernel::user_range_accessible(user, 4, false));
    }
    int ordinary = 0;
    EXPECT_TRUE(kernel::user_range_accessible(&ordinary, sizeof ordinary, true));
    EXPECT_FALSE(kernel::user_range_accessible(reinterpret_cast<void*>(16), 4, false));
    EXPECT_TRUE(kernel::user_range_accessible(nullptr, 0, true));
    {
        kernel::ProcessScope in(client);
        MmUnmapLockedPages(user, d.mdl);
    }
    release(d);
}

TEST_F(Mdl, AllocationAndMappingFailuresCanBeInjected)
{
    kernel::pool_fail_tag(KV_POOL_TAG("Mdl "));
    void* block = ExAllocatePoolWithTag(NonPagedPool, 64, kMapM);
    EXPECT_EQ(IoAllocateMdl(block, 64, FALSE, FALSE, nullptr), nullptr);
    kernel::pool_clear_failures();
    ExFreePool(block);

    Described d = describe(64);
    kernel::fail_nth_user_mapping(1);
    EXPECT_EQ(MmMapLockedPages(d.mdl, UserMode), nullptr);
    void* user = MmMapLockedPages(d.mdl, UserMode);
    EXPECT_NE(user, nullptr);
    MmUnmapLockedPages(user, d.mdl);
    release(d);
}

TEST_F(Mdl, MappingLeftAtShutdownIsReported)
{
    kernel::set_abort_on_leak(false);
    Described d = describe(64);
    {
        kernel::ProcessScope in(client);
        ASSERT_NE(MmMapLockedPages(d.mdl, UserMode), nullptr);
    }
    k.shutdown();
    auto report = kernel::leak_report(k);
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("user mapping leak: 64 bytes"), std::string::npos) << report[0];
    EXPECT_NE(report[0].find("'client'"), std::string::npos) << report[0];
}

using MdlDeathTest = Mdl;

struct Misuse
{
    const char* name;
    std::function<void()> act;
    const char* message;
};

TEST_F(MdlDeathTest, BrokenRulesAreCaught)
{
    const Misuse cases[] = {
        {"unmap from another process",
         [this]
         {
             Described d = describe(64);
             void* user;
             {
                 kernel::ProcessScope in(client);
                 user = MmMapLockedPages(d.mdl, UserMode);
             }
             kernel::ProcessScope in(other);
             MmUnmapLockedPages(user, d.mdl);
         },
         "in process 'other' \\(id [0-9]+\\); the mapping belongs to process 'client'"},
        {"unmap twice",
         [this]
         {
             Described d = describe(64);
             void* user = MmMapLockedPages(d.mdl, UserMode);
             MmUnmapLockedPages(user, d.mdl);
             MmUnmapLockedPages(user, d.mdl);
         },
         "unmapped twice"},
        {"free the block while mapped",
         [this]
         {
             Described d = describe(64);
             MmMapLockedPages(d.mdl, UserMode);
             ExFreePool(d.block);
         },
         "freed while still mapped into a user process"},
        {"free the MDL while mapped",
         [this]
         {
             Described d = describe(64);
             MmMapLockedPages(d.mdl, UserMode);
             IoFreeMdl(d.mdl);
         },
         "IoFreeMdl of MDL .* while it is still mapped"},
        {"mapping alive at shutdown",
         [this]
         {
             Described d = describe(64);
             MmMapLockedPages(d.mdl, UserMode);
             k.shutdown();
         },
         "user mapping leak at shutdown: 64 bytes"},
        {"memory that is not pool",
         []
         {
             static UCHAR not_pool[64];
             MmBuildMdlForNonPagedPool(IoAllocateMdl(not_pool, 64, FALSE, FALSE, nullptr));
         },
         "does not lie within one live nonpaged pool block"},
        {"range beyond the block",
         []
         {
             void* block = ExAllocatePoolWithTag(NonPagedPool, 64, kMapM);
             MmBuildMdlForNonPagedPool(IoAllocateMdl(block, 65, FALSE, FALSE, nullptr));
         },
         "does not lie within one live nonpaged pool block"},
        {"paged pool",
         []
         {
             void* block = ExAllocatePoolWithTag(PagedPool, 64, kMapM);
             MmBuildMdlForNonPagedPool(IoAllocateMdl(block, 64, FALSE, FALSE, nullptr));
         },
         "lies in PagedPool"},
        {"mapping an MDL that was never built",
         []
         {
             void* block = ExAllocatePoolWithTag(NonPagedPool, 64, kMapM);
             MmMapLockedPages(IoAllocateMdl(block, 64, FALSE, FALSE, nullptr), UserMode);
         },
         "never built"},
        {"user mapping at DISPATCH_LEVEL",
         [this]
         {
             Described d = describe(64);
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             MmMapLockedPages(d.mdl, UserMode);
         },
         "above APC_LEVEL"},
        {"IoFreeMdl of something else",
         []
         {
             MDL fake{};
             IoFreeMdl(&fake);
         },
         "not an MDL made by IoAllocateMdl"},
        {"attach at DISPATCH_LEVEL",
         [this]
         {
             PEPROCESS owner;
             {
                 kernel::ProcessScope in(client);
                 owner = PsGetCurrentProcess();
             }
             KAPC_STATE apc;
             KIRQL old;
             KeRaiseIrql(DISPATCH_LEVEL, &old);
             KeStackAttachProcess(owner, &apc);
         },
         "KeStackAttachProcess called at IRQL 2"},
        {"detach without an attach",
         []
         {
             KAPC_STATE apc{};
             KeUnstackDetachProcess(&apc);
         },
         "KeUnstackDetachProcess without the matching KeStackAttachProcess"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.act(), c.message);
    }
}

} // namespace
