#include "kernel/time.h"

#include "kernel/bus.h"
#include "kernel/context.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kernel
{

namespace
{

struct TimeState
{
    std::atomic<bool> live{false};
    std::atomic<LONGLONG> base{kDefaultSystemTimeBase};
};

TimeState& time_state(Kernel& k)
{
    return k.state<TimeState>();
}

constexpr LONGLONG kUnixEpochAsSystemTime = 116444736000000000LL;

void sleep_us(uint64_t us)
{
    StepLockWait wait;
    before_block();
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

} // namespace

void set_live_mode(bool on)
{
    set_live_mode(Kernel::current(), on);
}
void set_live_mode(Kernel& k, bool on)
{
    time_state(k).live.store(on);
}
bool live_mode()
{
    return live_mode(Kernel::current());
}
bool live_mode(Kernel& k)
{
    return time_state(k).live.load();
}

void set_system_time_base(LONGLONG base)
{
    time_state(Kernel::current()).base.store(base);
}
LONGLONG system_time_base(Kernel& k)
{
    return time_state(k).base.load();
}

LONGLONG wall_clock_system_time()
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsSystemTime +
           std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
}

uint64_t deadline_us(Kernel& k, LONGLONG timeout)
{
    uint64_t now = k.clock().now_us();
    if (timeout < 0)
    {
        // Round up: a wait never ends before its time.
        uint64_t units = uint64_t(-(timeout + 1)) + 1;
        uint64_t us = units / 10 + (units % 10 ? 1 : 0);
        return us > UINT64_MAX - now ? UINT64_MAX : now + us;
    }
    LONGLONG since_base = timeout - system_time_base(k);
    if (since_base <= 0)
        return 0;
    return uint64_t(since_base) / 10 + (uint64_t(since_base) % 10 ? 1 : 0);
}

} // namespace kernel

VOID KeStallExecutionProcessor(ULONG MicroSeconds)
{
    kernel::Kernel& k = kernel::Kernel::current();
    if (kernel::live_mode(k))
        kernel::sleep_us(MicroSeconds);
    k.clock().advance(MicroSeconds);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable, PLARGE_INTEGER Interval)
{
    KIRQL irql = KeGetCurrentIrql();
    if (irql > PASSIVE_LEVEL)
        kernel::rule_violation("KeDelayExecutionThread at IRQL %u, above PASSIVE_LEVEL", unsigned(irql));
    if (!Interval)
        kernel::rule_violation("KeDelayExecutionThread without an interval");
    kernel::Kernel& k = kernel::Kernel::current();
    uint64_t now = k.clock().now_us();
    uint64_t target = kernel::deadline_us(k, Interval->QuadPart);
    if (target > now && kernel::live_mode(k))
        kernel::sleep_us(target - now);
    k.clock().advance_to(target);
    return STATUS_SUCCESS;
}

VOID KeQuerySystemTime(PLARGE_INTEGER CurrentTime)
{
    kernel::Kernel& k = kernel::Kernel::current();
    CurrentTime->QuadPart = kernel::system_time_base(k) + LONGLONG(k.clock().now_us() * 10);
}

VOID KeQueryTickCount(PLARGE_INTEGER TickCount)
{
    TickCount->QuadPart = LONGLONG(kernel::Kernel::current().clock().now_us() * 10 / kernel::kTimeIncrement);
}

ULONG KeQueryTimeIncrement()
{
    return kernel::kTimeIncrement;
}

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency)
{
    if (PerformanceFrequency)
        PerformanceFrequency->QuadPart = kernel::kPerformanceFrequency;
    LARGE_INTEGER counter;
    counter.QuadPart = LONGLONG(kernel::Kernel::current().clock().now_us() * 10);
    return counter;
}
