#include "sigdesk/watchdog_control.h"

#include "win32/device.h"
#include "win32/module.h"

#include <string>

namespace sigdesk
{

namespace
{
constexpr char kServiceName[] = "WatchDogDev";
constexpr char kImagePath[] = "\\system32\\drivers\\WatchDog.sys";
} // namespace

void WatchdogControl::DebugTrace(const char*) {}

int WatchdogControl::InstallDriver(SC_HANDLE manager, const char* name, const char* path)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows)
    {
        DebugTrace("InstallDriver: no Windows folder");
        return 0;
    }
    const std::string image = std::string(windows, n) + path;
    SC_HANDLE service =
        CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service == nullptr)
    {
        if (GetLastError() == ERROR_SERVICE_EXISTS)
            return 1;
        DebugTrace("InstallDriver: CreateService failed");
        return 0;
    }
    CloseServiceHandle(service);
    return 1;
}

int WatchdogControl::StartDriver(SC_HANDLE manager, const char* name)
{
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (service == nullptr)
    {
        DebugTrace("StartDriver: OpenService failed");
        return 0;
    }
    BOOL ok = StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
    if (!ok)
    {
        DebugTrace("StartDriver: StartService failed");
        return 0;
    }
    return 1;
}

int WatchdogControl::StopDriver(SC_HANDLE manager, const char* name)
{
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (service == nullptr)
    {
        DebugTrace("StopDriver: OpenService failed");
        return 0;
    }
    SERVICE_STATUS status{};
    BOOL ok = ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
    return ok ? 1 : 0;
}

int WatchdogControl::RemoveDriver(SC_HANDLE manager, const char* name)
{
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (service == nullptr)
    {
        DebugTrace("RemoveDriver: OpenService failed");
        return 0;
    }
    BOOL ok = DeleteService(service);
    CloseServiceHandle(service);
    return ok ? 1 : 0;
}

int WatchdogControl::OpenDevice(const char* name)
{
    const std::string path = std::string("\\\\.\\") + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        DebugTrace("OpenDevice: CreateFile failed");
        return 0;
    }
    device_ = h;
    return 1;
}

int WatchdogControl::WatchdogStart(const WATCHDOG_PORT* port)
{
    bool steps_ok = false;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
    {
        DebugTrace("WatchdogStart: OpenSCManager failed");
        if (!running_)
            return 0;
    }
    else
    {
        if (manager_ != nullptr && manager_ != manager)
            CloseServiceHandle(manager_);
        manager_ = manager;
        steps_ok = InstallDriver(manager, kServiceName, kImagePath) && StartDriver(manager, kServiceName) &&
                   OpenDevice(kServiceName);
    }
    if (steps_ok)
        running_ = true;
    else if (!running_)
        return 0;
    WATCHDOG_PORT p = *port;
    DWORD returned = 0;
    return DeviceIoControl(device_, IOCTL_WATCHDOG_START, &p, sizeof p, nullptr, 0, &returned, nullptr) ? 1
                                                                                                        : 0;
}

int WatchdogControl::WatchdogKick(const WATCHDOG_PORT* port)
{
    if (!running_)
        return 0;
    WATCHDOG_PORT p = *port;
    DWORD returned = 0;
    return DeviceIoControl(device_, IOCTL_WATCHDOG_KICK, &p, sizeof p, nullptr, 0, &returned, nullptr) ? 1
                                                                                                       : 0;
}

int WatchdogControl::WatchdogStop(const WATCHDOG_PORT* port)
{
    if (!running_)
        return 0;
    uint32_t address = port->PortAddress;
    DWORD returned = 0;
    if (!DeviceIoControl(device_, IOCTL_WATCHDOG_STOP, &address, sizeof address, nullptr, 0, &returned,
                         nullptr))
    {
        DebugTrace("WatchdogStop: stop control failed");
        return 0;
    }
    CloseHandle(device_);
    device_ = nullptr;
    StopDriver(manager_, kServiceName);
    RemoveDriver(manager_, kServiceName);
    CloseServiceHandle(manager_);
    manager_ = nullptr;
    running_ = false;
    return 1;
}

} // namespace sigdesk
