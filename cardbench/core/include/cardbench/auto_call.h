// The automatic call-in and call-out runs: one record per channel, the two
// automata that the poll steps with the state it read, the idle-channel
// search, and the settings of the parameter dialog (138).
#pragma once

#include "cardbench/channel_list.h"
#include "cardbench/hooks.h"
#include "cardbench/program.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cardbench
{

struct AUTO_CALL_REC
{
    int32_t bInRun;
    int32_t bInRecvDtmf;
    int32_t bInSendDtmf;
    int32_t nInTotal;
    int32_t nInConnected;
    int32_t nInDigitsOk;
    int32_t bOutRun;
    int32_t bOutRecvDtmf;
    int32_t bOutSendDtmf;
    int32_t nOutTotal;
    int32_t nOutConnected;
    int32_t nOutDigitsOk;
    int32_t nOutConnectErr;
    int32_t nOutDigitsErr;
    int32_t nStep;
    uint32_t dwStepTime;
    int32_t bInStop;  // stop request of the call-in run
    int32_t bOutStop; // stop request of the call-out run
    uint32_t dwNextCall;
    int32_t nLastState;
};

// What dialog 138 hands over on OK.
struct CallInParams
{
    int first = 0, last = -1;
    bool recv_dtmf = true, send_dtmf = true;
};
struct CallOutParams
{
    bool idle_search = false; // radio 1347; else the channels first..last
    bool one_idle_each_time = false;
    bool dial_at_once = false;
    int first = 0, last = -1;
    int interval = 2, hold = 30; // seconds
    bool recv_dtmf = true, send_dtmf = true;
};

class AutoCalls
{
  public:
    static constexpr const char* kDigits = "0123456789*#";
    static constexpr const char* kCallee = "15533330000";
    static constexpr const char* kCaller = "8501234679";
    // The longest interval or hold in seconds: a due time must stay within
    // the half of the 32-bit counter that its signed comparison can tell.
    static constexpr int kMaxSeconds = 2147483;

    AutoCalls(Hooks& hooks, ChannelList& list);

    void ResetAutoCalls();

    // The dialog's OK: false (with a message) when the range holds no
    // channel or takes channels of the other run; no channel joins then.
    bool StartCallIn(const CallInParams& p);
    bool StartCallOut(const CallOutParams& p);
    // Stop requests for every channel of the run.
    void StopCallIn();
    void StopCallOut();

    // From the poll, for a channel of a run, with the state just read.
    void AutoCallInStep(int ch, int s);
    void AutoCallOutStep(int ch, int s);
    // From the poll, once per tick while g_bIdleSearch is set.
    void SearchIdleCallOut();

    AUTO_CALL_REC& rec(int ch) { return recs_[static_cast<size_t>(ch)]; }
    const AUTO_CALL_REC& rec(int ch) const { return recs_[static_cast<size_t>(ch)]; }

    int g_nCallInterval = 2;
    int g_nCallHold = 30;
    int g_bIdleSearch = 0;
    int g_bOneIdleEachTime = 0;
    int g_bDialAtOnce = 0;
    int g_bAfterTalkRecv = 0;
    int g_bAfterTalkSend = 0;

  private:
    void WriteInStats(int ch);
    void WriteOutStats(int ch, bool five);
    // The end of a held call: back to step 0, the next call after the interval.
    void EndOutCall(AUTO_CALL_REC& r, uint32_t t, int s);
    bool DigitsReceived(int ch);
    // first..last holds channels and none of the other run (else a message).
    bool RangeFree(int first, int last, int32_t AUTO_CALL_REC::*other_run);

    Hooks& hooks_;
    ChannelList& list_;
    AUTO_CALL_REC recs_[kMaxChannels] = {};
};

} // namespace cardbench
