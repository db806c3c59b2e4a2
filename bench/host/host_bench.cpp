// The machine host: round trip of a small device control through the host
// beside the same control in process, and the tick's lateness over a live
// run of the default machine (KV_BENCH_TICK_SECONDS, 60 by default) beside
// the bare sleep loop the tick monitor runs on the same grid meanwhile.
#include "bench_machine.h"
#include "win32/device.h"
#include "win32/host_transport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD kEcho = (0x8000u << 16) | (0x801u << 2);

std::string bench_socket()
{
    auto dir = std::filesystem::temp_directory_path() / ("kvhost-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    return (dir / "host.sock").string();
}

void BM_EchoInProcess(benchmark::State& state)
{
    std::string socket = bench_socket();
    hostbench::start_echo_host(socket);
    for (auto _ : state)
        if (!hostbench::in_process_echo())
            state.SkipWithError("echo failed");
    hostbench::stop_echo_host();
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}
BENCHMARK(BM_EchoInProcess);

void BM_EchoThroughHost(benchmark::State& state)
{
    std::string socket = bench_socket();
    hostbench::start_echo_host(socket);
    {
        win32::HostTransport transport(socket);
        win32::register_device_provider(&transport);
        HANDLE h = CreateFileA("\\\\.\\HB-0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            state.SkipWithError("no device through the host");
        for (auto _ : state)
        {
            uint64_t v = 42, back = 0;
            DWORD got = 0;
            if (!DeviceIoControl(h, kEcho, &v, 8, &back, 8, &got, nullptr) || back != v)
                state.SkipWithError("echo failed");
        }
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        win32::unregister_device_provider(&transport);
    }
    hostbench::stop_echo_host();
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}
BENCHMARK(BM_EchoThroughHost);

void BM_TickLatenessDefaultMachine(benchmark::State& state)
{
    unsigned seconds = 60;
    if (const char* s = std::getenv("KV_BENCH_TICK_SECONDS"))
        seconds = unsigned(std::max(1, std::atoi(s)));
    hostbench::Lateness l = {};
    for (auto _ : state)
        l = hostbench::default_machine_ticks(KV_DEFAULT_MACHINE, seconds);
    state.counters["ticks"] = double(l.ticks);
    state.counters["late"] = double(l.late);
    state.counters["missed"] = double(l.missed);
    auto ratio = [](uint64_t a, uint64_t b) { return b ? double(a) / double(b) : 0.0; };
    state.counters["p50_us"] = double(l.p50_us);
    state.counters["p99_us"] = double(l.p99_us);
    state.counters["max_us"] = double(l.max_us);
    state.counters["loop_p50_us"] = double(l.loop_p50_us);
    state.counters["loop_p99_us"] = double(l.loop_p99_us);
    state.counters["loop_max_us"] = double(l.loop_max_us);
    state.counters["p99_ratio"] = ratio(l.p99_us, l.loop_p99_us);
    state.counters["max_ratio"] = ratio(l.max_us, l.loop_max_us);
}
BENCHMARK(BM_TickLatenessDefaultMachine)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
