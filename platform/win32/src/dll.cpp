// Modules over the dynamic loader; see win32/dll.h for the naming rule.
#include "win32/dll.h"
#include "win32/module.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>

namespace
{

std::mutex g_sink_mutex;
std::function<void(const char*)> g_sink;

bool is_file(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string program_folder()
{
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return {};
    std::string path(buf, n);
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> search_folders()
{
    std::vector<std::string> folders;
    std::string own = program_folder();
    if (!own.empty())
        folders.push_back(own);
    if (const char* env = std::getenv("KV_MODULE_PATH"))
    {
        std::string list(env);
        size_t start = 0;
        while (start <= list.size())
        {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos)
                colon = list.size();
            if (colon > start)
                folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return folders;
}

} // namespace

namespace win32
{

std::string module_library_name(const std::string& module_name)
{
    std::string name = module_name;
    auto sep = name.find_last_of("\\/");
    if (sep != std::string::npos)
        name = name.substr(sep + 1);
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.resize(name.size() - 4);
    if (name.empty())
        return {};
    return "lib" + name + ".so";
}

void set_debug_output_sink(std::function<void(const char*)> sink)
{
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    g_sink = std::move(sink);
}

} // namespace win32

extern "C" HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (lpLibFileName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string file = win32::module_library_name(lpLibFileName);
    if (file.empty())
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    for (const auto& folder : search_folders())
    {
        const std::string path = folder + "/" + file;
        if (!is_file(path))
            continue;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (hModule == nullptr || lpProcName == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = ::dlsym(hModule, lpProcName);
    if (sym == nullptr)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

extern "C" BOOL FreeLibrary(HMODULE hLibModule)
{
    if (hLibModule == nullptr || ::dlclose(hLibModule) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (lpOutputString == nullptr)
        return;
    std::function<void(const char*)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sink_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(lpOutputString);
    else
        std::fputs(lpOutputString, stderr);
}
