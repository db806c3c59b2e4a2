// A channel list with its poll and runs on the board library's stand-in,
// whose clock is the runs' clock; ticks of 200 ms.
#pragma once

#include "cardbench/auto_call.h"
#include "cardbench/channel_list.h"
#include "cardbench/channel_poll.h"
#include "cardbench/program.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

namespace cardbench
{

class PollFixture : public ::testing::Test
{
  protected:
    void Start(int channels)
    {
        kvkern::fake::reset({.enabled = true, .max_ch = channels});
        g_nMaxCh = ReadMaxCh();
        g_bPolling = 1;
        poll_.InitChannelList();
        runs_.ResetAutoCalls();
    }
    void SetUp() override { Start(4); }

    // The state that KvdChl_GetState reports for a channel from now on.
    static void State(int ch, int s) { kvkern::fake::script("KvdChl_GetState", ch).always({.result = s}); }
    static void Script(const char* fn, int ch, kvkern::fake::Reply r)
    {
        kvkern::fake::script(fn, ch).always(std::move(r));
    }
    // One poll tick, 200 ms after the last.
    void Tick()
    {
        kvkern::fake::advance(200);
        poll_.OnTimer();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    const std::string& Cell(int ch, int col) const { return list_.cell(ch, col); }

    TestHooks hooks_;
    ChannelList list_;
    AutoCalls runs_{hooks_, list_};
    ChannelPoll poll_{list_, runs_};
};

} // namespace cardbench
