// One idle tick per bridge family: the board raises its request, the
// interrupt routine claims and acknowledges it, the deferred routine (not on
// the 9030) runs a stand-in core that does what an idle core must (the 9054
// one re-arms the tick register). Wall time is what the benchmark measures;
// the counters add the machine time the tick frame itself spent (stalls) and
// the register accesses it made.
//
// The default machine (its description's four boards, each ticking with the
// same stand-in cores) run in machine time on this thread: how many times
// faster than real time it runs, beside a bare loop making the same number of
// accesses to plain memory in the same run, and the ratio of the two wall
// times. On a machine with more runnable threads than processors the wall
// time also holds the time this thread waited for a processor, so the same
// figures are given by the thread's processor time too (x_real_time_on_core:
// virtual time over the time the thread ran).
#include "core/Dma.h"
#include "frame/Driver.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "kernel/kernel.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

UCHAR IdleHwIsr(PDEVICE_EXTENSION pdx)
{
    if (pdx->Device.DeviceId >= 400 && pdx->Device.DeviceId <= 402)
    {
        PlxRegisterWrite(pdx, 0x04, 1);
        WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + 0x40, 0xFF);
    }
    return 1;
}

UCHAR IdleHwIsr9054(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, 0x04, 1);
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + 0x28, 0x0F);
    return 1;
}

void Tick(benchmark::State& state, uint16_t code, const char* bridge)
{
    static const ISR_SERVICE_CORE core = {IdleHwIsr, IdleHwIsr9054};
    IsrServiceCoreInstall(&core);
    sim::Machine machine;
    sim::SlotDescription slot;
    slot.slot = 1;
    slot.board = code;
    if (bridge)
        slot.options.push_back(bridge);
    auto board = sim::boards::plug_board(machine, slot);
    sim::DriverHost host(machine);
    host.load("kvd2k", DriverEntry);
    auto* pdx = static_cast<PDEVICE_EXTENSION>(host.devices().at(0).pdo->AttachedDevice->DeviceExtension);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedIntEnable(pdx);
        if (pdx->ChipType == 0x9054)
            board->window->write(0x28, 1, 0x0F);
        if (code >= 400 && code <= 402)
            board->window->write(0x40, 1, 1);
        pdx->bService = 1;
    }
    const uint64_t t0 = machine.clock().now_us();
    uint64_t accesses0 = 0;
    for (unsigned bar : {0u, 2u})
    {
        auto c = board->function->bar_accesses(bar);
        accesses0 += c.reads + c.writes;
    }
    for (auto _ : state)
        machine.run_ticks(1);
    const double ticks = double(state.iterations());
    uint64_t accesses = 0;
    for (unsigned bar : {0u, 2u})
    {
        auto c = board->function->bar_accesses(bar);
        accesses += c.reads + c.writes;
    }
    state.counters["machine_us_per_tick"] = double(machine.clock().now_us() - t0) / ticks;
    state.counters["frame_machine_us"] =
        double(machine.clock().now_us() - t0) / ticks - double(sim::Machine::kTickUs);
    state.counters["register_accesses"] = double(accesses - accesses0) / ticks;
    if (pdx->dwIntCount != ULONG(state.iterations()))
        state.SkipWithError("a tick was lost");
    host.unload();
    IsrServiceCoreInstall(nullptr);
}

// Register accesses that reached the boards' BARs so far.
uint64_t BoardAccesses(const std::vector<std::unique_ptr<sim::boards::Board>>& boards)
{
    uint64_t n = 0;
    for (const auto& b : boards)
        for (unsigned bar : {0u, 2u})
        {
            auto c = b->function->bar_accesses(bar);
            n += c.reads + c.writes;
        }
    return n;
}

// Seconds this thread has run.
double ThreadSeconds()
{
    timespec t;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Seconds
{
    double wall;
    double thread;
};

// n accesses to plain memory, alternating a 32-bit read and a byte write as a
// register sequence does, over a block the size of a board's registers.
Seconds BareAccessesSeconds(uint64_t n)
{
    static volatile uint32_t regs[64];
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadSeconds();
    uint32_t sum = 0;
    for (uint64_t i = 0; i < n; i += 2)
    {
        sum += regs[i & 63];
        reinterpret_cast<volatile uint8_t*>(regs)[(i + 17) & 255] = uint8_t(sum);
    }
    benchmark::DoNotOptimize(sum);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            ThreadSeconds() - c0};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void DefaultMachine(benchmark::State& state)
{
    constexpr unsigned kTicksPerRound = 25000; // 200 s of machine time
    constexpr int kRounds = 5;
    static const ISR_SERVICE_CORE core = {IdleHwIsr, IdleHwIsr9054};
    IsrServiceCoreInstall(&core);
    sim::Machine machine(sim::load_description(KV_DEFAULT_MACHINE));
    auto boards = sim::boards::plug_described_boards(machine);
    sim::DriverHost host(machine);
    host.load("kvd2k", DriverEntry);
    std::vector<PDEVICE_EXTENSION> devices;
    for (const auto& d : host.devices())
        if (d.pdo && d.pdo->AttachedDevice)
            devices.push_back(static_cast<PDEVICE_EXTENSION>(d.pdo->AttachedDevice->DeviceExtension));
    if (devices.size() != boards.size() || boards.size() != 4)
        state.SkipWithError("the default machine's four boards did not all start");
    {
        kernel::Kernel::Scope scope(machine.kernel());
        for (size_t i = 0; i < devices.size(); ++i)
        {
            IsrSynchronizedIntEnable(devices[i]);
            if (devices[i]->ChipType == 0x9054)
                boards[i]->window->write(0x28, 1, 0x0F);
            devices[i]->bService = 1;
        }
    }
    std::vector<double> speed, bare_speed, ratio, core_speed, bare_core_speed, core_ratio, per_tick;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            const uint64_t a0 = BoardAccesses(boards);
            const uint64_t v0 = machine.clock().now_us();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadSeconds();
            machine.run_ticks(kTicksPerRound);
            const double core = ThreadSeconds() - c0;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double virt = double(machine.clock().now_us() - v0) * 1e-6;
            const uint64_t accesses = BoardAccesses(boards) - a0;
            const Seconds bare = BareAccessesSeconds(accesses);
            speed.push_back(virt / wall);
            bare_speed.push_back(virt / bare.wall);
            ratio.push_back(wall / bare.wall);
            core_speed.push_back(virt / core);
            bare_core_speed.push_back(virt / bare.thread);
            core_ratio.push_back(core / bare.thread);
            per_tick.push_back(double(accesses) / kTicksPerRound);
        }
    state.counters["x_real_time"] = Median(speed);
    state.counters["bare_x_real_time"] = Median(bare_speed);
    state.counters["ratio"] = Median(ratio);
    state.counters["x_real_time_on_core"] = Median(core_speed);
    state.counters["bare_x_real_time_on_core"] = Median(bare_core_speed);
    state.counters["ratio_on_core"] = Median(core_ratio);
    state.counters["accesses_per_tick"] = Median(per_tick);
    uint64_t ticks = 0;
    for (auto* pdx : devices)
        ticks += pdx->dwIntCount;
    if (ticks != uint64_t(kTicksPerRound) * kRounds * devices.size() * uint64_t(state.iterations()))
        state.SkipWithError("a tick was lost");
    host.unload();
    IsrServiceCoreInstall(nullptr);
}

} // namespace

BENCHMARK(DefaultMachine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_CAPTURE(Tick, b9030, 15, nullptr);
BENCHMARK_CAPTURE(Tick, b9050, 293, nullptr);
BENCHMARK_CAPTURE(Tick, b9052, 294, "bridge=9052");
BENCHMARK_CAPTURE(Tick, b9050dma, 401, nullptr);
BENCHMARK_CAPTURE(Tick, b9054, 290, nullptr);
