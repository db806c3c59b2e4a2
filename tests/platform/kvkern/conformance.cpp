// The board API library's conventions, checked against whichever
// implementation the test program links (see conformance.h).
#include "conformance.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kvkern::conformance
{

namespace
{

constexpr unsigned char kGuard = 0xA5;

// The last error text, read into a buffer larger than the documented one.
std::string last_error(bool* within_limit)
{
    unsigned char buf[KVD_LASTERR_SIZE + 64];
    std::memset(buf, kGuard, sizeof buf);
    KvdSys_GetLastErrMsg(reinterpret_cast<char*>(buf));
    const void* nul = std::memchr(buf, 0, KVD_LASTERR_SIZE);
    *within_limit = nul != nullptr && std::all_of(buf + KVD_LASTERR_SIZE, buf + sizeof buf,
                                                  [](unsigned char c) { return c == kGuard; });
    return nul ? std::string(reinterpret_cast<char*>(buf)) : std::string();
}

// A failure: -1, and a non-empty error text within its 300 bytes.
::testing::AssertionResult fails(int result)
{
    if (result != -1)
        return ::testing::AssertionFailure() << "result " << result << ", expected -1";
    bool within = false;
    std::string text = last_error(&within);
    if (!within)
        return ::testing::AssertionFailure() << "the error text runs past " << KVD_LASTERR_SIZE << " bytes";
    if (text.empty())
        return ::testing::AssertionFailure() << "no error text";
    return ::testing::AssertionSuccess();
}

// A refused enable: not 0, with an error text.
::testing::AssertionResult enable_refused(int result)
{
    if (result == 0)
        return ::testing::AssertionFailure() << "the enable succeeded";
    return fails(-1);
}

enum class Index
{
    None,
    Channel,
    Span,
    Circuit,
    Board
};

// Every call that needs running boards, with the number that the index
// puts in the channel, span, circuit or board argument named by `kind`
// (other arguments are valid).
struct Row
{
    const char* fn;
    Index kind;
    std::function<int(int)> call;
};

const uint8_t kSltm[11] = {0x81, 0x11, 0x01, 0x01, 0x02, 0x02, 0x02, 0x00, 0x11, 0x10, 0x00};

const std::vector<Row>& rows()
{
    static char text[KVD_WAITDTMF_SIZE];
    static char digit;
    static int a, b, c, d;
    static uint16_t w1, w2, w3, w4;
    static uint8_t data[KVD_USER_DATA_SIZE];
    static uint8_t msu[300];
    static const uint8_t* frame;
    static const KVD_BUS_INFO* bus;
    static KVD_PLAY_INFO play;
    static KVD_REC_INFO rec;
    static KVD_PCM_INFO pcm;
    static KVD_CONF_INFO conf;
    static int32_t ids[KVD_MAX_CONF];
    static int32_t parties[KVD_MAX_CONF_PARTY];
    static uint8_t memory[4096];
    static int one[1];
    static const uint16_t indexes[3] = {0, 1, 2};
    static KVD_EVT_MODE mode = {KVD_EVT_MODE_POST, [](void*, uint32_t, uint32_t, uint32_t) {}, nullptr};
    auto list = [](int ch)
    {
        one[0] = ch;
        return one;
    };
    using I = Index;
    static const std::vector<Row> table = {
        {"KvdSys_GetMaxCh", I::None, [](int) { return KvdSys_GetMaxCh(); }},
        {"KvdSys_GetMaxPcm", I::None, [](int) { return KvdSys_GetMaxPcm(); }},
        {"KvdSys_GetMaxUsableBoard", I::None, [](int) { return KvdSys_GetMaxUsableBoard(); }},
        {"KvdSys_GetBoardSerialNo", I::Board, [](int i) { return KvdSys_GetBoardSerialNo(i); }},
        {"KvdSys_ReadBoardUserData", I::Board, [](int i) { return KvdSys_ReadBoardUserData(i, data, 16); }},
        {"KvdSys_WriteBoardUserData", I::Board, [](int i) { return KvdSys_WriteBoardUserData(i, data, 2); }},
        {"KvdSys_EnableJkWatchDog", I::Channel, [](int i) { return KvdSys_EnableJkWatchDog(i, 0); }},
        {"KvdSys_SetJkWatchDog", I::Channel, [](int i) { return KvdSys_SetJkWatchDog(i); }},
        {"KvdSys_StartTimer", I::None, [](int) { return KvdSys_StartTimer(5000, 0); }},
        {"KvdSys_StopTimer", I::None, [](int) { return KvdSys_StopTimer(1); }},

        {"KvdChl_GetState", I::Channel, [](int i) { return KvdChl_GetState(i); }},
        {"KvdChl_GetType", I::Channel, [](int i) { return KvdChl_GetType(i); }},
        {"KvdChl_GetCallDir", I::Channel, [](int i) { return KvdChl_GetCallDir(i, &a); }},
        {"KvdChl_GetStateDuration", I::Channel, [](int i) { return KvdChl_GetStateDuration(i); }},
        {"KvdChl_GetEchoTrapStat", I::Channel, [](int i) { return KvdChl_GetEchoTrapStat(i); }},
        {"KvdChl_EnableEchoTrap", I::Channel, [](int i) { return KvdChl_EnableEchoTrap(i, 0); }},
        {"KvdChl_CallerNumberGet", I::Channel, [](int i) { return KvdChl_CallerNumberGet(i, text); }},
        {"KvdChl_CalleeNumberGet", I::Channel, [](int i) { return KvdChl_CalleeNumberGet(i, text); }},
        {"KvdChl_GetRxOriginalNumLen", I::Channel, [](int i) { return KvdChl_GetRxOriginalNumLen(i); }},
        {"KvdChl_GetRxOriginalNumber", I::Channel, [](int i) { return KvdChl_GetRxOriginalNumber(i, text); }},
        {"KvdChl_DisconnectReasonGet", I::Channel, [](int i) { return KvdChl_DisconnectReasonGet(i); }},
        {"KvdChl_GetCallFailReason", I::Channel, [](int i) { return KvdChl_GetCallFailReason(i); }},
        {"KvdChl_Pickup", I::Channel, [](int i) { return KvdChl_Pickup(i); }},
        {"KvdChl_AnswerCall", I::Channel, [](int i) { return KvdChl_AnswerCall(i); }},
        {"KvdChl_ClearCall", I::Channel, [](int i) { return KvdChl_ClearCall(i); }},
        {"KvdChl_CallOut", I::Channel, [](int i) { return KvdChl_CallOut(i, "15533330000", "8501234679"); }},
        {"KvdChl_SetLocalNumber", I::Channel, [](int i) { return KvdChl_SetLocalNumber(i, "8501234679"); }},
        {"KvdChl_SubsequentAddr", I::Channel, [](int i) { return KvdChl_SubsequentAddr(i, "1"); }},
        {"KvdChl_ClearCallerNumber", I::Channel, [](int i) { return KvdChl_ClearCallerNumber(i); }},
        {"KvdChl_SetOriginalNumber", I::Channel, [](int i) { return KvdChl_SetOriginalNumber(i, "139"); }},
        {"KvdChl_SetAcm", I::Channel, [](int i) { return KvdChl_SetAcm(i); }},
        {"KvdChl_SetAcmEx", I::Channel, [](int i) { return KvdChl_SetAcmEx(i, 0); }},
        {"KvdChl_GetAcm", I::Channel, [](int i) { return KvdChl_GetAcm(i); }},
        {"KvdChl_SetAutoSendAcm", I::Channel, [](int i) { return KvdChl_SetAutoSendAcm(i, 1); }},
        {"KvdChl_GetAutoSendAcm", I::Channel, [](int i) { return KvdChl_GetAutoSendAcm(i); }},
        {"KvdChl_LocalBlock", I::Channel, [](int i) { return KvdChl_LocalBlock(i); }},
        {"KvdChl_SearchIdleChCallout", I::None, [](int) { return KvdChl_SearchIdleChCallout(38, 0); }},
        {"KvdChl_QueryCallOutProc", I::Channel, [](int i) { return KvdChl_QueryCallOutProc(i); }},

        {"KvdVox_GetLineVoltage", I::Channel, [](int i) { return KvdVox_GetLineVoltage(i); }},
        {"KvdVox_GetTmEnergy", I::Channel, [](int i) { return KvdVox_GetTmEnergy(i); }},
        {"KvdVox_GetDtmfStr", I::Channel, [](int i) { return KvdVox_GetDtmfStr(i, text, 0); }},
        {"KvdVox_GetToneAnalyzeResult", I::Channel, [](int i) { return KvdVox_GetToneAnalyzeResult(i); }},
        {"KvdVox_GetPeakFreq", I::Channel, [](int i) { return KvdVox_GetPeakFreq(i); }},
        {"KvdVox_QueryBargeInState", I::Channel, [](int i) { return KvdVox_QueryBargeInState(i); }},
        {"KvdVox_QueryIsSound", I::Channel, [](int i) { return KvdVox_QueryIsSound(i); }},
        {"KvdVox_GetNoSoundTime", I::Channel, [](int i) { return KvdVox_GetNoSoundTime(i); }},
        {"KvdVox_StartSendTone", I::Channel, [](int i) { return KvdVox_StartSendTone(i, 0, 0, 0); }},
        {"KvdVox_StopSendTone", I::Channel, [](int i) { return KvdVox_StopSendTone(i); }},
        {"KvdVox_BlockRemoteCh", I::Channel, [](int i) { return KvdVox_BlockRemoteCh(i); }},
        {"KvdVox_UnblockRemoteCh", I::Channel, [](int i) { return KvdVox_UnblockRemoteCh(i); }},
        {"KvdVox_GetHookState", I::Channel, [](int i) { return KvdVox_GetHookState(i); }},
        {"KvdVox_SetIgnoreLineVoltage", I::Channel, [](int i) { return KvdVox_SetIgnoreLineVoltage(i, 1); }},
        {"KvdVox_QueryPlayInfo", I::Channel, [](int i) { return KvdVox_QueryPlayInfo(i, &play); }},
        {"KvdVox_FilePlayStart", I::Channel,
         [](int i) { return KvdVox_FilePlayStart(i, "dtmf.wav", -1, 0, -1); }},
        {"KvdVox_StopPlay", I::Channel, [](int i) { return KvdVox_StopPlay(i); }},
        {"KvdVox_PauseFilePlay", I::Channel, [](int i) { return KvdVox_PauseFilePlay(i); }},
        {"KvdVox_RestartFilePlay", I::Channel, [](int i) { return KvdVox_RestartFilePlay(i); }},
        {"KvdVox_FileListAppend", I::Channel,
         [](int i) { return KvdVox_FileListAppend(i, "dtmf.wav", -1, 0, -1); }},
        {"KvdVox_FileListDelete", I::Channel, [](int i) { return KvdVox_FileListDelete(i); }},
        {"KvdVox_FileListPlayStart", I::Channel, [](int i) { return KvdVox_FileListPlayStart(i); }},
        {"KvdVox_MemPlayStart", I::Channel,
         [](int i) { return KvdVox_MemPlayStart(i, 6, memory, sizeof memory, 0, 32768); }},
        {"KvdVox_MemListAppend", I::None, [](int) { return KvdVox_MemListAppend(memory, sizeof memory, 6); }},
        {"KvdVox_MemListDelet", I::None, [](int) { return KvdVox_MemListDelet(); }},
        {"KvdVox_MemListPlayStart", I::Channel, [](int i) { return KvdVox_MemListPlayStart(i, indexes, 3); }},
        {"KvdVox_StartPlayPromptString", I::Channel,
         [](int i) { return KvdVox_StartPlayPromptString(i, "promt"); }},
        {"KvdVox_GetMaxPromtSeg", I::None, [](int) { return KvdVox_GetMaxPromtSeg(); }},
        {"KvdVox_SetMaxPromtSeg", I::None, [](int) { return KvdVox_SetMaxPromtSeg(20); }},
        {"KvdVox_AppendDataToPromt", I::None,
         [](int) { return KvdVox_AppendDataToPromt(0, "a", -1, "dtmf.wav", 0, -1); }},
        {"KvdVox_DelDataToPromt", I::None, [](int) { return KvdVox_DelDataToPromt(0); }},
        {"KvdVox_PlayVolumeAdjust", I::Channel, [](int i) { return KvdVox_PlayVolumeAdjust(i, 0); }},
        {"KvdVox_SetStopPlayCond", I::Channel, [](int i) { return KvdVox_SetStopPlayCond(i, 7, 0, ""); }},
        {"KvdVox_SetPlayToBus", I::Channel, [](int i) { return KvdVox_SetPlayToBus(i, 0); }},
        {"KvdVox_GetPlayOffset", I::Channel, [](int i) { return KvdVox_GetPlayOffset(i); }},
        {"KvdVox_QueryRecInfo", I::Channel, [](int i) { return KvdVox_QueryRecInfo(i, &rec); }},
        {"KvdVox_StartFileRec", I::Channel,
         [](int i) { return KvdVox_StartFileRec(i, "Rec.pcm", -1, 0, -1, 8000, 0); }},
        {"KvdVox_StartMemRec", I::Channel,
         [](int i) { return KvdVox_StartMemRec(i, memory, -1, sizeof memory, 0); }},
        {"KvdVox_StopRec", I::Channel, [](int i) { return KvdVox_StopRec(i); }},
        {"KvdVox_RecVolumeAdjust", I::Channel, [](int i) { return KvdVox_RecVolumeAdjust(i, 0); }},
        {"KvdVox_SetBidirRec", I::Channel, [](int i) { return KvdVox_SetBidirRec(i, 0, 0); }},
        {"KvdVox_GetBidirRec", I::Channel, [](int i) { return KvdVox_GetBidirRec(i, &a, &b); }},
        {"KvdVox_SetAGCRecFlag", I::Channel, [](int i) { return KvdVox_SetAGCRecFlag(i, 0); }},
        {"KvdVox_GetAGCRecFlag", I::Channel, [](int i) { return KvdVox_GetAGCRecFlag(i); }},
        {"KvdVox_GetMemRecOffset", I::Channel, [](int i) { return KvdVox_GetMemRecOffset(i, 1); }},
        {"KvdVox_SendDtmf", I::Channel, [](int i) { return KvdVox_SendDtmf(i, "0123456789*#"); }},
        {"KvdVox_QuerySendDtmfProc", I::Channel, [](int i) { return KvdVox_QuerySendDtmfProc(i, 1); }},
        {"KvdVox_StopSendDtmf", I::Channel, [](int i) { return KvdVox_StopSendDtmf(i); }},
        {"KvdVox_ClrRcvDtmfBuf", I::Channel, [](int i) { return KvdVox_ClrRcvDtmfBuf(i); }},
        {"KvdVox_GetRcvDtmfLen", I::Channel, [](int i) { return KvdVox_GetRcvDtmfLen(i); }},
        {"KvdVox_GetFirstDtmfCode", I::Channel, [](int i) { return KvdVox_GetFirstDtmfCode(i, &digit, 0); }},
        {"KvdVox_GetLastDtmfCode", I::Channel, [](int i) { return KvdVox_GetLastDtmfCode(i, &digit); }},
        {"KvdVox_BeginWaitDtmf", I::Channel, [](int i) { return KvdVox_BeginWaitDtmf(i, "#", 3, 1000, 1); }},
        {"KvdVox_QueryWaitDtmf", I::Channel, [](int i) { return KvdVox_QueryWaitDtmf(i, text); }},
        {"KvdVox_SetRcvDTMFSens", I::Channel, [](int i) { return KvdVox_SetRcvDTMFSens(i, 3); }},
        {"KvdVox_GetRcvDTMFSens", I::Channel, [](int i) { return KvdVox_GetRcvDTMFSens(i); }},
        {"KvdVox_SetRcvDtmfFlag", I::Channel, [](int i) { return KvdVox_SetRcvDtmfFlag(i, 1); }},
        {"KvdVox_SetSendDtmfPara", I::Channel, [](int i) { return KvdVox_SetSendDtmfPara(i, 100, 50); }},
        {"KvdVox_GetSendDtmfPara", I::Channel, [](int i) { return KvdVox_GetSendDtmfPara(i, &a, &b); }},
        {"KvdVox_SetSendTonePara", I::Channel,
         [](int i) { return KvdVox_SetSendTonePara(i, 450, -10, 0, 0); }},
        {"KvdVox_GetSendTonePara", I::Channel,
         [](int i) { return KvdVox_GetSendTonePara(i, &a, &b, &c, &d); }},
        {"KvdVox_SetMinVocEnergy", I::Channel, [](int i) { return KvdVox_SetMinVocEnergy(i, 100); }},

        {"KvdLnk_InterLinkSet(ch1)", I::Channel, [](int i) { return KvdLnk_InterLinkSet(i, 0, 0, 0); }},
        {"KvdLnk_InterLinkSet(ch2)", I::Channel, [](int i) { return KvdLnk_InterLinkSet(0, 0, i, 0); }},
        {"KvdLnk_InterLinkClr(ch1)", I::Channel, [](int i) { return KvdLnk_InterLinkClr(i, 0); }},
        {"KvdLnk_InterLinkClr(ch2)", I::Channel, [](int i) { return KvdLnk_InterLinkClr(0, i); }},
        {"KvdLnk_LinkFromCh(ch1)", I::Channel, [](int i) { return KvdLnk_LinkFromCh(i, 0, 0); }},
        {"KvdLnk_LinkFromCh(ch2)", I::Channel, [](int i) { return KvdLnk_LinkFromCh(0, i, 0); }},
        {"KvdLnk_StopLinkFromCh(ch1)", I::Channel, [](int i) { return KvdLnk_StopLinkFromCh(i, 0); }},
        {"KvdLnk_StopLinkFromCh(ch2)", I::Channel, [](int i) { return KvdLnk_StopLinkFromCh(0, i); }},
        {"KvdLnk_LinkFromChList(ch)", I::Channel,
         [list](int i) { return KvdLnk_LinkFromChList(i, 0, list(0), 1); }},
        {"KvdLnk_LinkFromChList(list)", I::Channel,
         [list](int i) { return KvdLnk_LinkFromChList(0, 0, list(i), 1); }},
        {"KvdLnk_StopLinkFromChList(ch)", I::Channel,
         [list](int i) { return KvdLnk_StopLinkFromChList(i, list(0), 1); }},
        {"KvdLnk_StopLinkFromChList(list)", I::Channel,
         [list](int i) { return KvdLnk_StopLinkFromChList(0, list(i), 1); }},
        {"KvdLnk_StopChBusLink", I::Channel, [](int i) { return KvdLnk_StopChBusLink(i); }},
        {"KvdLnk_LinkToCTBus", I::Channel, [](int i) { return KvdLnk_LinkToCTBus(i, 2 * KVD_MAX_CH); }},
        {"KvdLnk_StopLinkToCTBus", I::Channel,
         [](int i) { return KvdLnk_StopLinkToCTBus(i, 2 * KVD_MAX_CH); }},
        {"KvdLnk_LinkFromCTBus", I::Channel,
         [](int i) { return KvdLnk_LinkFromCTBus(2 * KVD_MAX_CH, i, 0); }},
        {"KvdLnk_StopLinkFromCTBus", I::Channel,
         [](int i) { return KvdLnk_StopLinkFromCTBus(2 * KVD_MAX_CH, i); }},
        {"KvdLnk_GetChBusInfo", I::Channel, [](int i) { return KvdLnk_GetChBusInfo(i, &bus); }},
        {"KvdLnk_EstablishConf", I::None, [](int) { return KvdLnk_EstablishConf(480, 480, 10, 5, 1); }},
        {"KvdLnk_DelConf", I::None, [](int) { return KvdLnk_DelConf(0); }},
        {"KvdLnk_AddToConf", I::Channel, [](int i) { return KvdLnk_AddToConf(0, i, 0, 1, 0, 0, 0); }},
        {"KvdLnk_LeaveConf", I::Channel, [](int i) { return KvdLnk_LeaveConf(i); }},
        {"KvdLnk_GetTotalConfInSys", I::None, [](int) { return KvdLnk_GetTotalConfInSys(); }},
        {"KvdLnk_GetConfIdInSys", I::None, [](int) { return KvdLnk_GetConfIdInSys(ids); }},
        {"KvdLnk_GetConfInfo", I::None, [](int) { return KvdLnk_GetConfInfo(0, &conf); }},
        {"KvdLnk_GetConfPartyId", I::None, [](int) { return KvdLnk_GetConfPartyId(0, parties); }},
        {"KvdLnk_GetConfPartyInfo", I::None,
         [](int) { return KvdLnk_GetConfPartyInfo(0, 0, &a, &w1, &b, &c); }},
        {"KvdLnk_GetConfCfgInfo", I::None, [](int) { return KvdLnk_GetConfCfgInfo(&w1, &w2, &w3, &w4); }},

        {"KvdTrk_GetPcmInfo", I::Span, [](int i) { return KvdTrk_GetPcmInfo(i, &pcm); }},
        {"KvdTrk_GetPcmLinkStatus", I::Span, [](int i) { return KvdTrk_GetPcmLinkStatus(i); }},
        {"KvdTrk_SetPcmLoopBack", I::Span, [](int i) { return KvdTrk_SetPcmLoopBack(i, 0); }},

        {"KvdSs7_SendMsu", I::None, [](int) { return KvdSs7_SendMsu(sizeof kSltm, kSltm); }},
        {"KvdSs7_SendMtp2Msu", I::None, [](int) { return KvdSs7_SendMtp2Msu(1, kSltm, sizeof kSltm); }},
        {"KvdSs7_GetMtp2Msu", I::None, [](int) { return KvdSs7_GetMtp2Msu(1, msu, sizeof msu); }},
        {"KvdSs7_GetMtp2State", I::None, [](int) { return KvdSs7_GetMtp2State(1); }},
        {"KvdSs7_GetMaxMtp2Link", I::None, [](int) { return KvdSs7_GetMaxMtp2Link(); }},
        {"KvdSs7_GetMsu", I::None, [](int) { return KvdSs7_GetMsu(&frame); }},

        {"KvdSs1_GetRxCas", I::Channel, [](int i) { return KvdSs1_GetRxCas(i); }},
        {"KvdSs1_GetRxR2", I::Channel, [](int i) { return KvdSs1_GetRxR2(i); }},
        {"KvdSs1_SetDetectR2Mode", I::Channel, [](int i) { return KvdSs1_SetDetectR2Mode(i, 0, 0); }},
        {"KvdSs1_TxCas", I::Channel, [](int i) { return KvdSs1_TxCas(i, 0x09); }},
        {"KvdSs1_StartTxR2", I::Channel, [](int i) { return KvdSs1_StartTxR2(i, 0, 1); }},
        {"KvdSs1_StopTxR2", I::Channel, [](int i) { return KvdSs1_StopTxR2(i); }},

        {"KvdSpy_GetMaxCic", I::None, [](int) { return KvdSpy_GetMaxCic(); }},
        {"KvdSpy_GetState", I::Circuit, [](int i) { return KvdSpy_GetState(i); }},
        {"KvdSpy_GetCallerId", I::Circuit, [](int i) { return KvdSpy_GetCallerId(i, text); }},
        {"KvdSpy_GetCalleeId", I::Circuit, [](int i) { return KvdSpy_GetCalleeId(i, text); }},
        {"KvdSpy_GetReleaseCause", I::Circuit, [](int i) { return KvdSpy_GetReleaseCause(i); }},
        {"KvdSpy_StartRecToFile", I::Circuit,
         [](int i) { return KvdSpy_StartRecToFile(i, 0, "007.wav", 17, 0, -1, -1, 0); }},
        {"KvdSpy_StopRecToFile", I::Circuit, [](int i) { return KvdSpy_StopRecToFile(i); }},
        {"KvdSpy_GetCallInCh", I::Circuit, [](int i) { return KvdSpy_GetCallInCh(i); }},
        {"KvdSpy_GetCallOutCh", I::Circuit, [](int i) { return KvdSpy_GetCallOutCh(i); }},
        {"KvdSpy_GetLinkStatus", I::None, [](int) { return KvdSpy_GetLinkStatus(0, 0); }},

        {"KvdHdlc_StartRcv", I::Channel, [](int i) { return KvdHdlc_StartRcv(i, 0, 0); }},
        {"KvdHdlc_GetMsu", I::None, [](int) { return KvdHdlc_GetMsu(&frame); }},
        {"KvdHdlc_GetToFile", I::Channel, [](int i) { return KvdHdlc_GetToFile(i, "Rec.pcm", 0x101, 0); }},
        {"KvdHdlc_StopGetToFile", I::Channel, [](int i) { return KvdHdlc_StopGetToFile(i); }},
        {"KvdHdlc_GetToMem", I::Channel,
         [](int i) { return KvdHdlc_GetToMem(i, memory, sizeof memory, 0, 0x101, 0); }},
        {"KvdHdlc_StopGetToMem", I::Channel, [](int i) { return KvdHdlc_StopGetToMem(i); }},
        {"KvdHdlc_ClrRcvBuf", I::Channel, [](int i) { return KvdHdlc_ClrRcvBuf(i); }},

        {"KvdEvt_ModeSet", I::None, [](int) { return KvdEvt_ModeSet(&mode); }},
        {"KvdEvt_FilterSet", I::None, [](int) { return KvdEvt_FilterSet(KVD_EVT_ALL_CODES, -1, 1); }},
    };
    return table;
}

// Events as a target receives them.
struct Event
{
    uint32_t message, w, l;
};

class Collector
{
  public:
    KVD_EVT_MODE mode() { return {KVD_EVT_MODE_POST, &Collector::post, this}; }
    std::vector<Event> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    size_t count() { return events().size(); }

  private:
    static void post(void* context, uint32_t message, uint32_t w, uint32_t l)
    {
        auto* self = static_cast<Collector*>(context);
        std::lock_guard lock(self->mutex_);
        self->events_.push_back({message, w, l});
    }
    std::mutex mutex_;
    std::vector<Event> events_;
};

constexpr int kStepMs = 50;
constexpr int kWaitSteps = 200; // ten seconds of the library's time

// Sends every event to `events`.
::testing::AssertionResult post_to(Collector& events)
{
    KVD_EVT_MODE m = events.mode();
    if (KvdSys_EnableBoard() != 0 || KvdEvt_ModeSet(&m) != 0 ||
        KvdEvt_FilterSet(KVD_EVT_ALL_CODES, KVD_EVT_ALL_CHANNELS, 1) != 0)
        return ::testing::AssertionFailure() << "events cannot be set up";
    return ::testing::AssertionSuccess();
}

// Runs the library until n events have arrived; false after ten seconds of its time.
bool wait_for(Implementation& impl, Collector& events, size_t n)
{
    for (int i = 0; i < kWaitSteps && events.count() < n; ++i)
        impl.run_for(kStepMs);
    return events.count() >= n;
}

} // namespace

// ---- Enabling and disabling ------------------------------------------------

TEST_P(KvkernConformance, EnableRunsTheBoardsWithinTheChannelLimit)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    int channels = KvdSys_GetMaxCh();
    EXPECT_GE(channels, 1);
    EXPECT_LE(channels, KVD_MAX_CH);
    EXPECT_GE(KvdSys_GetMaxPcm(), 1);
    EXPECT_GE(KvdSys_GetMaxUsableBoard(), 1);
    EXPECT_GE(KvdSpy_GetMaxCic(), 0);
    EXPECT_NE(KvdChl_GetState(channels - 1), -1);

    restart();
    EXPECT_EQ(KvdSys_EnableBoardEx("kvcfg.ini", "prompt.ini"), 0);
    EXPECT_NE(KvdChl_GetState(0), -1);
}

TEST_P(KvkernConformance, AnEnableWhileTheBoardsRunIsRefusedAndChangesNothing)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    int channels = KvdSys_GetMaxCh();
    EXPECT_TRUE(enable_refused(KvdSys_EnableBoardEx("kvcfg.ini", "prompt.ini")));
    EXPECT_TRUE(enable_refused(KvdSys_EnableBoard()));
    EXPECT_EQ(KvdSys_GetMaxCh(), channels);
    EXPECT_NE(KvdChl_GetState(0), -1);
}

TEST_P(KvkernConformance, EnableWithoutBoardsFailsWithAText)
{
    restart(false);
    EXPECT_TRUE(enable_refused(KvdSys_EnableBoard()));
    EXPECT_TRUE(fails(KvdChl_GetState(0)));
}

TEST_P(KvkernConformance, DisableStopsTheBoardsMayBeRepeatedAndAllowsANewEnable)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    EXPECT_EQ(KvdSys_DisableBoard(), 0);
    EXPECT_TRUE(fails(KvdChl_GetState(0)));
    EXPECT_EQ(KvdSys_DisableBoard(), 0);
    ASSERT_EQ(KvdSys_EnableBoardEx("kvcfg.ini", "prompt.ini"), 0);
    EXPECT_NE(KvdChl_GetState(0), -1);
}

TEST_P(KvkernConformance, EveryCallFailsWithATextWhileTheBoardsAreNotEnabled)
{
    for (const Row& row : rows())
    {
        for (bool enabled_once : {false, true})
        {
            SCOPED_TRACE(std::string(row.fn) + (enabled_once ? " after a disable" : " before any enable"));
            restart();
            if (enabled_once)
            {
                ASSERT_EQ(KvdSys_EnableBoard(), 0);
                KvdSys_DisableBoard();
            }
            EXPECT_TRUE(fails(row.call(0)));
        }
    }
}

TEST_P(KvkernConformance, NumbersOutsideTheirRangeFailWithAText)
{
    auto count = [](Index kind)
    {
        switch (kind)
        {
        case Index::Channel:
            return KvdSys_GetMaxCh();
        case Index::Span:
            return KvdSys_GetMaxPcm();
        case Index::Circuit:
            return KvdSpy_GetMaxCic();
        case Index::Board:
            return KvdSys_GetMaxUsableBoard();
        default:
            return 0;
        }
    };
    for (const Row& row : rows())
    {
        if (row.kind == Index::None)
            continue;
        restart();
        ASSERT_EQ(KvdSys_EnableBoard(), 0);
        const int n = count(row.kind);
        for (int bad : {-1, n, n + 1000})
        {
            SCOPED_TRACE(std::string(row.fn) + " with " + std::to_string(bad) + " of " + std::to_string(n));
            EXPECT_TRUE(fails(row.call(bad)));
        }
    }
}

// ---- Caller buffers ------------------------------------------------------------

TEST_P(KvkernConformance, NumberAndDigitTextsStayWithinTheirBuffers)
{
    // A text is NUL-terminated within the size when the result is above 0
    // (number getters), or is not -1 (the wait query); a digit is one byte.
    enum Text
    {
        kAbove0,
        kUnlessFailed,
        kOneByte
    };
    struct Getter
    {
        const char* fn;
        bool circuit;
        size_t size;
        Text text;
        std::function<int(int, char*)> call;
    };
    const Getter getters[] = {
        {"KvdChl_CallerNumberGet", false, KVD_NUMBER_SIZE, kAbove0, KvdChl_CallerNumberGet},
        {"KvdChl_CalleeNumberGet", false, KVD_NUMBER_SIZE, kAbove0, KvdChl_CalleeNumberGet},
        {"KvdChl_GetRxOriginalNumber", false, KVD_NUMBER_SIZE, kAbove0, KvdChl_GetRxOriginalNumber},
        {"KvdVox_GetDtmfStr", false, KVD_NUMBER_SIZE, kAbove0,
         [](int ch, char* t) { return KvdVox_GetDtmfStr(ch, t, 0); }},
        {"KvdVox_QueryWaitDtmf", false, KVD_WAITDTMF_SIZE, kUnlessFailed, KvdVox_QueryWaitDtmf},
        {"KvdVox_GetFirstDtmfCode", false, 1, kOneByte,
         [](int ch, char* t) { return KvdVox_GetFirstDtmfCode(ch, t, 0); }},
        {"KvdVox_GetLastDtmfCode", false, 1, kOneByte, KvdVox_GetLastDtmfCode},
        {"KvdSpy_GetCallerId", true, KVD_NUMBER_SIZE, kAbove0, KvdSpy_GetCallerId},
        {"KvdSpy_GetCalleeId", true, KVD_NUMBER_SIZE, kAbove0, KvdSpy_GetCalleeId},
    };
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    const int channels = KvdSys_GetMaxCh(), circuits = KvdSpy_GetMaxCic();
    for (const Getter& g : getters)
    {
        for (int n = 0; n < (g.circuit ? circuits : channels); ++n)
        {
            SCOPED_TRACE(std::string(g.fn) + " on " + std::to_string(n));
            char buf[KVD_WAITDTMF_SIZE + 64];
            std::memset(buf, kGuard, sizeof buf);
            int r = g.call(n, buf);
            EXPECT_TRUE(std::all_of(buf + g.size, buf + sizeof buf, [](char c) { return c == char(kGuard); }))
                << "written past " << g.size << " bytes";
            if ((g.text == kAbove0 && r > 0) || (g.text == kUnlessFailed && r != -1))
            {
                EXPECT_NE(std::memchr(buf, 0, g.size), nullptr) << "no NUL within " << g.size << " bytes";
            }
        }
    }
}

TEST_P(KvkernConformance, BoardUserDataStaysWithinItsArea)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    for (int n : {int(KVD_USER_DATA_SIZE), 8, 1, 0})
    {
        SCOPED_TRACE("reading " + std::to_string(n) + " bytes");
        uint8_t buf[KVD_USER_DATA_SIZE + 16];
        std::memset(buf, kGuard, sizeof buf);
        EXPECT_NE(KvdSys_ReadBoardUserData(0, buf, n), -1);
        EXPECT_TRUE(std::all_of(buf + n, buf + sizeof buf, [](uint8_t c) { return c == kGuard; }));
    }
    const uint8_t data[KVD_USER_DATA_SIZE + 1] = {};
    EXPECT_TRUE(fails(KvdSys_WriteBoardUserData(0, data, KVD_USER_DATA_SIZE + 1)));
    EXPECT_TRUE(fails(KvdSys_WriteBoardUserData(0, data, -1)));
}

TEST_P(KvkernConformance, ListsAndMessagesStayWithinTheRoomGiven)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    std::vector<int32_t> ids(KVD_MAX_CONF + 16, -7);
    int n = KvdLnk_GetConfIdInSys(ids.data());
    EXPECT_GE(n, 0);
    EXPECT_LE(n, KVD_MAX_CONF);
    EXPECT_LE(KvdLnk_GetTotalConfInSys(), KVD_MAX_CONF);
    EXPECT_TRUE(std::all_of(ids.begin() + KVD_MAX_CONF, ids.end(), [](int32_t v) { return v == -7; }));
    for (int i = 0; i < std::clamp(n, 0, int(KVD_MAX_CONF)); ++i)
    {
        std::vector<int32_t> parties(KVD_MAX_CONF_PARTY + 16, -7);
        KvdLnk_GetConfPartyId(ids[i], parties.data());
        EXPECT_TRUE(std::all_of(parties.begin() + KVD_MAX_CONF_PARTY, parties.end(),
                                [](int32_t v) { return v == -7; }));
    }
    uint8_t msu[8];
    std::memset(msu, kGuard, sizeof msu);
    KvdSs7_GetMtp2Msu(1, msu, 4);
    EXPECT_TRUE(std::all_of(msu + 4, msu + sizeof msu, [](uint8_t c) { return c == kGuard; }));
}

// ---- Channels ------------------------------------------------------------------

TEST_P(KvkernConformance, EveryChannelHasAKnownTypeAndDirection)
{
    const std::set<int> types = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 21};
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    for (int ch = 0; ch < KvdSys_GetMaxCh(); ++ch)
    {
        SCOPED_TRACE("channel " + std::to_string(ch));
        EXPECT_TRUE(types.contains(KvdChl_GetType(ch)));
        int dir = -1;
        ASSERT_NE(KvdChl_GetCallDir(ch, &dir), -1);
        EXPECT_GE(dir, KVD_DIR_IN);
        EXPECT_LE(dir, KVD_DIR_MONITOR);
    }
}

TEST_P(KvkernConformance, TheIdleChannelSearchEnds)
{
    ASSERT_EQ(KvdSys_EnableBoard(), 0);
    const int channels = KvdSys_GetMaxCh();
    std::set<int> seen;
    int ch = 0;
    for (int i = 0; i <= channels && ch != -1; ++i)
    {
        ch = KvdChl_SearchIdleChCallout(38, 0);
        if (ch == -1)
            break;
        EXPECT_GE(ch, 0);
        EXPECT_LT(ch, channels);
        EXPECT_TRUE(seen.insert(ch).second) << "channel " << ch << " handed out twice";
    }
    EXPECT_EQ(ch, -1) << "the search still finds channels after " << channels + 1 << " calls";
}

// ---- Timers and events ---------------------------------------------------------

TEST_P(KvkernConformance, APeriodicTimerPostsTimeoutEventsToTheTarget)
{
    Collector events;
    ASSERT_TRUE(post_to(events));
    int id = KvdSys_StartTimer(200, 1);
    ASSERT_GE(id, 1);
    ASSERT_TRUE(wait_for(*impl_, events, 3)) << "fewer than three expiries of a 200 ms timer";
    for (const Event& e : events.events())
    {
        EXPECT_EQ(e.message, uint32_t(KVD_EVT_BASE + KVD_EVT_TIMEOUT));
        EXPECT_EQ(e.w, KVD_EVT_NO_CHANNEL);
        EXPECT_EQ(e.l, uint32_t(id));
    }
}

TEST_P(KvkernConformance, AOneShotTimerExpiresOnce)
{
    Collector events;
    ASSERT_TRUE(post_to(events));
    int id = KvdSys_StartTimer(200, 0);
    ASSERT_GE(id, 1);
    ASSERT_TRUE(wait_for(*impl_, events, 1)) << "the one-shot timer never expired";
    impl_->run_for(1000);
    EXPECT_EQ(events.count(), 1u);
    EXPECT_TRUE(fails(KvdSys_StopTimer(id)));
}

TEST_P(KvkernConformance, AStoppedTimerPostsNothingMoreAndStoppingZeroIsHarmless)
{
    Collector events;
    ASSERT_TRUE(post_to(events));
    int first = KvdSys_StartTimer(200, 1);
    int second = KvdSys_StartTimer(300, 1);
    ASSERT_GE(first, 1);
    ASSERT_GE(second, 1);
    EXPECT_NE(first, second);
    KvdSys_StopTimer(0);
    ASSERT_TRUE(wait_for(*impl_, events, 2));
    EXPECT_EQ(KvdSys_StopTimer(first), 0);
    EXPECT_EQ(KvdSys_StopTimer(second), 0);
    size_t stopped_at = events.count();
    impl_->run_for(1000);
    EXPECT_EQ(events.count(), stopped_at);
    EXPECT_TRUE(fails(KvdSys_StopTimer(first)));
}

TEST_P(KvkernConformance, TheFilterWithholdsAndDeliversByCode)
{
    Collector events;
    ASSERT_TRUE(post_to(events));
    ASSERT_EQ(KvdEvt_FilterSet(KVD_EVT_ALL_CODES, KVD_EVT_ALL_CHANNELS, 0), 0);
    ASSERT_GE(KvdSys_StartTimer(200, 1), 1);
    impl_->run_for(1000);
    EXPECT_EQ(events.count(), 0u);
    ASSERT_EQ(KvdEvt_FilterSet(KVD_EVT_TIMEOUT, KVD_EVT_ALL_CHANNELS, 1), 0);
    EXPECT_TRUE(wait_for(*impl_, events, 1))
        << "the timer's events stay withheld after they were switched on";
}

TEST_P(KvkernConformance, BadModesFiltersAndTimersAreRefused)
{
    Collector events;
    ASSERT_TRUE(post_to(events));
    EXPECT_TRUE(fails(KvdEvt_ModeSet(nullptr)));
    KVD_EVT_MODE unknown = {2, events.mode().pfnPost, nullptr};
    EXPECT_TRUE(fails(KvdEvt_ModeSet(&unknown)));
    KVD_EVT_MODE no_routine = {KVD_EVT_MODE_POST, nullptr, nullptr};
    EXPECT_TRUE(fails(KvdEvt_ModeSet(&no_routine)));

    EXPECT_TRUE(fails(KvdEvt_FilterSet(KVD_EVT_CODES, KVD_EVT_ALL_CHANNELS, 1)));
    EXPECT_TRUE(fails(KvdEvt_FilterSet(-2, KVD_EVT_ALL_CHANNELS, 1)));
    EXPECT_TRUE(fails(KvdEvt_FilterSet(KVD_EVT_TIMEOUT, KvdSys_GetMaxCh(), 1)));
    EXPECT_TRUE(fails(KvdEvt_FilterSet(KVD_EVT_TIMEOUT, -2, 1)));
    EXPECT_EQ(KvdEvt_FilterSet(12, 0, 1), 0);

    EXPECT_TRUE(fails(KvdSys_StartTimer(0, 1)));
    EXPECT_TRUE(fails(KvdSys_StartTimer(-200, 0)));
}

} // namespace kvkern::conformance
