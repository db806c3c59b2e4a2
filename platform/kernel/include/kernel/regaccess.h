// Device registers and I/O ports.
//
// MmMapIoSpace hands out addresses inside a reserved region of the process
// that has no access rights at all: a raw dereference of a register address
// faults at once (SIGSEGV), in every build. READ_REGISTER_* and
// WRITE_REGISTER_* find the mapping that holds the address, turn it into the
// physical address and call the mapping kernel's bus (kernel/bus.h) with the
// access width in bytes. READ_PORT_* and WRITE_PORT_* pass the port number
// (the address as an integer) to the current kernel's bus. Registers and
// ports may be used at any IRQL and from any thread.
//
// Rules checked (rule_violation): an access outside every register mapping or
// running past its end, an access with no bus set, MmUnmapIoSpace of an
// address or size that is not a mapping, MmMapIoSpace above DISPATCH_LEVEL,
// MmUnmapIoSpace above DISPATCH_LEVEL, and mappings left at kernel shutdown
// (a leak, see kernel::set_abort_on_leak).
#pragma once

#include "kernel/context.h"
#include "kernel/types.h"

#include <cstdint>
#include <vector>

#ifndef KV_MEMORY_CACHING_TYPE_DEFINED
#define KV_MEMORY_CACHING_TYPE_DEFINED
typedef enum _MEMORY_CACHING_TYPE
{
    MmNonCached = 0,
    MmCached = 1,
    MmWriteCombined = 2,
} MEMORY_CACHING_TYPE;
#endif

// NULL when NumberOfBytes is 0 or the region is used up. The address keeps
// the physical address's offset within its page.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE CacheType);
// BaseAddress and NumberOfBytes as given to and returned by MmMapIoSpace.
VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes);

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register);
USHORT READ_REGISTER_USHORT(volatile USHORT* Register);
ULONG READ_REGISTER_ULONG(volatile ULONG* Register);
VOID WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value);
VOID WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value);
VOID WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value);

UCHAR READ_PORT_UCHAR(PUCHAR Port);
USHORT READ_PORT_USHORT(PUSHORT Port);
ULONG READ_PORT_ULONG(PULONG Port);
VOID WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value);
VOID WRITE_PORT_USHORT(PUSHORT Port, USHORT Value);
VOID WRITE_PORT_ULONG(PULONG Port, ULONG Value);

namespace kernel
{

struct RegisterMapping
{
    const void* address; // as returned by MmMapIoSpace
    uint64_t physical;
    size_t length;
};

// The kernel's live register mappings, by address.
std::vector<RegisterMapping> register_mappings(Kernel& k = Kernel::current());

// The physical address behind a register address, for messages and tests;
// false outside every mapping.
bool register_physical_address(const volatile void* address, uint64_t* physical);

} // namespace kernel
