// The two libraries the console loads by name: the SS7 engine "Kvss7.DLL"
// (ten exports) and, in gateway mode, the board library "kvkern.DLL" (three
// calls). Loading goes through a ModuleOps table so that tests can hand in
// libraries of their own; by default it is LoadLibraryA / GetProcAddress /
// FreeLibrary.
#pragma once

#include "kvss7/kvss7.h"

#include <functional>
#include <string>

namespace sigdesk
{

struct ModuleOps
{
    std::function<void*(const char* name)> load;
    std::function<void*(void* module, const char* export_name)> proc;
    std::function<void(void* module)> free;
    static ModuleOps system();
};

struct Kvss7Api
{
    PFN_StartSs7Svr StartSs7Svr = nullptr;
    PFN_CloseSs7Svr CloseSs7Svr = nullptr;
    PFN_GetServerInfo GetServerInfo = nullptr;
    PFN_GetClientInfo GetClientInfo = nullptr;
    PFN_GetSs7LinkInfo GetSs7LinkInfo = nullptr;
    PFN_GetLinkSetInfo GetLinkSetInfo = nullptr;
    PFN_GetDpcLinkInfo GetDpcLinkInfo = nullptr;
    PFN_GetSs7ErrMsg GetSs7ErrMsg = nullptr;
    PFN_GetMsuQueue GetMsuQueue = nullptr;
    PFN_GwSwitch GwSwitch = nullptr;
};

typedef int (*PFN_KvdSys_EnableBoard)();
typedef int (*PFN_KvdSys_DisableBoard)();
typedef int (*PFN_KvdSys_GetLastErrMsg)(char* text);

struct KvkernApi
{
    PFN_KvdSys_EnableBoard KvdSys_EnableBoard = nullptr;
    PFN_KvdSys_DisableBoard KvdSys_DisableBoard = nullptr;
    PFN_KvdSys_GetLastErrMsg KvdSys_GetLastErrMsg = nullptr;
};

extern const char kKvss7ModuleName[];  // "Kvss7.DLL"
extern const char kKvkernModuleName[]; // "kvkern.DLL"

// The loaded libraries of the console.
class Libraries
{
  public:
    explicit Libraries(ModuleOps ops);
    ~Libraries();
    Libraries(const Libraries&) = delete;
    Libraries& operator=(const Libraries&) = delete;

    // 1, or 0 with the failure text in *error.
    int LoadKvss7Dll(std::string* error);
    void FreeKvss7Dll();
    int LoadKvkernDll(std::string* error);
    void FreeKvkernDll();

    bool kvss7_loaded() const { return kvss7_ != nullptr; }
    bool kvkern_loaded() const { return kvkern_ != nullptr; }
    const Kvss7Api& ss7() const { return ss7_api_; }
    const KvkernApi& kern() const { return kern_api_; }

  private:
    ModuleOps ops_;
    void* kvss7_ = nullptr;
    void* kvkern_ = nullptr;
    Kvss7Api ss7_api_;
    KvkernApi kern_api_;
};

} // namespace sigdesk
