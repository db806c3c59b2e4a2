// Memory descriptor lists and user mappings of nonpaged pool.
//
// A user mapping (MmMapLockedPages[SpecifyCache] with UserMode) is a second
// mapping of the block's own pages at another address: the block is moved,
// in place and keeping its content, onto a shared-memory file of its own, and
// the file is mapped again. Writes through either address are seen through
// the other. The mapping belongs to the current process (process.h).
//
// Rules checked (each ends in kernel::rule_violation):
//  - MmBuildMdlForNonPagedPool on memory that is not within one live
//    nonpaged pool block (stack, heap, paged pool, a freed block);
//  - a user mapping of an MDL that was not built, or above APC_LEVEL;
//  - MmUnmapLockedPages from a process other than the mapping's owner, of an
//    address that is not a mapping of the MDL, or of a mapping unmapped before;
//  - IoFreeMdl of an unknown MDL or of one that is still mapped; freeing the
//    pool block while it is mapped (pool.h);
//  - user mappings still alive at kernel shutdown (a leak, see
//    kernel::set_abort_on_leak).
// MDLs themselves come from nonpaged pool (tag 'Mdl '), so pool failure
// injection makes IoAllocateMdl fail and an MDL never freed shows as a pool
// leak.
#pragma once

#include "kernel/context.h"
#include "kernel/process.h"
#include "kernel/types.h"

#include <optional>
#include <vector>

#ifndef KV_PROCESSOR_MODE_DEFINED
#define KV_PROCESSOR_MODE_DEFINED
typedef CHAR KPROCESSOR_MODE;
typedef enum _MODE
{
    KernelMode,
    UserMode,
    MaximumMode
} MODE;
#endif

#ifndef KV_MEMORY_CACHING_TYPE_DEFINED
#define KV_MEMORY_CACHING_TYPE_DEFINED
typedef enum _MEMORY_CACHING_TYPE
{
    MmNonCached = 0,
    MmCached = 1,
    MmWriteCombined = 2,
} MEMORY_CACHING_TYPE;
#endif

typedef enum _MM_PAGE_PRIORITY
{
    LowPagePriority = 0,
    NormalPagePriority = 16,
    HighPagePriority = 32,
} MM_PAGE_PRIORITY;

#define MDL_MAPPED_TO_SYSTEM_VA 0x0001
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004

typedef struct _MDL
{
    struct _MDL* Next;
    SHORT Size;
    SHORT MdlFlags;
    ULONG Reserved;
    PVOID Process;
    PVOID MappedSystemVa; // set by MmBuildMdlForNonPagedPool
    PVOID StartVa;        // page-aligned start
    ULONG ByteCount;
    ULONG ByteOffset; // of the buffer within its first page
} MDL, *PMDL;

struct _IRP;

// Describes [VirtualAddress, VirtualAddress + Length). Secondary buffers and
// the IRP link are not supported (SecondaryBuffer must be FALSE, Irp NULL).
// NULL when the pool has no room (or a failure is injected) or Length is 0.
PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota,
                   struct _IRP* Irp);
VOID IoFreeMdl(PMDL Mdl);
VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList);

// KernelMode: the system address. UserMode: a new mapping into the current
// process (the address plus the buffer's offset in its page); NULL when the
// mapping cannot be made. RequestedAddress must be NULL; CacheType, BugCheck-
// OnFailure and Priority are accepted and ignored.
PVOID MmMapLockedPagesSpecifyCache(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode,
                                   MEMORY_CACHING_TYPE CacheType, PVOID RequestedAddress,
                                   ULONG BugCheckOnFailure, ULONG Priority);
PVOID MmMapLockedPages(PMDL MemoryDescriptorList, KPROCESSOR_MODE AccessMode);
// Unmaps a user mapping made by the functions above (a system address is left
// alone).
VOID MmUnmapLockedPages(PVOID BaseAddress, PMDL MemoryDescriptorList);

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority);
inline ULONG MmGetMdlByteCount(PMDL Mdl)
{
    return Mdl->ByteCount;
}
inline PVOID MmGetMdlVirtualAddress(PMDL Mdl)
{
    return static_cast<char*>(Mdl->StartVa) + Mdl->ByteOffset;
}
inline ULONG MmGetMdlByteOffset(PMDL Mdl)
{
    return Mdl->ByteOffset;
}

namespace kernel
{

// A live user mapping, as the machine host needs it to map the same pages
// into a client process: map `length` bytes of `fd` from `offset`, then the
// buffer starts `byte_offset` bytes in. The descriptor stays owned by the
// kernel (valid until the pool block is freed); duplicate it to keep it.
struct UserMappingInfo
{
    void* user_address; // as returned to the driver
    const void* kernel_address;
    size_t byte_count; // of the described buffer
    int fd;
    uint64_t offset;     // page-aligned
    size_t length;       // whole pages
    size_t byte_offset;  // user_address - start of the mapped pages
    uint64_t process_id; // owner
};

// The mapping that holds user_address (any address inside it).
std::optional<UserMappingInfo> find_user_mapping(const void* user_address, Kernel& k = Kernel::current());
std::vector<UserMappingInfo> user_mappings(Kernel& k = Kernel::current());

// Failure injection: the Nth user mapping from now (1 = the next) fails with
// NULL; 0 clears it.
void fail_nth_user_mapping(uint64_t n, Kernel& k = Kernel::current());

} // namespace kernel
