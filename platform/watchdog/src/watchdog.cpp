// The stand-in watchdog driver; see watchdog/watchdog.h.
#include "watchdog/watchdog.h"

#include "win32/device.h"
#include "win32/dll.h"
#include "win32/services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace watchdog
{

namespace
{

std::recursive_mutex g_mutex;
State g_state;
std::function<uint64_t()> g_clock;
bool g_installed = false;

uint64_t now()
{
    if (g_clock)
        return g_clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t timeout_ms(const WATCHDOG_PORT& p)
{
    return static_cast<uint64_t>(p.PortValue & 0xFF) * 1000;
}

// Counts a firing when the time since the last serve passed the timeout; a
// watchdog fires once per missed period.
void check(uint64_t t)
{
    if (!g_state.armed)
        return;
    const uint64_t gap = t - std::min(t, g_state.last_kick_ms);
    const uint64_t limit = timeout_ms(g_state.port);
    if (limit != 0 && gap >= limit)
    {
        ++g_state.fired;
        char text[120];
        std::snprintf(text, sizeof text, "WatchDog: no kick for %llu ms, the machine would be reset\n",
                      static_cast<unsigned long long>(gap));
        OutputDebugStringA(text);
        g_state.last_kick_ms = t; // the hardware would restart its count
    }
}

class Connection : public win32::DeviceConnection
{
  public:
    BOOL ioctl(DWORD code, void* in, DWORD in_len, void*, DWORD, DWORD* returned, DWORD* error) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (returned)
            *returned = 0;
        const uint64_t t = now();
        check(t);
        switch (code)
        {
        case IOCTL_WATCHDOG_START:
        {
            if (in == nullptr || in_len != sizeof(WATCHDOG_PORT))
                return fail(error, ERROR_INVALID_PARAMETER);
            WATCHDOG_PORT p;
            std::memcpy(&p, in, sizeof p);
            g_state.port = p;
            g_state.armed = true;
            g_state.last_kick_ms = t;
            ++g_state.arms;
            return TRUE;
        }
        case IOCTL_WATCHDOG_KICK:
        {
            if (in == nullptr || in_len != sizeof(WATCHDOG_PORT))
                return fail(error, ERROR_INVALID_PARAMETER);
            if (!g_state.armed)
                return fail(error, ERROR_GEN_FAILURE);
            g_state.longest_gap_ms = std::max(g_state.longest_gap_ms, t - std::min(t, g_state.last_kick_ms));
            g_state.last_kick_ms = t;
            ++g_state.kicks;
            return TRUE;
        }
        case IOCTL_WATCHDOG_STOP:
        {
            if (in == nullptr || in_len != sizeof(uint32_t))
                return fail(error, ERROR_INVALID_PARAMETER);
            uint32_t address;
            std::memcpy(&address, in, sizeof address);
            if (!g_state.armed || address != g_state.port.PortAddress)
                return fail(error, ERROR_GEN_FAILURE);
            g_state.armed = false;
            ++g_state.disarms;
            return TRUE;
        }
        default:
            return fail(error, ERROR_INVALID_FUNCTION);
        }
    }

    void close() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_state.open = false;
    }

  private:
    static BOOL fail(DWORD* error, DWORD code)
    {
        if (error)
            *error = code;
        return FALSE;
    }
};

class Provider : public win32::DeviceProvider
{
  public:
    std::unique_ptr<win32::DeviceConnection> open(const std::string& name, DWORD, DWORD share,
                                                  DWORD disposition, DWORD, DWORD* error) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (strcasecmp(name.c_str(), kDeviceName) != 0 || !g_state.loaded)
        {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (disposition != OPEN_EXISTING)
        {
            *error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        if (g_state.open)
        {
            *error = ERROR_SHARING_VIOLATION; // one opener at a time
            return nullptr;
        }
        (void)share;
        g_state.open = true;
        return std::make_unique<Connection>();
    }
};

Provider g_provider;

DWORD driver_start()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_state.loaded = true;
    win32::register_device_provider(&g_provider);
    return ERROR_SUCCESS;
}

void driver_stop()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Unloading does not disarm the hardware: a watchdog left armed still
    // fires.
    g_state.loaded = false;
    win32::unregister_device_provider(&g_provider);
}

} // namespace

// The service table calls driver_start and driver_stop holding its own lock,
// and they take this driver's lock: so this driver never calls into the
// service table while it holds its lock.

void install(std::function<uint64_t()> clock)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_clock = std::move(clock);
        if (g_installed)
            return;
        g_installed = true;
    }
    win32::register_service_driver(kImageName, win32::ServiceDriver{driver_start, driver_stop});
}

void uninstall()
{
    bool loaded;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        loaded = g_state.loaded;
        g_installed = false;
        g_state = State{};
        g_clock = nullptr;
    }
    if (loaded)
        win32::unregister_device_provider(&g_provider);
    win32::unregister_service_driver(kImageName);
}

State state()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    check(now());
    return g_state;
}

} // namespace watchdog
