// The tick of a whole board: a board of each 9030, 9050 and 9052 family
// opened with HwInitBoard, every channel configured and idle, ticking
// through the driver's complete service core. The figure is the processor
// time of the thread that runs the tick (the driver's interrupt and deferred
// routines with the service core, and the register models they reach) per
// tick, as a share of the 8 ms the tick has; the reference, measured in the
// same run on the same open board, is the tick frame alone (interrupt,
// acknowledge, deferred routine) with an idle stand-in core; their ratio is
// what the service core costs over the frame. Register accesses per channel
// per tick are counted at the board's BARs.
#include "core/Board.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "frame/Driver.h"
#include "fwimage/fwimage.h"
#include "kernel/kernel.h"
#include "kvioctl.h"
#include "kvtest/cfg_builder.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <time.h>
#include <unistd.h>

namespace
{

constexpr unsigned kWarmTicks = 64;
constexpr unsigned kTicks = 2000;

double ThreadCpuUs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

UCHAR IdleCore(PDEVICE_EXTENSION)
{
    return 1;
}

// One board of the family, open and ticking.
struct OpenBoard
{
    OpenBoard(uint16_t code, const char* option, kvtest::CfgRecord rec)
    {
        root = std::filesystem::temp_directory_path() / ("kv-isr-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "system32" / "drivers");
        fwimage::write_programs(root);
        sim::SlotDescription s;
        s.slot = 1;
        s.board = code;
        s.serial = 1000;
        if (option)
            s.options.push_back(option);
        board = sim::boards::plug_board(machine, s);
        kernel::set_system_root(root.string(), machine.kernel());
        host = std::make_unique<sim::DriverHost>(machine);
        ok = host->load("kvd2k", DriverEntry) == STATUS_SUCCESS;
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        ok = ok && kernel::user_open("\\\\.\\KVdev-0", 0xC0000000, 3, 3, &h) == STATUS_SUCCESS;
        uint8_t reply[59] = {};
        ULONG_PTR n = 0;
        ok = ok && kernel::user_device_io_control(h, IOCTL_HwInitBoard, rec.data(), rec.size(), reply,
                                                  sizeof reply, &n) == STATUS_SUCCESS;
        pdx = static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
    }
    ~OpenBoard()
    {
        {
            kernel::Kernel::Scope scope(machine.kernel());
            kernel::ProcessScope ps(app);
            kernel::user_close(h);
        }
        host->unload();
        IsrServiceCoreInstall(nullptr); // the next driver load installs its own again
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    uint64_t Accesses() const
    {
        uint64_t n = 0;
        for (unsigned bar : {0u, 2u})
        {
            auto c = board->function->bar_accesses(bar);
            n += c.reads + c.writes;
        }
        return n;
    }
    // Processor time and register accesses per tick over n ticks.
    void Measure(unsigned n, double* cpuUs, double* accesses)
    {
        const uint64_t a0 = Accesses();
        const double t0 = ThreadCpuUs();
        for (unsigned i = 0; i < n; ++i)
            machine.run_ticks(1);
        *cpuUs = (ThreadCpuUs() - t0) / n;
        *accesses = double(Accesses() - a0) / n;
    }

    std::filesystem::path root;
    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    kernel::Process app = kernel::make_process("bench");
    kernel::UserHandle h = 0;
    PDEVICE_EXTENSION pdx = nullptr;
    bool ok = false;
};

void Tick(benchmark::State& state, uint16_t code, const char* option, kvtest::CfgRecord rec,
          unsigned channels)
{
    double core = 0, frame = 0, coreAccesses = 0, frameAccesses = 0;
    for (auto _ : state)
    {
        OpenBoard b(code, option, rec);
        if (!b.ok)
        {
            state.SkipWithError("the board does not come up");
            return;
        }
        for (unsigned i = 0; i < kWarmTicks; ++i)
            b.machine.run_ticks(1);
        const ULONG before = b.pdx->dwIntCount;
        b.Measure(kTicks, &core, &coreAccesses);
        if (b.pdx->dwIntCount - before != kTicks)
        {
            state.SkipWithError("a tick was lost");
            return;
        }
        static const ISR_SERVICE_CORE idle = {IdleCore, IdleCore};
        IsrServiceCoreInstall(&idle);
        b.Measure(kTicks, &frame, &frameAccesses);
    }
    state.counters["channels"] = channels;
    state.counters["tick_cpu_us"] = core;
    state.counters["budget_percent"] = core / double(sim::Machine::kTickUs) * 100.0;
    state.counters["frame_cpu_us"] = frame;
    state.counters["ratio"] = frame > 0 ? core / frame : 0;
    state.counters["accesses_per_channel"] = coreAccesses / channels;
    state.counters["frame_accesses"] = frameAccesses;
}

} // namespace

BENCHMARK_CAPTURE(Tick, digital_16_9030, 16, nullptr, kvtest::MakeBCfg(120, 4), 120)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tick, e1x16_279_9030, 279, nullptr, kvtest::MakeBCfg(480, 16), 480)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tick, recorder_293_9050, 293, nullptr, kvtest::MakeTbCfg(32), 32)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tick, recorder_294_9052, 294, "bridge=9052", kvtest::MakeTbCfg(16), 16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
