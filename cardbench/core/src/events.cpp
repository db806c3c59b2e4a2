#include "cardbench/events.h"

#include <cstdio>

namespace cardbench
{

const char* EventName(int code)
{
    static const char* const kNames[KVD_EVT_CODES] = {
        "EVT_TIMEOUT",
        "EVT_RECORD_END",
        "EVT_SS7MSU_RCV",
        "EVT_SPYSTAT_CHG",
        "EVT_WAITDTMF_END",
        "EVT_DTMF_RCV",
        "EVT_SENDDTMF_END",
        "EVT_PHONUM_RCV",
        "EVT_PROC_PlayEnd",
        "EVT_CAS_RCV",
        "EVT_R2_RCV",
        "EVT_CHSTAT_CHG",
        nullptr,
        "EVT_BARGEIN_DTC",
        "EVT_MUTE_DTC",
        "EVT_TONETYPE_CHG",
        "EVT_BUSYTONE_DTC",
        "EVT_PEAKFREQ_DTC",
        "EVT_SENDFSK_END",
        "EVT_FSK_RCV",
    };
    return code >= 0 && code < KVD_EVT_CODES ? kNames[code] : nullptr;
}

const std::vector<FilterBox>& FilterBoxes()
{
    static const std::vector<FilterBox> kBoxes = {
        {1252, "SS7", {2}},
        {1251, "SS1", {9, 10}},
        {1255, "DTMF接收", {4, 5}},
        {1268, "DTMF发送", {6}},
        {1258, "放音", {8}},
        {1259, "录音", {1}},
        {1254, "FSK发送", {18}},
        {1270, "FSK接收", {19}},
        {1271, "呼叫控制", {11, 7}},
        {1263, "信号音检测", {15, 16, 17, 13, 14}},
        {1256, "定时器", {0}},
        {1262, "信令监控", {3}},
        {1257, "PCM线路同步状态", {}},
        {1267, "录音通道", {}},
    };
    return kBoxes;
}

const FilterBox* FindFilterBox(int id)
{
    for (const FilterBox& b : FilterBoxes())
        if (b.id == id)
            return &b;
    return nullptr;
}

void EventCore::SetUp(KVD_EVT_POST post, void* context)
{
    const KVD_EVT_MODE mode{KVD_EVT_MODE_POST, post, context};
    KvdEvt_ModeSet(&mode);
    // Every code withheld: the boxes switch on what is logged, and no code
    // the page does not log floods the queue.
    KvdEvt_FilterSet(KVD_EVT_ALL_CODES, KVD_EVT_ALL_CHANNELS, 0);
    for (const FilterBox& b : FilterBoxes())
        if (!b.codes.empty())
            OnFilter(b.id, false);
}

void EventCore::OnFilter(int id, bool checked)
{
    const FilterBox* box = FindFilterBox(id);
    if (box == nullptr)
        return;
    for (int code : box->codes)
        KvdEvt_FilterSet(code, KVD_EVT_ALL_CHANNELS, checked ? 1 : 0);
    if (id == kTimerBox)
    {
        if (checked)
            evt_timer_id_ = KvdSys_StartTimer(200, 1);
        else
            KvdSys_StopTimer(evt_timer_id_);
    }
}

bool EventCore::OnEvent(int code, uint32_t w, uint32_t l)
{
    if (rows_.size() >= kMaxRows)
        rows_.clear();
    const char* name = EventName(code);
    if (name == nullptr)
        return false;
    char wt[16], lt[16];
    std::snprintf(wt, sizeof wt, "0x%08x", w);
    std::snprintf(lt, sizeof lt, "0x%08x", l);
    rows_.push_back({name, wt, lt});
    return true;
}

void EventCore::StartTimer()
{
    KvdSys_StartTimer(5000, 0);
}

} // namespace cardbench
