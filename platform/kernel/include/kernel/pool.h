// Kernel pool: tagged allocations with the checks of a verifying kernel.
//
// Every block is a run of whole pages of its own, starting on a page boundary,
// inside a region reserved per kernel; an inaccessible page follows each run.
// Because every nonpaged block owns its pages, any of them can later be
// described with an MDL and mapped a second time into a user process (mdl.h).
//
// Rules checked (each ends in kernel::rule_violation):
//  - allocating or freeing above DISPATCH_LEVEL, PagedPool above APC_LEVEL;
//  - freeing a null pointer or an address that is not the start of a live block;
//  - freeing a block twice ("freed twice": freed blocks stay in a quarantine);
//  - ExFreePoolWithTag with a tag other than the allocation's;
//  - writing past the end of a block (a guard area behind each block is
//    checked at free: "over-run");
//  - writing into a freed block (freed blocks are filled with a pattern that is
//    checked when the block leaves the quarantine, at kernel::pool_check and at
//    shutdown: "used after free");
//  - freeing a block that is still mapped into a user process;
//  - blocks still allocated at kernel shutdown ("pool leak"), unless the kernel
//    is set to collect leak reports instead (set_abort_on_leak).
// A fresh block is filled with a non-zero pattern (pool memory is never
// zeroed by the kernel; code that needs zeros must clear it).
//
// Tags: driver code writes pool tags as four-character constants such as
// 'Wdm '. Compilers give such a constant the value with the first character in
// the most significant byte ('W' << 24 | 'd' << 16 | 'm' << 8 | ' '), the same
// value on GCC, Clang and the Windows compiler. Stored as a little-endian ULONG
// it reads " mdW" in a memory dump, which is why Windows drivers often write
// their tags reversed. This kernel keeps the value as the compilers give it and
// prints tags most significant byte first, i.e. as written in the code: 'Wdm '
// is reported as 'Wdm '. Since multi-character constants draw a warning, code
// writes KV_POOL_TAG("Wdm "), which has exactly the value of 'Wdm '.
#pragma once

#include "kernel/context.h"
#include "kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

typedef enum _POOL_TYPE
{
    NonPagedPool = 0,
    PagedPool = 1,
    NonPagedPoolNx = 512,
} POOL_TYPE;

namespace kernel
{
// The value of the multi-character constant with the same four characters.
template <size_t N> constexpr ULONG make_pool_tag(const char (&s)[N])
{
    static_assert(N == 5, "a pool tag has exactly four characters");
    return (ULONG(UCHAR(s[0])) << 24) | (ULONG(UCHAR(s[1])) << 16) | (ULONG(UCHAR(s[2])) << 8) |
           ULONG(UCHAR(s[3]));
}
} // namespace kernel

#define KV_POOL_TAG(four_chars) (::kernel::make_pool_tag(four_chars))

// NULL when the pool is exhausted or a failure is injected.
PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag);
// Tagged 'None'.
PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes);
VOID ExFreePool(PVOID P);
VOID ExFreePoolWithTag(PVOID P, ULONG Tag);

namespace kernel
{

// The tag's four characters as written in code ("Wdm "); bytes outside
// printable ASCII are shown as '.'.
std::string pool_tag_text(ULONG tag);

struct PoolBlockInfo
{
    const void* address;
    size_t size;
    ULONG tag;
    POOL_TYPE type;
    uint64_t sequence; // 1 for the kernel's first allocation, then counting up
};

struct PoolCounters
{
    uint64_t allocations = 0; // successful allocations
    uint64_t frees = 0;
    uint64_t failures = 0; // allocations that returned NULL (injected or not)
};

// Live blocks in allocation order.
std::vector<PoolBlockInfo> pool_live_blocks(Kernel& k = Kernel::current());
PoolCounters pool_counters(Kernel& k = Kernel::current());

// Failure injection; each setting lasts until pool_clear_failures.
// n = 1 fails the next allocation, n = 2 the one after, ...; one failure only.
void pool_fail_nth(uint64_t n, Kernel& k = Kernel::current());
// Every allocation with this tag fails.
void pool_fail_tag(ULONG tag, Kernel& k = Kernel::current());
// Every allocation fails.
void pool_fail_all(Kernel& k = Kernel::current());
void pool_clear_failures(Kernel& k = Kernel::current());

// Checks every quarantined block for writes after its free now.
void pool_check(Kernel& k = Kernel::current());

// Leaks found at shutdown (pool blocks, handles, register mappings, user
// mappings) are reported on stderr and end in a rule violation by default.
// With abort_on_leak false they are only collected, and leak_report returns
// them, one text per leaked object (e.g. "pool leak: 'Wdm ' 100 bytes at
// 0x7f..., allocation #3").
void set_abort_on_leak(bool abort_on_leak, Kernel& k = Kernel::current());
std::vector<std::string> leak_report(Kernel& k = Kernel::current());

} // namespace kernel
