#include "fake_engine.h"

#include <cstring>
#include <memory>

namespace fake
{

namespace
{

std::unique_ptr<Engine> g;
int g_kvss7_token, g_kvkern_token;

int StartSs7Svr()
{
    ++g->starts;
    return g->start_result;
}
void CloseSs7Svr()
{
    ++g->closes;
}
SS7_SERVER_INFO* GetServerInfo()
{
    return &g->server;
}
SS7_CLIENT_INFO* GetClientInfo()
{
    return g->clients;
}
SS7_LINK_INFO* GetSs7LinkInfo()
{
    return g->links;
}
SS7_LINKSET_INFO* GetLinkSetInfo()
{
    return g->linksets;
}
SS7_DPC_INFO* GetDpcLinkInfo()
{
    return g->dpcs;
}
char* GetSs7ErrMsg()
{
    return g->error.data();
}
uint16_t GetMsuQueue(int* link, uint8_t** record)
{
    if (g->queue.empty())
        return 0;
    g->current = std::move(g->queue.front().second);
    *link = g->queue.front().first;
    g->queue.pop_front();
    *record = g->current.data();
    return 1;
}
int GwSwitch()
{
    ++g->switches;
    return g->switch_result;
}
int KvdSys_EnableBoard()
{
    ++g->enables;
    return g->enable_result;
}
int KvdSys_DisableBoard()
{
    ++g->disables;
    return 0;
}
int KvdSys_GetLastErrMsg(char* text)
{
    std::snprintf(text, 300, "%s", g->kern_error.c_str());
    return 0;
}

void* fn(const char* name)
{
    struct
    {
        const char* name;
        void* p;
    } table[] = {
        {"StartSs7Svr", reinterpret_cast<void*>(StartSs7Svr)},
        {"CloseSs7Svr", reinterpret_cast<void*>(CloseSs7Svr)},
        {"GetServerInfo", reinterpret_cast<void*>(GetServerInfo)},
        {"GetClientInfo", reinterpret_cast<void*>(GetClientInfo)},
        {"GetSs7LinkInfo", reinterpret_cast<void*>(GetSs7LinkInfo)},
        {"GetLinkSetInfo", reinterpret_cast<void*>(GetLinkSetInfo)},
        {"GetDpcLinkInfo", reinterpret_cast<void*>(GetDpcLinkInfo)},
        {"GetSs7ErrMsg", reinterpret_cast<void*>(GetSs7ErrMsg)},
        {"GetMsuQueue", reinterpret_cast<void*>(GetMsuQueue)},
        {"GwSwitch", reinterpret_cast<void*>(GwSwitch)},
        {"KvdSys_EnableBoard", reinterpret_cast<void*>(KvdSys_EnableBoard)},
        {"KvdSys_DisableBoard", reinterpret_cast<void*>(KvdSys_DisableBoard)},
        {"KvdSys_GetLastErrMsg", reinterpret_cast<void*>(KvdSys_GetLastErrMsg)},
    };
    for (auto& e : table)
        if (std::strcmp(e.name, name) == 0)
            return e.p;
    return nullptr;
}

} // namespace

Engine& engine()
{
    return *g;
}

void reset()
{
    g = std::make_unique<Engine>();
}

sigdesk::ModuleOps modules()
{
    sigdesk::ModuleOps ops;
    ops.load = [](const char* name) -> void*
    {
        g->loaded_names.push_back(name);
        if (std::strcmp(name, "Kvss7.DLL") == 0 && g->kvss7_present)
        {
            ++g->loads;
            return &g_kvss7_token;
        }
        if (std::strcmp(name, "kvkern.DLL") == 0 && g->kvkern_present)
        {
            ++g->loads;
            return &g_kvkern_token;
        }
        return nullptr;
    };
    ops.proc = [](void*, const char* name) -> void* { return g->missing.count(name) ? nullptr : fn(name); };
    ops.free = [](void*) { ++g->frees; };
    return ops;
}

} // namespace fake
