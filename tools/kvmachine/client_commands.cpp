#include "client_commands.h"

#include "kvioctl.h"
#include "win32/device.h"
#include "win32/host_transport.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace kvmachine
{

std::string default_socket_path()
{
    return win32::hostwire::socket_path();
}

int stop_host(const std::string& socket)
{
    DWORD error = 0;
    if (!win32::request_host_stop(&error, socket))
    {
        std::fprintf(stderr, "kvmachine: no machine host answers on %s\n", socket.c_str());
        return 1;
    }
    // The host removes its socket once it has stopped.
    for (int i = 0; i < 600; ++i)
    {
        struct stat st;
        if (::lstat(socket.c_str(), &st) != 0)
        {
            std::printf("kvmachine: the machine host has stopped\n");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "kvmachine: the machine host is still stopping\n");
    return 1;
}

int print_ticks(const std::string& socket)
{
    std::vector<win32::HostTickFigures> figures;
    win32::HostLateness ticks, loop;
    DWORD error = 0;
    if (!win32::query_host_ticks(&figures, &error, socket, &ticks, &loop))
    {
        std::fprintf(stderr, "kvmachine: no machine host answers on %s\n", socket.c_str());
        return 1;
    }
    if (figures.empty())
        std::printf("no boards\n");
    for (const auto& f : figures)
        std::printf("slot %u: %llu ticks, %llu late, %llu missed, max lateness %llu us\n", f.slot,
                    (unsigned long long)f.ticks, (unsigned long long)f.late, (unsigned long long)f.missed,
                    (unsigned long long)f.max_lateness_us);
    auto ratio = [](uint64_t a, uint64_t b) { return b ? double(a) / double(b) : 0.0; };
    std::printf("%-22s %10s %10s %10s %10s\n", "lateness", "samples", "p50 us", "p99 us", "max us");
    for (const auto& [name, l] :
         {std::pair<const char*, win32::HostLateness>{"ticks", ticks}, {"sleep loop", loop}})
        std::printf("%-22s %10llu %10llu %10llu %10llu\n", name, (unsigned long long)l.samples,
                    (unsigned long long)l.p50_us, (unsigned long long)l.p99_us, (unsigned long long)l.max_us);
    std::printf("%-22s %10s %10.2f %10.2f %10.2f\n", "ticks / sleep loop", "",
                ratio(ticks.p50_us, loop.p50_us), ratio(ticks.p99_us, loop.p99_us),
                ratio(ticks.max_us, loop.max_us));
    return 0;
}

int list_devices()
{
    int found = 0;
    for (int n = 0; n < 64; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "\\\\.\\KVdev-%d", n);
        HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        ++found;
        unsigned short model = 0;
        unsigned int serial = 0;
        unsigned char location[2] = {0, 0};
        DWORD got = 0;
        BOOL ok =
            DeviceIoControl(h, IOCTL_HwGetBoardModel, nullptr, 0, &model, sizeof model, &got, nullptr) &&
            DeviceIoControl(h, IOCTL_HwGetSerialNum, nullptr, 0, &serial, sizeof serial, &got, nullptr) &&
            DeviceIoControl(h, IOCTL_HwGetDeviceLocation, nullptr, 0, location, sizeof location, &got,
                            nullptr);
        if (ok)
            std::printf("KVdev-%d: board code %u, serial number %u, bus %u, slot %u\n", n, unsigned(model),
                        serial, unsigned(location[0]), unsigned(location[1]));
        else
            std::printf("KVdev-%d: does not answer (error %u)\n", n, unsigned(GetLastError()));
        CloseHandle(h);
    }
    if (!found)
    {
        std::fprintf(stderr, "kvmachine: no board device answers\n");
        return 1;
    }
    return 0;
}

} // namespace kvmachine
