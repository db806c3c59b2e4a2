// The simulator's loud failure: a model or the bus was used in a way that real
// hardware would turn into silent corruption (a DMA access outside any mapped
// buffer, an access width the bus does not know). It prints
// "sim: <text>" on stderr and aborts; tests catch it with death tests.
#pragma once

namespace sim
{

[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace sim
