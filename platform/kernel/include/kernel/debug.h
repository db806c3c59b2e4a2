// Debug print into the machine's debug log.
//
// Each DbgPrint text goes verbatim, as one entry, into the current kernel's
// debug log, which tests read. Directives: %d %i %u %x %X %o %c %s %p %%, the
// UTF-16 forms %ws %S %wc %C and %wZ (PUNICODE_STRING); flags - + space # 0;
// width and precision (also *); size prefixes h hh l (32 bits, as LONG) ll I64
// (64 bits) I z. %p prints 16 upper-case hex digits; UTF-16 text is written
// as UTF-8; a null string prints "(null)".
//
// The log keeps every entry unless bounded (set_debug_log_limit): then only
// the newest entries within the bound stay. Entries are numbered from 0 in the
// order they are logged, across clearing and dropping, so that a reader can
// take only what is new.
//
// Echo to stderr is off unless the environment has KV_DEBUG_ECHO=1 when the
// kernel's log is first used, or set_debug_echo(true) is called.
#pragma once

#include "kernel/types.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

ULONG DbgPrint(PCSTR Format, ...);
ULONG DbgPrintEx(ULONG ComponentId, ULONG Level, PCSTR Format, ...);
ULONG vDbgPrintEx(ULONG ComponentId, ULONG Level, PCSTR Format, va_list arglist);

namespace kernel
{
class Kernel;

// Formats and records one text in the current kernel's log (as DbgPrint).
void debug_vprint(const char* fmt, va_list ap);

std::vector<std::string> debug_log();
std::vector<std::string> debug_log(Kernel& k);
// Every entry joined, in order.
std::string debug_log_text();
void clear_debug_log();

// Bounds the kernel's log to its newest `bytes` of text (0: no bound, the
// default); older entries are dropped at once and from then on.
void set_debug_log_limit(Kernel& k, size_t bytes);

// The entries still kept from number `from` on. `first` is the number of
// entries[0] (or, when none, of the next entry to come): above `from` when
// entries in between were dropped or cleared.
struct DebugLogTail
{
    uint64_t first = 0;
    std::vector<std::string> entries;
};
DebugLogTail debug_log_from(Kernel& k, uint64_t from);

void set_debug_echo(bool on);
} // namespace kernel
