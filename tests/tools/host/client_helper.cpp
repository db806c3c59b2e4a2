// A program of the host tests: it reaches the machine host through the device
// layer, as any program does, and answers one command per line on stdin with
// one line on stdout ("ok ..." or "err <Win32 error> ...").
#include "win32/device.h"
#include "win32/host_transport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{

// The controls of the test driver.
constexpr DWORD ctl(DWORD function, DWORD method)
{
    return (0x8000u << 16) | (function << 2) | method;
}
constexpr DWORD kWho = ctl(0x800, 0);
constexpr DWORD kEcho = ctl(0x801, 0);
constexpr DWORD kMap = ctl(0x802, 0);
constexpr DWORD kCheck = ctl(0x803, 0);
constexpr DWORD kUnmap = ctl(0x804, 0);
constexpr DWORD kPlusOne = ctl(0x805, 3);
constexpr DWORD kPoke = ctl(0x806, 3);
constexpr DWORD kSlowEcho = ctl(0x807, 0);
constexpr DWORD kHold = ctl(0x808, 0);
constexpr DWORD kRelease = ctl(0x809, 0);

std::vector<HANDLE> g_handles;

HANDLE handle(std::istream& in)
{
    size_t i = ~size_t(0);
    in >> i;
    return i < g_handles.size() ? g_handles[i] : INVALID_HANDLE_VALUE;
}

std::string err(const char* extra = "")
{
    return "err " + std::to_string(GetLastError()) + extra;
}

std::string run(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    DWORD got = 0;
    if (cmd == "open")
    {
        std::string name;
        in >> name;
        HANDLE h = CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return err();
        g_handles.push_back(h);
        return "ok " + std::to_string(g_handles.size() - 1);
    }
    if (cmd == "enum")
    {
        std::string prefix;
        in >> prefix;
        int n = 0;
        for (;; ++n)
        {
            HANDLE h = CreateFileA(("\\\\.\\" + prefix + "-" + std::to_string(n)).c_str(), GENERIC_READ, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                break;
            CloseHandle(h);
        }
        return "ok " + std::to_string(n) + " " + std::to_string(GetLastError());
    }
    if (cmd == "close")
        return CloseHandle(handle(in)) ? "ok" : err();
    if (cmd == "who")
    {
        uint64_t id = 0;
        if (!DeviceIoControl(handle(in), kWho, nullptr, 0, &id, sizeof id, &got, nullptr))
            return err();
        return "ok " + std::to_string(id);
    }
    if (cmd == "echo" || cmd == "slowecho")
    {
        HANDLE h = handle(in);
        std::string text;
        in >> text;
        char out[256] = {};
        if (!DeviceIoControl(h, cmd == "echo" ? kEcho : kSlowEcho, text.data(), DWORD(text.size()), out,
                             sizeof out, &got, nullptr))
            return err();
        return "ok " + std::string(out, got);
    }
    if (cmd == "map")
    {
        HANDLE h = handle(in);
        uint32_t size = 0;
        in >> size;
        uint64_t address = 0;
        BOOL ok = DeviceIoControl(h, kMap, &size, sizeof size, &address, sizeof address, &got, nullptr);
        char text[64];
        std::snprintf(text, sizeof text, " %llx", (unsigned long long)address);
        return ok ? std::string("ok") + text : err(text);
    }
    if (cmd == "check")
    {
        uint64_t sum = 0;
        if (!DeviceIoControl(handle(in), kCheck, nullptr, 0, &sum, sizeof sum, &got, nullptr))
            return err();
        return "ok " + std::to_string(sum);
    }
    if (cmd == "unmap")
        return DeviceIoControl(handle(in), kUnmap, nullptr, 0, nullptr, 0, &got, nullptr) ? "ok" : err();
    if (cmd == "sum" || cmd == "fill" || cmd == "mapped" || cmd == "squat" || cmd == "peek")
    {
        uint64_t address = 0;
        size_t length = 0;
        in >> std::hex >> address >> std::dec >> length;
        auto* p = reinterpret_cast<unsigned char*>(address);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        if (cmd == "mapped")
            return msync(reinterpret_cast<void*>(address & ~(page - 1)), page, MS_ASYNC) == 0 ? "ok yes"
                                                                                              : "ok no";
        if (cmd == "squat")
        {
            void* want = reinterpret_cast<void*>(address & ~(page - 1));
            void* q = mmap(want, page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            return q == want ? "ok" : "err 0";
        }
        if (cmd == "peek")
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return "ok " + std::to_string(v);
        }
        if (cmd == "fill")
        {
            int byte = 0;
            in >> byte;
            std::memset(p, byte, length);
            return "ok";
        }
        uint64_t sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum += p[i];
        return "ok " + std::to_string(sum);
    }
    if (cmd == "plusone" || cmd == "plusone-same")
    {
        HANDLE h = handle(in);
        std::string text;
        in >> text;
        std::string out(text.size(), '\0');
        char* o = cmd == "plusone" ? out.data() : text.data();
        if (!DeviceIoControl(h, kPlusOne, text.data(), DWORD(text.size()), o, DWORD(text.size()), &got,
                             nullptr))
            return err();
        return "ok " + std::string(o, got);
    }
    if (cmd == "poke")
    {
        HANDLE h = handle(in);
        std::string where;
        in >> where;
        uint32_t local = 0;
        uint64_t address =
            where == "stack" ? reinterpret_cast<uintptr_t>(&local) : std::stoull(where, nullptr, 16);
        if (!DeviceIoControl(h, kPoke, &address, sizeof address, nullptr, 0, &got, nullptr))
            return err();
        return "ok " + std::to_string(local);
    }
    if (cmd == "stress")
    {
        HANDLE h = handle(in);
        int threads = 0, count = 0;
        in >> threads >> count;
        std::atomic<int> failures{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < count; ++i)
                    {
                        uint64_t v = uint64_t(t) << 32 | uint64_t(i), back = 0;
                        DWORD n = 0;
                        DWORD code = i % 8 == 0 ? kSlowEcho : kEcho;
                        if (!DeviceIoControl(h, code, &v, sizeof v, &back, sizeof back, &n, nullptr) ||
                            n != 8 || back != v)
                            ++failures;
                    }
                });
        for (auto& t : pool)
            t.join();
        return "ok " + std::to_string(failures.load());
    }
    if (cmd == "holdrelease")
    {
        // A hold, then a release on the same connection while the hold waits.
        HANDLE h = handle(in);
        bool held = false;
        std::thread holder(
            [&]
            {
                DWORD n = 0;
                held = DeviceIoControl(h, kHold, nullptr, 0, nullptr, 0, &n, nullptr);
            });
        DWORD n = 0;
        bool released = false;
        for (int i = 0; i < 30000 && !released; ++i)
            if (!(released = DeviceIoControl(h, kRelease, nullptr, 0, nullptr, 0, &n, nullptr)))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!released)
            std::_Exit(3); // the hold never let the release through
        holder.join();
        return held ? "ok" : err();
    }
    if (cmd == "pid")
        return "ok " + std::to_string(getpid());
    return "err unknown command";
}

} // namespace

int main()
{
    win32::register_device_provider(&win32::machine_host_transport());
    std::string line;
    while (std::getline(std::cin, line))
    {
        if (line == "quit")
            break;
        std::cout << run(line) << std::endl;
    }
    return 0;
}
