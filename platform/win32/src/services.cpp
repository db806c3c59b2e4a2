// The service control manager over the process's service table; see
// win32/services.h.
#include "win32/services.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>

struct SC_HANDLE__
{
    bool manager = false;
    std::string service; // lowercased key of the service
};

namespace
{

struct Service
{
    std::string name;
    std::string display_name;
    std::string binary_path;
    DWORD type = 0;
    DWORD start_type = 0;
    bool running = false;
    bool marked = false;
    std::function<void()> stop; // the stop routine of the running driver
    int handles = 0;
};

std::recursive_mutex g_mutex;
std::map<std::string, Service> g_services;
std::map<std::string, win32::ServiceDriver> g_drivers;
std::set<SC_HANDLE> g_handles;

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string image_file_name(const std::string& path)
{
    auto sep = path.find_last_of("\\/");
    return lower(sep == std::string::npos ? path : path.substr(sep + 1));
}

bool valid(SC_HANDLE h)
{
    return h != nullptr && g_handles.count(h) != 0;
}

SC_HANDLE new_handle(bool manager, const std::string& key)
{
    auto* h = new SC_HANDLE__{manager, key};
    g_handles.insert(h);
    return h;
}

Service* service_of(SC_HANDLE h)
{
    if (!valid(h) || h->manager)
        return nullptr;
    auto it = g_services.find(h->service);
    return it == g_services.end() ? nullptr : &it->second;
}

void remove_if_done(const std::string& key)
{
    auto it = g_services.find(key);
    if (it != g_services.end() && it->second.marked && !it->second.running && it->second.handles == 0)
        g_services.erase(it);
}

void fill_status(const Service& s, LPSERVICE_STATUS status)
{
    if (status == nullptr)
        return;
    *status = SERVICE_STATUS{};
    status->dwServiceType = s.type;
    status->dwCurrentState = s.running ? SERVICE_RUNNING : SERVICE_STOPPED;
    status->dwControlsAccepted = s.running ? 1u : 0u;
}

} // namespace

extern "C" SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR, DWORD)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (lpMachineName != nullptr && *lpMachineName != '\0')
    {
        SetLastError(ERROR_ACCESS_DENIED); // no remote machines
        return nullptr;
    }
    return new_handle(true, {});
}

extern "C" SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName, DWORD,
                                    DWORD dwServiceType, DWORD dwStartType, DWORD, LPCSTR lpBinaryPathName,
                                    LPCSTR, LPDWORD, LPCSTR, LPCSTR, LPCSTR)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!valid(hSCManager) || !hSCManager->manager)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (lpServiceName == nullptr || *lpServiceName == '\0' || lpBinaryPathName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string key = lower(lpServiceName);
    auto it = g_services.find(key);
    if (it != g_services.end())
    {
        SetLastError(it->second.marked ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    Service s;
    s.name = lpServiceName;
    s.display_name = lpDisplayName ? lpDisplayName : lpServiceName;
    s.binary_path = lpBinaryPathName;
    s.type = dwServiceType;
    s.start_type = dwStartType;
    s.handles = 1;
    g_services.emplace(key, std::move(s));
    return new_handle(false, key);
}

extern "C" SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!valid(hSCManager) || !hSCManager->manager)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (lpServiceName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string key = lower(lpServiceName);
    auto it = g_services.find(key);
    if (it == g_services.end())
    {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    if (it->second.marked)
    {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return nullptr;
    }
    ++it->second.handles;
    return new_handle(false, key);
}

extern "C" BOOL StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*)
{
    std::unique_lock<std::recursive_mutex> lock(g_mutex);
    Service* s = service_of(hService);
    if (s == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (s->marked)
    {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    if (s->running)
    {
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
        return FALSE;
    }
    auto drv = g_drivers.find(image_file_name(s->binary_path));
    if (drv == g_drivers.end() || !drv->second.start)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    win32::ServiceDriver driver = drv->second;
    DWORD rc = driver.start();
    if (rc != ERROR_SUCCESS)
    {
        SetLastError(rc);
        return FALSE;
    }
    s->running = true;
    s->stop = driver.stop;
    return TRUE;
}

extern "C" BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Service* s = service_of(hService);
    if (s == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!s->running)
    {
        fill_status(*s, lpServiceStatus);
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return FALSE;
    }
    if (dwControl == SERVICE_CONTROL_STOP)
    {
        auto stop = std::move(s->stop);
        s->stop = nullptr;
        s->running = false;
        if (stop)
            stop();
    }
    else if (dwControl != SERVICE_CONTROL_INTERROGATE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fill_status(*s, lpServiceStatus);
    return TRUE;
}

extern "C" BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Service* s = service_of(hService);
    if (s == nullptr || lpServiceStatus == nullptr)
    {
        SetLastError(s == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fill_status(*s, lpServiceStatus);
    return TRUE;
}

extern "C" BOOL DeleteService(SC_HANDLE hService)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Service* s = service_of(hService);
    if (s == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (s->marked)
    {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    s->marked = true;
    return TRUE;
}

extern "C" BOOL CloseServiceHandle(SC_HANDLE hSCObject)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!valid(hSCObject))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_handles.erase(hSCObject);
    std::unique_ptr<SC_HANDLE__> owned(hSCObject);
    if (!owned->manager)
    {
        auto it = g_services.find(owned->service);
        if (it != g_services.end())
        {
            --it->second.handles;
            remove_if_done(owned->service);
        }
    }
    return TRUE;
}

namespace win32
{

void register_service_driver(const std::string& image_file_name, ServiceDriver driver)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_drivers[lower(image_file_name)] = std::move(driver);
}

void unregister_service_driver(const std::string& image_file_name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_drivers.erase(lower(image_file_name));
}

ServiceInfo query_service(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ServiceInfo info;
    auto it = g_services.find(lower(name));
    if (it == g_services.end())
        return info;
    info.exists = true;
    info.running = it->second.running;
    info.marked_for_delete = it->second.marked;
    info.display_name = it->second.display_name;
    info.binary_path = it->second.binary_path;
    info.service_type = it->second.type;
    info.start_type = it->second.start_type;
    return info;
}

void reset_service_table()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (SC_HANDLE h : g_handles)
        delete h;
    g_handles.clear();
    g_services.clear();
}

} // namespace win32
