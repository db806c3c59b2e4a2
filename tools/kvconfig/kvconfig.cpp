// kvconfig: the configuration tool of the installation, in its command-line
// form. It loads KvPciInfo by name, lists the boards it finds and, with
// --write, writes the default configuration (kvcfg.ini and prompt.ini next to
// this program).
#include "kvboardmodels.h"
#include "kvpciinfo.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <dlfcn.h>

namespace
{

constexpr const char* kLibraryName = "libKvPciInfo.so";

struct Library
{
    void* handle = nullptr;
    PFN_KvPciLoadBoardInfo load = nullptr;
    PFN_KvPciGetTotalBoard total = nullptr;
    PFN_KvPciGetBoardType type = nullptr;
    PFN_KvPciGetBoardSerialNo serial = nullptr;
    PFN_KvPciMakeDefaultCfg make_default = nullptr;
};

template <typename F> bool resolve(void* handle, const char* name, F* fn)
{
    *fn = reinterpret_cast<F>(dlsym(handle, name));
    if (!*fn)
        std::fprintf(stderr, "kvconfig: %s: no entry point %s\n", kLibraryName, name);
    return *fn != nullptr;
}

std::string program_folder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The library is looked for as a program's libraries are: in the program's
// own folder, in the library folder beside it (../lib), then on the system's
// library path.
void* load_by_name(std::string* error)
{
    const std::string folder = program_folder();
    for (const std::string& candidate :
         {folder + "/" + kLibraryName, folder + "/../lib/" + kLibraryName, std::string(kLibraryName)})
    {
        if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate))
            continue;
        if (void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return h;
        const char* e = dlerror();
        *error = e ? e : "unknown error";
    }
    return nullptr;
}

bool open_library(Library* lib)
{
    std::string error = "not found";
    lib->handle = load_by_name(&error);
    if (!lib->handle)
    {
        std::fprintf(stderr, "kvconfig: cannot load %s: %s\n", kLibraryName, error.c_str());
        return false;
    }
    return resolve(lib->handle, "KvPciLoadBoardInfo", &lib->load) &&
           resolve(lib->handle, "KvPciGetTotalBoard", &lib->total) &&
           resolve(lib->handle, "KvPciGetBoardType", &lib->type) &&
           resolve(lib->handle, "KvPciGetBoardSerialNo", &lib->serial) &&
           resolve(lib->handle, "KvPciMakeDefaultCfg", &lib->make_default);
}

bool parse_int(const char* text, int* value)
{
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, *value);
    return ec == std::errc() && p == end && p != text;
}

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: kvconfig [--write] [--mode N] [--spy N] [--gain N]\n"
                      "  Lists the boards found through the driver's devices.\n"
                      "  --write    also writes the default kvcfg.ini and prompt.ini next to this program\n"
                      "  --mode N   signalling mode of the spans: 0 user side, 2 network side (default 0)\n"
                      "  --spy N    1 to set the spans up for monitoring (default 0)\n"
                      "  --gain N   receive gain of the spans (default 0)\n");
}

int list_boards(const Library& lib)
{
    int status = 0;
    if (lib.load() != 0)
    {
        std::fprintf(stderr,
                     "kvconfig: a board device did not answer the model query; the list ends there\n");
        status = 1;
    }
    int total = lib.total();
    std::printf("Boards found: %d\n", total);
    for (int i = 0; i < total; ++i)
    {
        int code = 0;
        char serial[32] = {};
        if (lib.type(i, &code) != 0 || lib.serial(i, serial) != 0)
        {
            std::fprintf(stderr, "kvconfig: board %d cannot be queried\n", i);
            status = 1;
            continue;
        }
        const KV_BOARD_MODEL* model = KvFindBoardModel(static_cast<uint32_t>(code));
        std::printf("Board %d: model %d %s, serial number %s\n", i, code, model ? model->szName : "(unknown)",
                    serial);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    bool write = false;
    int mode = 0, spy = 0, gain = 0;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        int* target = nullptr;
        if (!std::strcmp(a, "--write"))
        {
            write = true;
            continue;
        }
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h"))
        {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(a, "--mode"))
            target = &mode;
        else if (!std::strcmp(a, "--spy"))
            target = &spy;
        else if (!std::strcmp(a, "--gain"))
            target = &gain;
        if (!target || i + 1 >= argc || !parse_int(argv[i + 1], target))
        {
            std::fprintf(stderr, "kvconfig: bad argument '%s'\n", a);
            usage(stderr);
            return 2;
        }
        ++i;
    }

    Library lib;
    if (!open_library(&lib))
        return 1;
    int status = list_boards(lib);
    if (write)
    {
        const std::string folder = program_folder();
        int n = lib.make_default(mode, spy, gain);
        if (n < 0)
        {
            std::fprintf(
                stderr,
                "kvconfig: the default configuration cannot be written to %s/kvcfg.ini and %s/prompt.ini\n",
                folder.c_str(), folder.c_str());
            return 1;
        }
        std::printf("Default configuration written for %d board(s): %s/kvcfg.ini and %s/prompt.ini\n", n,
                    folder.c_str(), folder.c_str());
    }
    return status;
}
