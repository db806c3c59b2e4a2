// A test double of the three board-library calls that gateway mode uses.
// Built as its own shared library; a test puts it where the module rule
// finds "kvkern.DLL" (a folder with libkvkern.so pointing at it, named by
// KV_MODULE_PATH).
//
// KvdSys_EnableBoard returns 0, or -1 when the environment variable
// KVKERN_DOUBLE_ENABLE_ERROR is set: its text is then what
// KvdSys_GetLastErrMsg hands out. KvdDouble_Calls reports how often the two
// board calls ran since the library was loaded, for the test to check.
#include "kvkern.h"

#include <cstdio>
#include <cstdlib>

namespace
{
int g_enables = 0;
int g_disables = 0;
char g_error[KVD_LASTERR_SIZE] = "";
} // namespace

int KvdSys_EnableBoard(void)
{
    ++g_enables;
    const char* fail = std::getenv("KVKERN_DOUBLE_ENABLE_ERROR");
    if (fail != nullptr)
    {
        std::snprintf(g_error, sizeof g_error, "%s", fail);
        return -1;
    }
    g_error[0] = '\0';
    return 0;
}

int KvdSys_DisableBoard(void)
{
    ++g_disables;
    return 0;
}

int KvdSys_GetLastErrMsg(char* text)
{
    if (text == nullptr)
        return -1;
    std::snprintf(text, KVD_LASTERR_SIZE, "%s", g_error);
    return 0;
}

extern "C" KVD_API void KvdDouble_Calls(int* enables, int* disables)
{
    if (enables)
        *enables = g_enables;
    if (disables)
        *disables = g_disables;
}
