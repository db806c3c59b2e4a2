// The calls this library does not serve yet: each fails with -1 and a last
// error that names the call. Call control of the digital spans (SS7 TUP and
// ISUP, ISDN, SS1 call set-up) is among them.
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

int NoCallControl(const char* call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Enabled())
        return Fail(kErrNotEnabled, "the boards are not enabled");
    return Fail(kErrNotAvailable,
                std::string(call) + " is not available: this board library has no call control of the spans");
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

    // ---- KvdChl ----

    int KvdChl_GetEchoTrapStat(int)
    {
        return NotAvailable("KvdChl_GetEchoTrapStat");
    }

    int KvdChl_EnableEchoTrap(int, int)
    {
        return NotAvailable("KvdChl_EnableEchoTrap");
    }

    int KvdChl_DisconnectReasonGet(int)
    {
        return NoCallControl("KvdChl_DisconnectReasonGet");
    }

    int KvdChl_GetCallFailReason(int)
    {
        return NoCallControl("KvdChl_GetCallFailReason");
    }

    int KvdChl_Pickup(int)
    {
        return NoCallControl("KvdChl_Pickup");
    }

    int KvdChl_AnswerCall(int)
    {
        return NoCallControl("KvdChl_AnswerCall");
    }

    int KvdChl_ClearCall(int)
    {
        return NoCallControl("KvdChl_ClearCall");
    }

    int KvdChl_CallOut(int, const char*, const char*)
    {
        return NoCallControl("KvdChl_CallOut");
    }

    int KvdChl_SetLocalNumber(int, const char*)
    {
        return NoCallControl("KvdChl_SetLocalNumber");
    }

    int KvdChl_SubsequentAddr(int, const char*)
    {
        return NoCallControl("KvdChl_SubsequentAddr");
    }

    int KvdChl_ClearCallerNumber(int)
    {
        return NoCallControl("KvdChl_ClearCallerNumber");
    }

    int KvdChl_SetOriginalNumber(int, const char*)
    {
        return NoCallControl("KvdChl_SetOriginalNumber");
    }

    int KvdChl_SetAcm(int)
    {
        return NoCallControl("KvdChl_SetAcm");
    }

    int KvdChl_SetAcmEx(int, int)
    {
        return NoCallControl("KvdChl_SetAcmEx");
    }

    int KvdChl_GetAcm(int)
    {
        return NoCallControl("KvdChl_GetAcm");
    }

    int KvdChl_SetAutoSendAcm(int, int)
    {
        return NoCallControl("KvdChl_SetAutoSendAcm");
    }

    int KvdChl_GetAutoSendAcm(int)
    {
        return NoCallControl("KvdChl_GetAutoSendAcm");
    }

    int KvdChl_LocalBlock(int)
    {
        return NoCallControl("KvdChl_LocalBlock");
    }

    int KvdChl_SearchIdleChCallout(int, int)
    {
        return NoCallControl("KvdChl_SearchIdleChCallout");
    }

    int KvdChl_QueryCallOutProc(int)
    {
        return NoCallControl("KvdChl_QueryCallOutProc");
    }

    // ---- KvdVox ----

    int KvdVox_BlockRemoteCh(int)
    {
        return NoCallControl("KvdVox_BlockRemoteCh");
    }

    int KvdVox_UnblockRemoteCh(int)
    {
        return NoCallControl("KvdVox_UnblockRemoteCh");
    }

    int KvdVox_SetPlayToBus(int, int)
    {
        return NotAvailable("KvdVox_SetPlayToBus");
    }
}
