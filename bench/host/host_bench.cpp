// The machine host: round trip of a small device control through the host
// beside a bare unix-socket echo between two processes in the same run, the
// same control in process, and the tick's lateness over a live
// run of the default machine (KV_BENCH_TICK_SECONDS, 60 by default) beside
// the bare sleep loop the tick monitor runs on the same grid meanwhile.
#include "bench_machine.h"
#include "win32/device.h"
#include "win32/host_transport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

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

// The reference: a bare echo over a unix stream socket to another process,
// a request and a reply of the sizes the host's device control sends (a
// 12-byte header, the 24-byte control and its 8 bytes; the header, the 24-byte
// reply and 8 bytes back).
constexpr size_t kRequestBytes = 12 + 24 + 8;
constexpr size_t kReplyBytes = 12 + 24 + 8;

bool Exchange(int fd, const void* out, size_t out_n, void* in, size_t in_n)
{
    if (::send(fd, out, out_n, MSG_NOSIGNAL) != ssize_t(out_n))
        return false;
    size_t got = 0;
    while (got < in_n)
    {
        ssize_t n = ::recv(fd, static_cast<char*>(in) + got, in_n - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

class EchoProcess
{
  public:
    EchoProcess()
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::close(sv[0]);
            char in[kRequestBytes], out[kReplyBytes] = {};
            while (Exchange(sv[1], out, 0, in, sizeof in) && ::send(sv[1], out, sizeof out, MSG_NOSIGNAL) > 0)
            {
            }
            ::_exit(0);
        }
        ::close(sv[1]);
        fd_ = sv[0];
    }
    ~EchoProcess()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool round_trip()
    {
        char out[kRequestBytes] = {}, in[kReplyBytes];
        return fd_ >= 0 && Exchange(fd_, out, sizeof out, in, sizeof in);
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Rounds of device controls through the host alternate with rounds of the
// bare echo, so that both see the same machine; the medians of the rounds
// and of their ratios are reported.
void BM_EchoThroughHost(benchmark::State& state)
{
    constexpr int kRounds = 15;
    constexpr int kCallsPerRound = 2000;
    std::string socket = bench_socket();
    hostbench::start_echo_host(socket);
    {
        win32::HostTransport transport(socket);
        win32::register_device_provider(&transport);
        HANDLE h =
            CreateFileA("\\\\.\\HB-0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            state.SkipWithError("no device through the host");
        EchoProcess echo;
        std::vector<double> host_us, echo_us, ratio;
        using Clock = std::chrono::steady_clock;
        for (auto _ : state)
            for (int round = 0; round < kRounds && h != INVALID_HANDLE_VALUE; ++round)
            {
                const auto t0 = Clock::now();
                for (int i = 0; i < kCallsPerRound; ++i)
                {
                    uint64_t v = 42 + uint64_t(i), back = 0;
                    DWORD got = 0;
                    if (!DeviceIoControl(h, kEcho, &v, 8, &back, 8, &got, nullptr) || back != v)
                    {
                        state.SkipWithError("echo failed");
                        break;
                    }
                }
                const auto t1 = Clock::now();
                for (int i = 0; i < kCallsPerRound; ++i)
                    if (!echo.round_trip())
                    {
                        state.SkipWithError("the echo process failed");
                        break;
                    }
                const auto t2 = Clock::now();
                const double a = std::chrono::duration<double, std::micro>(t1 - t0).count() / kCallsPerRound;
                const double b = std::chrono::duration<double, std::micro>(t2 - t1).count() / kCallsPerRound;
                host_us.push_back(a);
                echo_us.push_back(b);
                ratio.push_back(a / b);
            }
        state.counters["host_us"] = Median(host_us);
        state.counters["socket_echo_us"] = Median(echo_us);
        state.counters["ratio"] = Median(ratio);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        win32::unregister_device_provider(&transport);
    }
    hostbench::stop_echo_host();
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}
BENCHMARK(BM_EchoThroughHost)->Iterations(1)->UseRealTime();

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
