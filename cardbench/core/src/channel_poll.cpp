#include "cardbench/channel_poll.h"

#include "cardbench/texts.h"

#include "kvkern.h"

#include <algorithm>
#include <cstdio>

namespace cardbench
{

namespace
{

std::string Fmt(const char* format, int v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A number or digit getter's result as the list shows it.
std::string NumberText(int result, const char* text)
{
    if (result == -1)
        return "-1";
    return result == 0 ? std::string() : std::string(text);
}

} // namespace

ChannelPoll::ChannelPoll(ChannelList& list, AutoCalls& runs)
    : list_(list), runs_(runs), caches_(static_cast<size_t>(kMaxChannels))
{
}

void ChannelPoll::InitChannelList()
{
    list_.Build(g_nMaxCh);
    FillTypeColumn();
    for (Cache& c : caches_)
        c = Cache{};
}

void ChannelPoll::FillTypeColumn()
{
    for (int ch = 0; ch < list_.rows(); ++ch)
    {
        const int type = KvdChl_GetType(ch);
        int result = 0, dir = -1;
        if (type >= 0 && type <= 3)
            result = KvdChl_GetCallDir(ch, &dir);
        list_.Set(ch, ChannelList::kType, TypeText(type, result, dir));
    }
}

void ChannelPoll::FillStateDuration()
{
    for (int ch = 0; ch < list_.rows(); ++ch)
    {
        const int d = KvdChl_GetStateDuration(ch);
        caches_[static_cast<size_t>(ch)].duration = d;
        list_.Set(ch, ChannelList::kDuration, Fmt("%dms", d));
    }
}

void ChannelPoll::Changed(int ch, int col, int& cache, int value, const std::string& text)
{
    if (value == cache)
        return;
    cache = value;
    list_.Set(ch, col, text);
}

void ChannelPoll::OnTimer()
{
    if (!g_bPolling)
        return;
    // The list may hold fewer rows than the library now reports channels.
    const int n = std::min(g_nMaxCh, list_.rows());
    for (int ch = 0; ch < n; ++ch)
    {
        const int v = KvdVox_GetLineVoltage(ch);
        if (v >= 0)
        {
            const std::string text = std::to_string(v);
            if (text != list_.cell(ch, ChannelList::kVoltage))
                list_.Set(ch, ChannelList::kVoltage, text);
        }
    }
    for (int ch = 0; ch < n; ++ch)
        PollChannel(ch, caches_[static_cast<size_t>(ch)]);
    if (runs_.g_bIdleSearch)
        runs_.SearchIdleCallOut();
}

void ChannelPoll::PollChannel(int ch, Cache& c)
{
    using L = ChannelList;
    auto text_cell = [&](int col, const std::string& text)
    {
        if (text != list_.cell(ch, col))
            list_.Set(ch, col, text);
    };
    char text[KVD_NUMBER_SIZE];

    const int s = KvdChl_GetState(ch);
    if (s != c.state)
        list_.Set(ch, L::kState, StateText(s));

    text[0] = '\0';
    text_cell(L::kDtmf, NumberText(KvdVox_GetDtmfStr(ch, text, 0), text));

    list_.Set(ch, L::kTone, ToneText(KvdVox_GetToneAnalyzeResult(ch)));

    const int e = KvdVox_GetTmEnergy(ch);
    Changed(ch, L::kEnergy, c.energy, e, Fmt("%08x", e));

    const int f = KvdVox_GetPeakFreq(ch);
    Changed(ch, L::kPeakFreq, c.peak, f, f == -1 ? "-1" : Fmt("%dHz", f));

    const int b = KvdVox_QueryBargeInState(ch);
    Changed(ch, L::kBargeIn, c.barge_in, b, Fmt("%d", b));

    const int sound = KvdVox_QueryIsSound(ch);
    std::string sound_text;
    if (sound == -1)
        sound_text = "-1";
    else if (sound == 0)
        sound_text = Fmt("0:%d", KvdVox_GetNoSoundTime(ch) / 1000);
    else if (sound == 1)
        sound_text = "无声";
    if (sound_text != c.sound)
    {
        c.sound = sound_text;
        list_.Set(ch, L::kSound, sound_text);
    }

    // A record the library does not fill shows zeros, not what was there.
    KVD_PLAY_INFO play{};
    if (KvdVox_QueryPlayInfo(ch, &play) != -1)
    {
        Changed(ch, L::kPlayTime, c.play_time, play.nTime, std::to_string(play.nTime));
        Changed(ch, L::kPlayPercent, c.play_percent, play.nPercent, std::to_string(play.nPercent));
        Changed(ch, L::kPlayInfo, c.play_result, play.nResult, PlayResultText(play.nResult));
    }
    KVD_REC_INFO rec{};
    if (KvdVox_QueryRecInfo(ch, &rec) != -1)
        Changed(ch, L::kRecTime, c.rec_time, rec.nTime, std::to_string(rec.nTime));

    const int echo = KvdChl_GetEchoTrapStat(ch);
    Changed(ch, L::kEchoTrap, c.echo_trap, echo, std::to_string(echo));

    text[0] = '\0';
    text_cell(L::kCaller, NumberText(KvdChl_CallerNumberGet(ch, text), text));

    const int len = KvdChl_GetRxOriginalNumLen(ch);
    if (len != -1 && len != 0)
    {
        text[0] = '\0';
        if (KvdChl_GetRxOriginalNumber(ch, text) > 0)
            text_cell(L::kOriginal, text);
    }

    const int cas = KvdSs1_GetRxCas(ch);
    Changed(ch, L::kRxCas, c.cas, cas, cas == -1 ? "-1" : Fmt("0x%x", cas));

    const int r2 = KvdSs1_GetRxR2(ch);
    Changed(ch, L::kRxR2, c.r2, r2, Fmt("%d", r2));

    if (s == KVD_CH_REMOTE_RELEASED)
    {
        const int reason = KvdChl_DisconnectReasonGet(ch);
        if (c.state != KVD_CH_REMOTE_RELEASED || reason != c.reason)
            list_.Set(ch, L::kReason,
                      ReleaseReasonText(reason, reason == 13 ? KvdChl_GetCallFailReason(ch) : 0));
        c.reason = reason;
    }
    else if (c.state == KVD_CH_REMOTE_RELEASED || c.state == KVD_CH_REMOTE_BLOCKED ||
             c.state == KVD_CH_LOCAL_BLOCKED || c.state == KVD_CH_WAIT_SET_ACM)
    {
        list_.Set(ch, L::kReason, "");
    }

    const int d = KvdChl_GetStateDuration(ch);
    Changed(ch, L::kDuration, c.duration, d, Fmt("%dms", d));

    text[0] = '\0';
    text_cell(L::kCallee, NumberText(KvdChl_CalleeNumberGet(ch, text), text));

    const AUTO_CALL_REC& r = runs_.rec(ch);
    if (r.bInRun)
        runs_.AutoCallInStep(ch, s);
    if (r.bOutRun)
        runs_.AutoCallOutStep(ch, s);
    c.state = s;
}

} // namespace cardbench
