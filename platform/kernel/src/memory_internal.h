// Private links between the pool, MDL, handle and register-mapping parts of
// the kernel layer.
#pragma once

#include "kernel/context.h"
#include "kernel/pool.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kernel::detail
{

// ---- Leak reports ---------------------------------------------------------

// Prints each line on stderr and keeps it for leak_report; then, unless the
// kernel collects leaks, ends in rule_violation("<summary>: <first lines>").
void report_leaks(Kernel& k, const char* summary, const std::vector<std::string>& lines);

// ---- Address ranges of the process --------------------------------------

// What an address range of the process is used for, for user_range_accessible.
enum class RangeKind
{
    Pool,      // a kernel pool region
    Registers, // the reserved register region
    User,      // a user mapping of a pool block, owned by process `owner`
};
void add_range(const void* begin, size_t length, RangeKind kind, uint64_t owner = 0);
void remove_range(const void* begin);

// ---- Pool blocks seen by the MDL part -------------------------------------

struct PoolBlockRef
{
    uintptr_t address = 0; // start of the block
    size_t size = 0;
    size_t run_bytes = 0; // whole pages of the block and its guard area
    POOL_TYPE type = NonPagedPool;
    ULONG tag = 0;
};

// The live block that holds all of [addr, addr + length), if any.
bool pool_find_block(Kernel& k, uintptr_t addr, size_t length, PoolBlockRef* out);
// Backs the block's pages by a shared-memory file of their own (once) and
// returns its descriptor; the block keeps its address and content.
// -1 when the system refuses.
int pool_share_block(Kernel& k, uintptr_t block);
// Counts user mappings of the block; a block with mappings cannot be freed.
void pool_count_mapping(Kernel& k, uintptr_t block, int delta);

} // namespace kernel::detail
