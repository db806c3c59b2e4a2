#include "cardbench/auto_call.h"

#include "kvkern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cardbench
{

namespace
{

// t has reached the due time (the counter wraps; the two are compared by
// their signed difference).
bool Due(uint32_t due, uint32_t t)
{
    return static_cast<int32_t>(due - t) <= 0;
}

// More than ms milliseconds from since to t.
bool Past(uint32_t since, uint32_t t, uint32_t ms)
{
    return t - since > ms;
}

uint32_t Seconds(int s)
{
    return static_cast<uint32_t>(s) * 1000u;
}

const char kBadRange[] = "通道范围错误";
const char kOverlap[] = "通道已在另一个呼叫测试中";

} // namespace

AutoCalls::AutoCalls(Hooks& hooks, ChannelList& list) : hooks_(hooks), list_(list) {}

void AutoCalls::ResetAutoCalls()
{
    for (int ch = 0; ch < g_nMaxCh; ++ch)
    {
        AUTO_CALL_REC& r = rec(ch);
        r.bInRun = r.bInRecvDtmf = r.bInSendDtmf = 0;
        r.nInTotal = r.nInConnected = r.nInDigitsOk = 0;
        r.bOutRun = r.bOutRecvDtmf = r.bOutSendDtmf = 0;
        r.nOutTotal = r.nOutConnected = r.nOutDigitsOk = 0;
        r.nStep = 0;
        r.dwStepTime = 0;
        r.bInStop = r.bOutStop = 0;
    }
    g_bIdleSearch = g_bAfterTalkRecv = g_bAfterTalkSend = 0;
    g_nCallInterval = 2;
    g_nCallHold = 30;
}

bool AutoCalls::RangeFree(int first, int last, int32_t AUTO_CALL_REC::*other_run)
{
    if (first < 0 || first > last || last >= g_nMaxCh)
    {
        hooks_.MessageBox(kBadRange);
        return false;
    }
    for (int ch = first; ch <= last; ++ch)
        if (rec(ch).*other_run)
        {
            hooks_.MessageBox(kOverlap);
            return false;
        }
    return true;
}

bool AutoCalls::StartCallIn(const CallInParams& p)
{
    if (!RangeFree(p.first, p.last, &AUTO_CALL_REC::bOutRun))
        return false;
    for (int ch = p.first; ch <= p.last; ++ch)
    {
        AUTO_CALL_REC& r = rec(ch);
        r.bInRun = 1;
        r.bInRecvDtmf = p.recv_dtmf;
        r.bInSendDtmf = p.send_dtmf;
        r.bInStop = 0;
        r.nInTotal = r.nInConnected = r.nInDigitsOk = 0;
        r.nLastState = -1;
    }
    return true;
}

bool AutoCalls::StartCallOut(const CallOutParams& p)
{
    const uint32_t t0 = hooks_.TickCount();
    g_bIdleSearch = p.idle_search;
    g_bOneIdleEachTime = p.one_idle_each_time;
    g_bDialAtOnce = p.dial_at_once;
    g_nCallInterval = p.interval <= 0 ? 2 : std::min(p.interval, kMaxSeconds);
    g_nCallHold = p.hold <= 0 ? 1 : std::min(p.hold, kMaxSeconds);
    g_bAfterTalkRecv = p.recv_dtmf;
    g_bAfterTalkSend = p.send_dtmf;
    if (g_bIdleSearch)
        return true;
    if (!RangeFree(p.first, p.last, &AUTO_CALL_REC::bInRun))
        return false;
    const int64_t count = p.last - p.first + 1;
    for (int ch = p.first; ch <= p.last; ++ch)
    {
        AUTO_CALL_REC& r = rec(ch);
        r.bOutRun = 1;
        r.bOutStop = 0;
        r.bOutRecvDtmf = g_bAfterTalkRecv;
        r.bOutSendDtmf = g_bAfterTalkSend;
        r.nOutTotal = r.nOutConnected = r.nOutDigitsOk = r.nOutConnectErr = r.nOutDigitsErr = 0;
        r.nLastState = -1;
        r.dwStepTime = t0;
        // The first calls spread evenly over one hold time.
        r.dwNextCall = t0 + static_cast<uint32_t>(int64_t{ch - p.first} * g_nCallHold * 1000 / count);
    }
    return true;
}

void AutoCalls::StopCallIn()
{
    for (int ch = 0; ch < g_nMaxCh; ++ch)
        if (rec(ch).bInRun)
            rec(ch).bInStop = 1;
}

void AutoCalls::StopCallOut()
{
    g_bIdleSearch = 0;
    for (int ch = 0; ch < g_nMaxCh; ++ch)
        if (rec(ch).bOutRun)
            rec(ch).bOutStop = 1;
}

void AutoCalls::WriteInStats(int ch)
{
    const AUTO_CALL_REC& r = rec(ch);
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d/%d", r.nInDigitsOk, r.nInConnected, r.nInTotal);
    list_.Set(ch, ChannelList::kCallInStats, text);
}

void AutoCalls::WriteOutStats(int ch, bool five)
{
    const AUTO_CALL_REC& r = rec(ch);
    char text[80];
    if (five)
        std::snprintf(text, sizeof text, "%d/%d/%d/%d/%d", r.nOutDigitsOk, r.nOutConnected, r.nOutTotal,
                      r.nOutConnectErr, r.nOutDigitsErr);
    else
        std::snprintf(text, sizeof text, "%d/%d/%d", r.nOutDigitsOk, r.nOutConnected, r.nOutTotal);
    list_.Set(ch, ChannelList::kCallOutStats, text);
}

bool AutoCalls::DigitsReceived(int ch)
{
    char text[KVD_NUMBER_SIZE] = {};
    return KvdVox_GetDtmfStr(ch, text, 0) > 0 && std::strcmp(text, kDigits) == 0;
}

void AutoCalls::AutoCallInStep(int ch, int s)
{
    AUTO_CALL_REC& r = rec(ch);
    const uint32_t t = hooks_.TickCount();
    // A stop request ends a call in progress too.
    if (r.bInStop && r.nStep != 0)
    {
        KvdChl_ClearCall(ch);
        r.nStep = 0;
        r.dwStepTime = t;
        r.nLastState = s;
    }
    switch (r.nStep)
    {
    case 0:
        if (r.bInStop)
        {
            r.bInRun = 0;
        }
        else if (s == KVD_CH_RINGING)
        {
            char scratch[KVD_NUMBER_SIZE];
            KvdChl_Pickup(ch);
            KvdChl_CallerNumberGet(ch, scratch);
            KvdChl_CalleeNumberGet(ch, scratch);
            ++r.nInConnected;
            ++r.nInTotal;
            r.dwStepTime = t;
            r.nStep = r.bInRecvDtmf ? 1 : 2;
            r.nLastState = s;
        }
        else if (s == KVD_CH_REMOTE_RELEASED)
        {
            if (r.nLastState != s)
            {
                r.nLastState = s;
                r.dwStepTime = t;
            }
            else if (Past(r.dwStepTime, t, 2000))
            {
                KvdChl_ClearCall(ch);
                r.dwStepTime = t;
            }
        }
        else if (s == KVD_CH_WAITING_14 || s == KVD_CH_WAIT_SET_ACM)
        {
            if (r.nLastState != s)
            {
                r.nLastState = s;
                r.dwStepTime = t;
            }
            else if (Past(r.dwStepTime, t, 20000))
            {
                KvdChl_ClearCall(ch);
                ++r.nInTotal;
                WriteInStats(ch);
                r.dwStepTime = t;
            }
        }
        else
        {
            r.nLastState = s;
        }
        break;
    case 1:
        if (DigitsReceived(ch))
        {
            ++r.nInDigitsOk;
            r.dwStepTime = t;
            r.nStep = 2;
            WriteInStats(ch);
        }
        else if (s != KVD_CH_TALKING)
        {
            KvdChl_ClearCall(ch);
            WriteInStats(ch);
            r.dwStepTime = t;
            r.nStep = 0;
            r.nLastState = s;
        }
        break;
    case 2:
        if (r.bInSendDtmf)
        {
            KvdVox_SendDtmf(ch, kDigits);
            r.nStep = 3;
        }
        else if (s != KVD_CH_TALKING)
        {
            KvdChl_ClearCall(ch);
            WriteInStats(ch);
            r.nStep = 0;
            r.dwStepTime = t;
            r.nLastState = s;
        }
        break;
    case 3:
        if (s != KVD_CH_TALKING)
        {
            KvdChl_ClearCall(ch);
            r.nStep = 0;
            r.dwStepTime = t;
            r.nLastState = s;
        }
        break;
    default:
        break;
    }
}

void AutoCalls::EndOutCall(AUTO_CALL_REC& r, uint32_t t, int s)
{
    r.nStep = 0;
    r.dwStepTime = t;
    r.nLastState = s;
    r.dwNextCall = t + Seconds(g_nCallInterval);
}

void AutoCalls::AutoCallOutStep(int ch, int s)
{
    int dir = -1;
    // Only a channel that can call out: a monitoring channel is never dialled.
    if (KvdChl_GetCallDir(ch, &dir) == -1 || (dir != KVD_DIR_OUT && dir != KVD_DIR_BOTH))
        return;
    AUTO_CALL_REC& r = rec(ch);
    const uint32_t t = hooks_.TickCount();
    // A stop request ends a call in progress too.
    if (r.bOutStop && r.nStep != 0)
    {
        KvdChl_ClearCall(ch);
        EndOutCall(r, t, s);
    }
    switch (r.nStep)
    {
    case 0:
        if (r.bOutStop)
        {
            r.bOutRun = 0;
        }
        else if (s == KVD_CH_IDLE || s == KVD_CH_UNAVAILABLE || s == KVD_CH_WAIT_RELEASE2)
        {
            if (!Due(r.dwNextCall, t) || s != KVD_CH_IDLE)
                break;
            KvdChl_Pickup(ch);
            if (KvdChl_CallOut(ch, kCallee, kCaller) == -1)
            {
                KvdChl_ClearCall(ch);
            }
            else
            {
                r.dwStepTime = t;
                r.nStep = 7;
                ++r.nOutTotal;
            }
        }
        else if (r.nLastState != s)
        {
            r.nLastState = s;
            r.dwStepTime = t;
        }
        else if (Past(r.dwStepTime, t, 2000))
        {
            r.dwStepTime = t;
            KvdChl_ClearCall(ch);
        }
        else
        {
            r.dwNextCall = t + Seconds(g_nCallInterval);
        }
        break;
    case 7:
        if (s == KVD_CH_TALKING)
        {
            ++r.nOutConnected;
            r.dwStepTime = t;
            r.nStep = r.bOutSendDtmf ? 6 : 5;
            r.dwNextCall = t + Seconds(g_nCallHold);
        }
        else if (s < KVD_CH_CALLING_OUT || s > KVD_CH_RINGBACK)
        {
            ++r.nOutConnectErr;
            KvdChl_ClearCall(ch);
            WriteOutStats(ch, true);
            EndOutCall(r, t, s);
        }
        break;
    case 6:
        if (Past(r.dwStepTime, t, 3000))
        {
            r.dwStepTime = t;
            KvdVox_SendDtmf(ch, kDigits);
            r.nStep = 8;
        }
        break;
    case 8:
    {
        // Sending ends when the library says so, when the call is gone or
        // the sender cannot be asked, and at the end of the hold at the latest.
        const int proc = KvdVox_QuerySendDtmfProc(ch, 1);
        if (proc == 0 || proc == -1 || s != KVD_CH_TALKING || Due(r.dwNextCall, t))
        {
            r.dwStepTime = t;
            r.nStep = 5;
        }
        break;
    }
    case 5:
        if (!Due(r.dwNextCall, t))
            break;
        if (r.bOutRecvDtmf)
        {
            if (DigitsReceived(ch))
            {
                KvdChl_ClearCall(ch);
                ++r.nOutDigitsOk;
                WriteOutStats(ch, true);
            }
            else if (Past(r.dwStepTime, t, 10000))
            {
                KvdChl_ClearCall(ch);
                ++r.nOutDigitsErr;
                WriteOutStats(ch, true);
            }
            else
            {
                break;
            }
        }
        else
        {
            KvdChl_ClearCall(ch);
            WriteOutStats(ch, false);
        }
        EndOutCall(r, t, s);
        break;
    default:
        break;
    }
}

void AutoCalls::SearchIdleCallOut()
{
    // One pass hands out each channel once at most, and at most g_nMaxCh.
    std::vector<bool> seen(static_cast<size_t>(g_nMaxCh), false);
    for (int n = 0; n < g_nMaxCh; ++n)
    {
        const int ch = KvdChl_SearchIdleChCallout(38, 0);
        if (ch < 0 || ch >= g_nMaxCh || seen[static_cast<size_t>(ch)])
            return;
        seen[static_cast<size_t>(ch)] = true;
        AUTO_CALL_REC& r = rec(ch);
        if (!r.bInRun)
        {
            r.bOutRun = 1;
            r.bOutStop = 0;
            r.bOutRecvDtmf = g_bAfterTalkRecv;
            r.bOutSendDtmf = g_bAfterTalkSend;
            if (g_bDialAtOnce)
            {
                KvdChl_Pickup(ch);
                if (KvdChl_CallOut(ch, kCallee, kCaller) == -1)
                {
                    KvdChl_ClearCall(ch);
                }
                else
                {
                    r.dwStepTime = 0;
                    r.nStep = 7;
                    ++r.nOutTotal;
                }
            }
            else
            {
                r.nStep = 0;
            }
        }
        if (g_bOneIdleEachTime)
            return;
    }
}

} // namespace cardbench
