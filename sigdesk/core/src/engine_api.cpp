#include "sigdesk/engine_api.h"
#include "sigdesk/strings.h"

#include "win32/dll.h"

#include <cstdio>

namespace sigdesk
{

const char kKvss7ModuleName[] = "Kvss7.DLL";
const char kKvkernModuleName[] = "kvkern.DLL";

ModuleOps ModuleOps::system()
{
    ModuleOps ops;
    ops.load = [](const char* name) -> void* { return LoadLibraryA(name); };
    ops.proc = [](void* module, const char* name) -> void*
    { return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)); };
    ops.free = [](void* module) { FreeLibrary(static_cast<HMODULE>(module)); };
    return ops;
}

Libraries::Libraries(ModuleOps ops) : ops_(std::move(ops)) {}

Libraries::~Libraries()
{
    FreeKvkernDll();
    FreeKvss7Dll();
}

namespace
{

std::string format1(const char* format, const char* arg)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, arg);
    return buf;
}

template <typename Fn> void bind(Fn* slot, void* p)
{
    *slot = reinterpret_cast<Fn>(p);
}

} // namespace

int Libraries::LoadKvss7Dll(std::string* error)
{
    void* module = ops_.load(kKvss7ModuleName);
    if (module == nullptr)
    {
        *error = format1(S(181), kKvss7ModuleName);
        return 0;
    }
    Kvss7Api api;
    struct Export
    {
        const char* name;
        std::function<void(void*)> set;
    };
    const Export exports[] = {
        {"StartSs7Svr", [&](void* p) { bind(&api.StartSs7Svr, p); }},
        {"CloseSs7Svr", [&](void* p) { bind(&api.CloseSs7Svr, p); }},
        {"GetServerInfo", [&](void* p) { bind(&api.GetServerInfo, p); }},
        {"GetClientInfo", [&](void* p) { bind(&api.GetClientInfo, p); }},
        {"GetSs7LinkInfo", [&](void* p) { bind(&api.GetSs7LinkInfo, p); }},
        {"GetLinkSetInfo", [&](void* p) { bind(&api.GetLinkSetInfo, p); }},
        {"GetDpcLinkInfo", [&](void* p) { bind(&api.GetDpcLinkInfo, p); }},
        {"GetSs7ErrMsg", [&](void* p) { bind(&api.GetSs7ErrMsg, p); }},
        {"GetMsuQueue", [&](void* p) { bind(&api.GetMsuQueue, p); }},
        {"GwSwitch", [&](void* p) { bind(&api.GwSwitch, p); }},
    };
    for (int i = 0; i < 10; ++i)
    {
        void* p = ops_.proc(module, exports[i].name);
        if (p == nullptr)
        {
            *error = format1(S(182 + i), kKvss7ModuleName);
            ops_.free(module);
            return 0;
        }
        exports[i].set(p);
    }
    kvss7_ = module;
    ss7_api_ = api;
    return 1;
}

void Libraries::FreeKvss7Dll()
{
    if (kvss7_ != nullptr)
    {
        ops_.free(kvss7_);
        kvss7_ = nullptr;
        ss7_api_ = Kvss7Api{};
    }
}

int Libraries::LoadKvkernDll(std::string* error)
{
    void* module = ops_.load(kKvkernModuleName);
    if (module == nullptr)
    {
        *error = "启动语音卡硬件设备驱动程序失败: 无法加载kvkern.dll模块!";
        return 0;
    }
    const char* names[3] = {"KvdSys_EnableBoard", "KvdSys_DisableBoard", "KvdSys_GetLastErrMsg"};
    void* procs[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        procs[i] = ops_.proc(module, names[i]);
        if (procs[i] == nullptr)
        {
            const std::string format =
                std::string("启动语音卡硬件设备驱动程序失败: \"") + names[i] + "()\" not found! DLL=%s!";
            *error = format1(format.c_str(), kKvkernModuleName);
            ops_.free(module);
            return 0;
        }
    }
    bind(&kern_api_.KvdSys_EnableBoard, procs[0]);
    bind(&kern_api_.KvdSys_DisableBoard, procs[1]);
    bind(&kern_api_.KvdSys_GetLastErrMsg, procs[2]);
    kvkern_ = module;
    return 1;
}

void Libraries::FreeKvkernDll()
{
    if (kvkern_ != nullptr)
    {
        ops_.free(kvkern_);
        kvkern_ = nullptr;
        kern_api_ = KvkernApi{};
    }
}

} // namespace sigdesk
