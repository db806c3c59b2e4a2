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

    // ---- KvdVox ----

    int KvdVox_GetTmEnergy(int)
    {
        return NotAvailable("KvdVox_GetTmEnergy");
    }

    int KvdVox_GetToneAnalyzeResult(int)
    {
        return NotAvailable("KvdVox_GetToneAnalyzeResult");
    }

    int KvdVox_GetPeakFreq(int)
    {
        return NotAvailable("KvdVox_GetPeakFreq");
    }

    int KvdVox_QueryIsSound(int)
    {
        return NotAvailable("KvdVox_QueryIsSound");
    }

    int KvdVox_GetNoSoundTime(int)
    {
        return NotAvailable("KvdVox_GetNoSoundTime");
    }

    int KvdVox_BlockRemoteCh(int)
    {
        return NoCallControl("KvdVox_BlockRemoteCh");
    }

    int KvdVox_UnblockRemoteCh(int)
    {
        return NoCallControl("KvdVox_UnblockRemoteCh");
    }

    int KvdVox_SetIgnoreLineVoltage(int, int)
    {
        return NotAvailable("KvdVox_SetIgnoreLineVoltage");
    }

    int KvdVox_PauseFilePlay(int)
    {
        return NotAvailable("KvdVox_PauseFilePlay");
    }

    int KvdVox_RestartFilePlay(int)
    {
        return NotAvailable("KvdVox_RestartFilePlay");
    }

    int KvdVox_FileListAppend(int, const char*, int, int, int)
    {
        return NotAvailable("KvdVox_FileListAppend");
    }

    int KvdVox_FileListDelete(int)
    {
        return NotAvailable("KvdVox_FileListDelete");
    }

    int KvdVox_FileListPlayStart(int)
    {
        return NotAvailable("KvdVox_FileListPlayStart");
    }

    int KvdVox_MemListAppend(const void*, int, int)
    {
        return NotAvailable("KvdVox_MemListAppend");
    }

    int KvdVox_MemListDelet(void)
    {
        return NotAvailable("KvdVox_MemListDelet");
    }

    int KvdVox_MemListPlayStart(int, const uint16_t*, int)
    {
        return NotAvailable("KvdVox_MemListPlayStart");
    }

    int KvdVox_StartPlayPromptString(int, const char*)
    {
        return NotAvailable("KvdVox_StartPlayPromptString");
    }

    int KvdVox_GetMaxPromtSeg(void)
    {
        return NotAvailable("KvdVox_GetMaxPromtSeg");
    }

    int KvdVox_SetMaxPromtSeg(unsigned int)
    {
        return NotAvailable("KvdVox_SetMaxPromtSeg");
    }

    int KvdVox_AppendDataToPromt(int, const char*, int, const char*, int, int)
    {
        return NotAvailable("KvdVox_AppendDataToPromt");
    }

    int KvdVox_DelDataToPromt(int)
    {
        return NotAvailable("KvdVox_DelDataToPromt");
    }

    int KvdVox_PlayVolumeAdjust(int, int)
    {
        return NotAvailable("KvdVox_PlayVolumeAdjust");
    }

    int KvdVox_SetStopPlayCond(int, int, int, const char*)
    {
        return NotAvailable("KvdVox_SetStopPlayCond");
    }

    int KvdVox_SetPlayToBus(int, int)
    {
        return NotAvailable("KvdVox_SetPlayToBus");
    }

    int KvdVox_RecVolumeAdjust(int, int)
    {
        return NotAvailable("KvdVox_RecVolumeAdjust");
    }

    int KvdVox_SetBidirRec(int, int, int)
    {
        return NotAvailable("KvdVox_SetBidirRec");
    }

    int KvdVox_GetBidirRec(int, int*, int*)
    {
        return NotAvailable("KvdVox_GetBidirRec");
    }

    int KvdVox_SetAGCRecFlag(int, int)
    {
        return NotAvailable("KvdVox_SetAGCRecFlag");
    }

    int KvdVox_GetAGCRecFlag(int)
    {
        return NotAvailable("KvdVox_GetAGCRecFlag");
    }

    int KvdVox_BeginWaitDtmf(int, const char*, uint16_t, uint16_t, int)
    {
        return NotAvailable("KvdVox_BeginWaitDtmf");
    }

    int KvdVox_QueryWaitDtmf(int, char*)
    {
        return NotAvailable("KvdVox_QueryWaitDtmf");
    }

    int KvdVox_SetRcvDTMFSens(int, int)
    {
        return NotAvailable("KvdVox_SetRcvDTMFSens");
    }

    int KvdVox_GetRcvDTMFSens(int)
    {
        return NotAvailable("KvdVox_GetRcvDTMFSens");
    }

    int KvdVox_SetSendTonePara(int, int, int, int, int)
    {
        return NotAvailable("KvdVox_SetSendTonePara");
    }

    int KvdVox_GetSendTonePara(int, int*, int*, int*, int*)
    {
        return NotAvailable("KvdVox_GetSendTonePara");
    }

    int KvdVox_SetMinVocEnergy(int, int)
    {
        return NotAvailable("KvdVox_SetMinVocEnergy");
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

    // ---- KvdSs7 ----

    int KvdSs7_SendMsu(uint16_t, const uint8_t*)
    {
        return NotAvailable("KvdSs7_SendMsu");
    }

    int KvdSs7_SendMtp2Msu(int, const uint8_t*, int)
    {
        return NotAvailable("KvdSs7_SendMtp2Msu");
    }

    int KvdSs7_GetMtp2Msu(int, uint8_t*, int)
    {
        return NotAvailable("KvdSs7_GetMtp2Msu");
    }

    int KvdSs7_GetMtp2State(int)
    {
        return NotAvailable("KvdSs7_GetMtp2State");
    }

    int KvdSs7_GetMaxMtp2Link(void)
    {
        return NotAvailable("KvdSs7_GetMaxMtp2Link");
    }

    int KvdSs7_GetMsu(const uint8_t**)
    {
        return NotAvailable("KvdSs7_GetMsu");
    }

    // ---- KvdSpy ----

    int KvdSpy_GetState(int)
    {
        return NotAvailable("KvdSpy_GetState");
    }

    int KvdSpy_GetCallerId(int, char*)
    {
        return NotAvailable("KvdSpy_GetCallerId");
    }

    int KvdSpy_GetCalleeId(int, char*)
    {
        return NotAvailable("KvdSpy_GetCalleeId");
    }

    int KvdSpy_GetReleaseCause(int)
    {
        return NotAvailable("KvdSpy_GetReleaseCause");
    }

    int KvdSpy_StartRecToFile(int, uint16_t, const char*, int, int, int, int, int)
    {
        return NotAvailable("KvdSpy_StartRecToFile");
    }

    int KvdSpy_StopRecToFile(int)
    {
        return NotAvailable("KvdSpy_StopRecToFile");
    }

    int KvdSpy_GetCallInCh(int)
    {
        return NotAvailable("KvdSpy_GetCallInCh");
    }

    int KvdSpy_GetCallOutCh(int)
    {
        return NotAvailable("KvdSpy_GetCallOutCh");
    }

    int KvdSpy_GetLinkStatus(int, uint8_t)
    {
        return NotAvailable("KvdSpy_GetLinkStatus");
    }

    // ---- KvdHdlc ----

    int KvdHdlc_StartRcv(int, int, int)
    {
        return NotAvailable("KvdHdlc_StartRcv");
    }

    int KvdHdlc_GetMsu(const uint8_t**)
    {
        return NotAvailable("KvdHdlc_GetMsu");
    }

    int KvdHdlc_GetToFile(int, const char*, int, int)
    {
        return NotAvailable("KvdHdlc_GetToFile");
    }

    int KvdHdlc_StopGetToFile(int)
    {
        return NotAvailable("KvdHdlc_StopGetToFile");
    }

    int KvdHdlc_GetToMem(int, void*, int, int, int, int)
    {
        return NotAvailable("KvdHdlc_GetToMem");
    }

    int KvdHdlc_StopGetToMem(int)
    {
        return NotAvailable("KvdHdlc_StopGetToMem");
    }

    int KvdHdlc_ClrRcvBuf(int)
    {
        return NotAvailable("KvdHdlc_ClrRcvBuf");
    }
}
