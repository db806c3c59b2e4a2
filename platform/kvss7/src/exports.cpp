// The ten exports of the engine library over one engine of the process,
// driven by the monotonic clock.
//
// The settings file is the first of: the file named by the environment
// variable KVSS7_INI; "kvss7.ini" in the current directory; "kvss7.ini" in the
// Windows folder (KV_WINDOWS_DIR, else $HOME/.kvsystem/windows). Without one
// the built-in network serves.
#include "kvss7/engine.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<kvss7::Engine> g_engine;
std::string g_error;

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

} // namespace

#define KVSS7_EXPORT extern "C" __attribute__((visibility("default")))

KVSS7_EXPORT int StartSs7Svr()
{
    g_engine.reset();
    kvss7::Engine& e = engine();
    if (!e.start(now_ms())) {
        g_error = e.error_text();
        return 0;
    }
    g_error.clear();
    return 1;
}

KVSS7_EXPORT void CloseSs7Svr()
{
    if (g_engine)
        g_engine->close();
}

KVSS7_EXPORT SS7_SERVER_INFO* GetServerInfo() { return engine().server(); }
KVSS7_EXPORT SS7_CLIENT_INFO* GetClientInfo() { return engine().clients(); }
KVSS7_EXPORT SS7_LINK_INFO* GetSs7LinkInfo() { return engine().links(); }
KVSS7_EXPORT SS7_LINKSET_INFO* GetLinkSetInfo() { return engine().linksets(); }
KVSS7_EXPORT SS7_DPC_INFO* GetDpcLinkInfo() { return engine().dpcs(); }
KVSS7_EXPORT char* GetSs7ErrMsg() { return g_error.data(); }

KVSS7_EXPORT uint16_t GetMsuQueue(int* link, uint8_t** record)
{
    kvss7::Engine& e = engine();
    e.advance_to(now_ms());
    return e.pop(link, record) ? 1 : 0;
}

KVSS7_EXPORT int GwSwitch()
{
    kvss7::Engine& e = engine();
    e.advance_to(now_ms());
    return e.gw_switch();
}
