// The 200 ms poll of the channel list: every channel's values read once per
// tick, a cell written only when its value changed (against a per-channel
// cache, or against the cell for the text columns), and the automatic runs
// stepped with the state just read.
#pragma once

#include "cardbench/auto_call.h"
#include "cardbench/channel_list.h"

#include <string>
#include <vector>

namespace cardbench
{

class ChannelPoll
{
  public:
    ChannelPoll(ChannelList& list, AutoCalls& runs);

    // The rows "0" to g_nMaxCh - 1, their type column, and every cache back
    // to its start value.
    void InitChannelList();
    void FillTypeColumn();
    // Column 24 from KvdChl_GetStateDuration, once at start-up.
    void FillStateDuration();
    // One tick; nothing at all while g_bPolling is 0.
    void OnTimer();

  private:
    static constexpr int kUnset = -100; // a cache that has seen no value yet
    struct Cache
    {
        int state = kUnset;
        int reason = kUnset;
        int energy = kUnset;
        int peak = kUnset;
        int barge_in = kUnset;
        int play_time = kUnset;
        int play_percent = kUnset;
        int play_result = kUnset;
        int rec_time = kUnset;
        int echo_trap = kUnset;
        int cas = kUnset;
        int r2 = kUnset;
        int duration = 0;
        std::string sound;
    };
    // Writes the cell when value differs from the cache, which then holds it.
    void Changed(int ch, int col, int& cache, int value, const std::string& text);
    void PollChannel(int ch, Cache& c);

    ChannelList& list_;
    AutoCalls& runs_;
    std::vector<Cache> caches_;
};

} // namespace cardbench
