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

    int KvdSys_ReadBoardUserData(int, uint8_t*, int)
    {
        return NotAvailable("KvdSys_ReadBoardUserData");
    }

    int KvdSys_WriteBoardUserData(int, const uint8_t*, int)
    {
        return NotAvailable("KvdSys_WriteBoardUserData");
    }

    int KvdSys_EnableJkWatchDog(int, int)
    {
        return NotAvailable("KvdSys_EnableJkWatchDog");
    }

    int KvdSys_SetJkWatchDog(int)
    {
        return NotAvailable("KvdSys_SetJkWatchDog");
    }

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

    // ---- KvdLnk ----

    int KvdLnk_InterLinkSet(int, int, int, int)
    {
        return NotAvailable("KvdLnk_InterLinkSet");
    }

    int KvdLnk_InterLinkClr(int, int)
    {
        return NotAvailable("KvdLnk_InterLinkClr");
    }

    int KvdLnk_LinkFromCh(int, int, int)
    {
        return NotAvailable("KvdLnk_LinkFromCh");
    }

    int KvdLnk_StopLinkFromCh(int, int)
    {
        return NotAvailable("KvdLnk_StopLinkFromCh");
    }

    int KvdLnk_LinkFromChList(int, int, const int*, int)
    {
        return NotAvailable("KvdLnk_LinkFromChList");
    }

    int KvdLnk_StopLinkFromChList(int, const int*, int)
    {
        return NotAvailable("KvdLnk_StopLinkFromChList");
    }

    int KvdLnk_StopChBusLink(int)
    {
        return NotAvailable("KvdLnk_StopChBusLink");
    }

    int KvdLnk_LinkToCTBus(int, int)
    {
        return NotAvailable("KvdLnk_LinkToCTBus");
    }

    int KvdLnk_StopLinkToCTBus(int, int)
    {
        return NotAvailable("KvdLnk_StopLinkToCTBus");
    }

    int KvdLnk_LinkFromCTBus(int, int, int)
    {
        return NotAvailable("KvdLnk_LinkFromCTBus");
    }

    int KvdLnk_StopLinkFromCTBus(int, int)
    {
        return NotAvailable("KvdLnk_StopLinkFromCTBus");
    }

    int KvdLnk_GetChBusInfo(int, const KVD_BUS_INFO**)
    {
        return NotAvailable("KvdLnk_GetChBusInfo");
    }

    int KvdLnk_EstablishConf(int, int, int, int, int)
    {
        return NotAvailable("KvdLnk_EstablishConf");
    }

    int KvdLnk_DelConf(int)
    {
        return NotAvailable("KvdLnk_DelConf");
    }

    int KvdLnk_AddToConf(int, int, uint16_t, int, int, int, uint16_t)
    {
        return NotAvailable("KvdLnk_AddToConf");
    }

    int KvdLnk_LeaveConf(int)
    {
        return NotAvailable("KvdLnk_LeaveConf");
    }

    int KvdLnk_GetTotalConfInSys(void)
    {
        return NotAvailable("KvdLnk_GetTotalConfInSys");
    }

    int KvdLnk_GetConfIdInSys(int32_t*)
    {
        return NotAvailable("KvdLnk_GetConfIdInSys");
    }

    int KvdLnk_GetConfInfo(int, KVD_CONF_INFO*)
    {
        return NotAvailable("KvdLnk_GetConfInfo");
    }

    int KvdLnk_GetConfPartyId(int, int32_t*)
    {
        return NotAvailable("KvdLnk_GetConfPartyId");
    }

    int KvdLnk_GetConfPartyInfo(int, int, int*, uint16_t*, int*, int*)
    {
        return NotAvailable("KvdLnk_GetConfPartyInfo");
    }

    int KvdLnk_GetConfCfgInfo(uint16_t*, uint16_t*, uint16_t*, uint16_t*)
    {
        return NotAvailable("KvdLnk_GetConfCfgInfo");
    }
}
