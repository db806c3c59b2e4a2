// The calls this library does not serve yet: each fails with -1 and a last
// error that names the call.
#include "library.h"

using namespace kvkern::lib;

namespace
{

int NotAvailable(const char* call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled");
    return Fail(kErrNotAvailable, std::string(call) + " is not available in this board library");
}

} // namespace

extern "C"
{

    // ---- KvdSys ----

    // Callable without running boards, as the configuration program's work.
    int KvdSys_MakeDefaultCfg(void)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Fail(kErrNotAvailable, "KvdSys_MakeDefaultCfg is not available in this board library: the "
                                      "configuration program writes kvcfg.ini and prompt.ini");
    }

    // ---- KvdVox ----

    int KvdVox_BlockRemoteCh(int)
    {
        return NotAvailable("KvdVox_BlockRemoteCh");
    }

    int KvdVox_UnblockRemoteCh(int)
    {
        return NotAvailable("KvdVox_UnblockRemoteCh");
    }

    int KvdVox_SetPlayToBus(int, int)
    {
        return NotAvailable("KvdVox_SetPlayToBus");
    }
}
