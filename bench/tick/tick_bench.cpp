// One idle tick per bridge family: the board raises its request, the
// interrupt routine claims and acknowledges it, the deferred routine (not on
// the 9030) runs a stand-in core that does what an idle core must (the 9054
// one re-arms the tick register). Wall time is what the benchmark measures;
// the counters add the machine time the tick frame itself spent (stalls) and
// the register accesses it made.
#include "core/Dma.h"
#include "frame/Driver.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "kernel/kernel.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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
    auto* pdx =
        static_cast<PDEVICE_EXTENSION>(host.devices().at(0).pdo->AttachedDevice->DeviceExtension);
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

} // namespace

BENCHMARK_CAPTURE(Tick, b9030, 15, nullptr);
BENCHMARK_CAPTURE(Tick, b9050, 293, nullptr);
BENCHMARK_CAPTURE(Tick, b9052, 294, "bridge=9052");
BENCHMARK_CAPTURE(Tick, b9050dma, 401, nullptr);
BENCHMARK_CAPTURE(Tick, b9054, 290, nullptr);
