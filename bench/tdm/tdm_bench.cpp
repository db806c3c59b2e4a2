// The fabric's cost per tick on a machine of four boards of one code, cabled
// in pairs span to span, whose CT-interface switches connect every timeslot
// of every span to a DSP channel position and back, with a channel port
// sending and receiving at each of those positions, every channel carried
// both ways every tick: four 4-span E1 boards (code 290, 4 x 128 channels)
// and four 32-span boards (code 352, 4 x 1024 channels). The machine runs in machine time on this
// thread (its boards' ticks are off: no driver); the benchmark measures the
// wall time of one 8 ms tick.
//
// Counters: times_real_time, how many times faster than real time the
// machine runs (8 ms over the wall time of a tick; the goal is at least 50);
// real_time_fraction, its inverse; plain_copy_us, a plain loop copying the
// same number of samples (every channel's 64 samples through each of the
// fabric's hops: port, switch, span, cable, span, switch, port) in the same
// run; ratio, the tick's wall time over the plain copy's.
#include "sim/boards.h"
#include "sim/tdm_fabric.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kBoards = 4;
constexpr unsigned kHops = 7;

std::string Description(unsigned code, unsigned spans)
{
    std::string s = "[Machine]\nRoot=r\n";
    for (unsigned b = 0; b < kBoards; ++b)
        s += "[Slot" + std::to_string(b) + "]\nBoard=" + std::to_string(code) +
             "\nSerial=" + std::to_string(b + 1) + "\n";
    unsigned n = 0;
    for (unsigned b = 0; b < kBoards; b += 2)
        for (unsigned k = 0; k < spans; ++k, ++n)
            s += "[Cable" + std::to_string(n) + "]\nA=" + std::to_string(b) + ":" + std::to_string(k) +
                 "\nB=" + std::to_string(b + 1) + ":" + std::to_string(k) + "\n";
    return s;
}

void Connect(sim::boards::Board& b, unsigned stream, unsigned slot, unsigned src_stream, unsigned src_slot)
{
    b.window->write(2, 2, 0x2000 | stream << 8 | slot);
    b.window->write(50, 2, src_stream << 8 | src_slot);
}

double PlainCopySeconds(uint64_t ticks, unsigned spans)
{
    std::vector<uint8_t> from(size_t(kBoards) * spans * 32 * 2 * 64, 0x55), to(from.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t t = 0; t < ticks; ++t)
        for (unsigned h = 0; h < kHops; ++h)
        {
            from[t % from.size()] = uint8_t(t + h);
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void FabricTick(benchmark::State& state, unsigned code, unsigned spans)
{
    sim::Machine machine(sim::parse_description(Description(code, spans), ".", "bench.ini"));
    auto boards = sim::boards::plug_described_boards(machine);
    std::vector<sim::boards::Board*> raw;
    for (auto& b : boards)
        raw.push_back(b.get());
    sim::tdm::Fabric fabric(machine, raw);
    std::vector<sim::tdm::ChannelPort*> ports;
    for (unsigned i = 0; i < kBoards; ++i)
    {
        auto& b = *boards[i];
        b.window->write(2, 2, 0);
        b.window->write(50, 2, 0); // the local outputs' memory
        for (unsigned k = 0; k < spans; ++k)
            for (unsigned t = 0; t < 32; ++t)
            {
                // Span k, timeslot t at stream k / 4, slot k % 4 + 4t; its
                // DSP channel at stream 8 + k / 4, slot 32 x (k % 4) + t.
                const unsigned ss = k / 4, sl = k % 4 + 4 * t, ds = 8 + k / 4, dl = 32 * (k % 4) + t;
                Connect(b, ss, sl, ds, dl);
                Connect(b, ds, dl, ss, sl);
                ports.push_back(&fabric.port(b.slot, ds, dl));
            }
    }
    std::vector<uint8_t> block(64, 0x2A), heard(64);
    const auto tick = [&]
    {
        for (auto* p : ports)
        {
            p->send(block);
            benchmark::DoNotOptimize(p->take(heard));
        }
        machine.run_ticks(1);
    };
    tick();
    uint64_t ticks = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        tick();
        ++ticks;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double plain = PlainCopySeconds(ticks, spans);
    const double per_tick = wall / double(ticks);
    state.counters["times_real_time"] = 0.008 / per_tick;
    state.counters["real_time_fraction"] = per_tick / 0.008;
    state.counters["plain_copy_us"] = plain / double(ticks) * 1e6;
    state.counters["ratio"] = wall / plain;
}

} // namespace

BENCHMARK_CAPTURE(FabricTick, four_4_span_boards, 290, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FabricTick, four_32_span_boards, 352, 32)->UseRealTime()->Unit(benchmark::kMicrosecond);
