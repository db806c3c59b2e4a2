// The ten exports of the engine library over one engine of the process,
// driven by the monotonic clock.
//
// The engine is made at the first call and lives until the library is
// unloaded: a program may keep the record pointers it got across
// StartSs7Svr and CloseSs7Svr, which restart the engine in place. The exports
// take one lock, so that threads may call them at once; a record a program
// reads in place may change while another thread's call runs the engine, and
// a queue record stays valid until the next GetMsuQueue of any thread.
//
// The settings file is the first of: the file named by the environment
// variable KVSS7_INI; "kvss7.ini" in the current directory; "kvss7.ini" in the
// Windows folder (KV_WINDOWS_DIR, else $HOME/.kvsystem/windows). Without one
// the built-in network serves.
#include "kvss7/engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace
{

std::mutex g_lock;
std::unique_ptr<kvss7::Engine> g_engine;
char g_error[256];

uint64_t now_ms()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool read_file(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

kvss7::Config load_config()
{
    std::string text;
    if (const char* env = std::getenv("KVSS7_INI"); env && *env && read_file(env, &text))
        return kvss7::Config::parse(text);
    if (read_file("kvss7.ini", &text))
        return kvss7::Config::parse(text);
    std::string win;
    if (const char* env = std::getenv("KV_WINDOWS_DIR"); env && *env)
        win = env;
    else if (const char* home = std::getenv("HOME"); home && *home)
        win = std::string(home) + "/.kvsystem/windows";
    if (!win.empty() && read_file(win + "/kvss7.ini", &text))
        return kvss7::Config::parse(text);
    return kvss7::Config::defaults();
}

kvss7::Engine& engine()
{
    if (!g_engine)
        g_engine = std::make_unique<kvss7::Engine>(load_config());
    return *g_engine;
}

// Runs fn on the engine under the exports' lock.
template <typename F> auto with_engine(F fn)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return fn(engine());
}

} // namespace

#define KVSS7_EXPORT extern "C" __attribute__((visibility("default")))

// A restart reads the settings again.
KVSS7_EXPORT int StartSs7Svr()
{
    return with_engine(
        [](kvss7::Engine& e)
        {
            e.close();
            e.configure(load_config());
            const bool ok = e.start(now_ms());
            std::snprintf(g_error, sizeof g_error, "%s", ok ? "" : e.error_text());
            return ok ? 1 : 0;
        });
}

KVSS7_EXPORT void CloseSs7Svr()
{
    with_engine([](kvss7::Engine& e) { e.close(); });
}

KVSS7_EXPORT SS7_SERVER_INFO* GetServerInfo()
{
    return with_engine([](kvss7::Engine& e) { return e.server(); });
}
KVSS7_EXPORT SS7_CLIENT_INFO* GetClientInfo()
{
    return with_engine([](kvss7::Engine& e) { return e.clients(); });
}
KVSS7_EXPORT SS7_LINK_INFO* GetSs7LinkInfo()
{
    return with_engine([](kvss7::Engine& e) { return e.links(); });
}
KVSS7_EXPORT SS7_LINKSET_INFO* GetLinkSetInfo()
{
    return with_engine([](kvss7::Engine& e) { return e.linksets(); });
}
KVSS7_EXPORT SS7_DPC_INFO* GetDpcLinkInfo()
{
    return with_engine([](kvss7::Engine& e) { return e.dpcs(); });
}
// The text stays where it is; a start rewrites it.
KVSS7_EXPORT char* GetSs7ErrMsg()
{
    return g_error;
}

KVSS7_EXPORT uint16_t GetMsuQueue(int* link, uint8_t** record)
{
    return with_engine(
        [&](kvss7::Engine& e) -> uint16_t
        {
            e.advance_to(now_ms());
            return e.pop(link, record) ? 1 : 0;
        });
}

KVSS7_EXPORT int GwSwitch()
{
    return with_engine(
        [](kvss7::Engine& e)
        {
            e.advance_to(now_ms());
            return e.gw_switch();
        });
}
