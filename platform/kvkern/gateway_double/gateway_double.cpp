// A test double of the three board-library calls that gateway mode uses.
// Built as its own shared library; a test puts it where the module rule
// finds "kvkern.DLL" (a folder with libkvkern.so pointing at it, named by
// KV_MODULE_PATH).
//
// KvdSys_EnableBoard returns 0, or -1 when the environment variable
// KVKERN_DOUBLE_ENABLE_ERROR is set: its text is then what
// KvdSys_GetLastErrMsg hands out. KvdDouble_Calls reports how often the two
// board calls ran since the library was loaded, for the test to check.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int g_enables = 0;
int g_disables = 0;
char g_error[300] = "";
} // namespace

#define KVKERN_EXPORT extern "C" __attribute__((visibility("default")))

KVKERN_EXPORT int KvdSys_EnableBoard()
{
    ++g_enables;
    const char* fail = std::getenv("KVKERN_DOUBLE_ENABLE_ERROR");
    if (fail != nullptr) {
        std::snprintf(g_error, sizeof g_error, "%s", fail);
        return -1;
    }
    g_error[0] = '\0';
    return 0;
}

KVKERN_EXPORT int KvdSys_DisableBoard()
{
    ++g_disables;
    return 0;
}

// The caller passes 300 bytes.
KVKERN_EXPORT int KvdSys_GetLastErrMsg(char* text)
{
    if (text == nullptr)
        return -1;
    std::snprintf(text, 300, "%s", g_error);
    return 0;
}

KVKERN_EXPORT void KvdDouble_Calls(int* enables, int* disables)
{
    if (enables)
        *enables = g_enables;
    if (disables)
        *disables = g_disables;
}
