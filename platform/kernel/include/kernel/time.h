// Stalls, delays and the kernel's time queries, over the machine's virtual clock.
//
// KeStallExecutionProcessor and KeDelayExecutionThread advance the current
// kernel's clock, running the callbacks that fall due on the calling thread.
// In live mode they also sleep for real for the same time.
//
// System time is a settable base (100 ns units since 1601-01-01; by default
// 2024-01-01 00:00 UTC) plus the clock. The tick lasts KeQueryTimeIncrement()
// = 156250 (15.625 ms); the tick count is the clock divided by it. The
// performance counter runs at 10 MHz.
#pragma once

#include "kernel/sync.h"
#include "kernel/types.h"

namespace kernel
{

class Kernel;

constexpr LONGLONG kDefaultSystemTimeBase = 133485408000000000LL; // 2024-01-01 00:00 UTC
constexpr ULONG kTimeIncrement = 156250;                          // 15.625 ms in 100 ns units
constexpr LONGLONG kPerformanceFrequency = 10000000;              // 10 MHz

// Live mode: stalls and delays really sleep, event waits block on the wall clock.
void set_live_mode(bool on);
void set_live_mode(Kernel& k, bool on);
bool live_mode();
bool live_mode(Kernel& k);

// System time at clock zero, in 100 ns units since 1601.
void set_system_time_base(LONGLONG base);
LONGLONG system_time_base(Kernel& k);
// The wall clock as a system time (for the live host's base).
LONGLONG wall_clock_system_time();

// The clock time (us) that a kernel time-out (negative relative or positive
// absolute, 100 ns units) ends at.
uint64_t deadline_us(Kernel& k, LONGLONG timeout);

} // namespace kernel

VOID KeStallExecutionProcessor(ULONG MicroSeconds);
// Interval: negative relative, positive absolute, in 100 ns units.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable, PLARGE_INTEGER Interval);
VOID KeQuerySystemTime(PLARGE_INTEGER CurrentTime);
VOID KeQueryTickCount(PLARGE_INTEGER TickCount);
ULONG KeQueryTimeIncrement();
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency);
