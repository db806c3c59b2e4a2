// Device files: names "\\.\NAME" are offered to the registered providers,
// newest first. An open device is a small entry in a process-wide handle
// table; the connection is closed when its handle is closed and no request on
// it is still running.
#include "win32/device.h"
#include "win32/host_transport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

struct HandleEntry
{
    std::unique_ptr<win32::DeviceConnection> connection;
    ~HandleEntry()
    {
        if (connection)
            connection->close();
    }
};

struct DeviceTable
{
    std::mutex mutex;
    std::vector<win32::DeviceProvider*> providers; // oldest first
    std::map<uintptr_t, std::shared_ptr<HandleEntry>> handles;
    uintptr_t next_handle = 0x1000;
};

DeviceTable& table()
{
    static DeviceTable t;
    return t;
}

constexpr char kDevicePrefix[] = "\\\\.\\";

HANDLE open_device(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const std::string prefix(kDevicePrefix);
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    {
        // Only device files are reached through CreateFile here.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string name = path.substr(prefix.size());

    std::vector<win32::DeviceProvider*> providers;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        providers.assign(table().providers.rbegin(), table().providers.rend());
    }
    // A name that no provider of this process knows is asked of the machine
    // host, the machine living in another process.
    providers.push_back(&win32::machine_host_transport());
    // Providers open without the table lock held: an open may take a while
    // (another process) and may itself use device files.
    for (win32::DeviceProvider* provider : providers)
    {
        DWORD error = ERROR_FILE_NOT_FOUND;
        std::unique_ptr<win32::DeviceConnection> connection =
            provider->open(name, access, share, disposition, flags, &error);
        if (connection)
        {
            auto entry = std::make_shared<HandleEntry>();
            entry->connection = std::move(connection);
            std::lock_guard<std::mutex> lock(table().mutex);
            uintptr_t value = table().next_handle;
            table().next_handle += 4;
            table().handles.emplace(value, std::move(entry));
            return reinterpret_cast<HANDLE>(value);
        }
        if (error != ERROR_FILE_NOT_FOUND)
        {
            SetLastError(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

std::shared_ptr<HandleEntry> find_handle(HANDLE h)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    auto it = table().handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == table().handles.end())
        return nullptr;
    return it->second;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(LPCWSTR s)
{
    std::string out;
    for (; *s; ++s)
    {
        uint32_t c = *s;
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(s[1]) - 0xDC00);
            ++s;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return open_device(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return open_device(narrow(lpFileName), dwDesiredAccess, dwShareMode, dwCreationDisposition,
                       dwFlagsAndAttributes);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped)
{
    std::shared_ptr<HandleEntry> entry = find_handle(hDevice);
    if (!entry)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpOverlapped)
    {
        // Requests complete before the call returns; overlapped I/O is not
        // offered.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DWORD returned = 0;
    DWORD error = ERROR_SUCCESS;
    BOOL ok = entry->connection->ioctl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                       nOutBufferSize, &returned, &error);
    if (lpBytesReturned)
        *lpBytesReturned = returned;
    if (!ok)
    {
        SetLastError(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    std::shared_ptr<HandleEntry> entry;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        auto it = table().handles.find(reinterpret_cast<uintptr_t>(hObject));
        if (it != table().handles.end())
        {
            entry = std::move(it->second);
            table().handles.erase(it);
        }
    }
    if (!entry)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The connection closes here, or when the last request still running on
    // it returns.
    entry.reset();
    return TRUE;
}

namespace win32
{

void register_device_provider(DeviceProvider* provider)
{
    if (!provider)
        return;
    std::lock_guard<std::mutex> lock(table().mutex);
    auto& list = table().providers;
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
    list.push_back(provider);
}

void unregister_device_provider(DeviceProvider* provider)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    auto& list = table().providers;
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
}

} // namespace win32
