#include "win32/module.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <limits.h>
#include <unistd.h>

namespace
{

std::mutex g_program_mutex;
std::string g_program_override;

std::string executable_path()
{
    {
        std::lock_guard<std::mutex> lock(g_program_mutex);
        if (!g_program_override.empty())
            return g_program_override;
    }
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return p.string();
}

std::string current_directory()
{
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    if (ec)
        return {};
    return p.string();
}

std::string windows_directory()
{
    const char* env = std::getenv("KV_WINDOWS_DIR");
    if (env && *env)
        return env;
    std::filesystem::path dir;
    const char* home = std::getenv("HOME");
    if (home && *home)
        dir = std::filesystem::path(home) / ".kvsystem" / "windows";
    else
        dir = std::filesystem::path(current_directory()) / "windows";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

// The "size needed or characters copied" convention of the folder routines.
DWORD copy_out(const std::string& s, LPSTR buf, DWORD size)
{
    if (s.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    DWORD need = static_cast<DWORD>(s.size() + 1);
    if (!buf || size < need)
        return need;
    std::memcpy(buf, s.c_str(), need);
    return need - 1;
}

} // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (hModule)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string path = executable_path();
    if (path.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() + 1 > nSize)
    {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return copy_out(windows_directory(), lpBuffer, uSize);
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    return copy_out(current_directory(), lpBuffer, nBufferLength);
}

namespace win32
{

void set_program_file_name(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_program_mutex);
    g_program_override = path;
}

} // namespace win32
