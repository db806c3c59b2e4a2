// The automatic call-in and call-out runs, stepped by the poll on the board
// library's stand-in with its clock: complete cycles with their statistics,
// the spread of the first calls, the time limits, failures, stop requests and
// the idle-channel search.
#include "poll_fixture.h"

#include <map>

using namespace cardbench;
namespace fake = kvkern::fake;
using L = ChannelList;

namespace
{

class AutoCallTest : public PollFixture
{
  protected:
    void SetUp() override
    {
        PollFixture::SetUp();
        fake::script("KvdChl_GetCallDir").always({.result = 1, .values = {KVD_DIR_BOTH}});
    }

    // Calls of fn on ch since the last clear, as times on the fake's clock.
    static std::vector<int64_t> Times(const char* fn, int ch)
    {
        std::vector<int64_t> t;
        for (const auto& c : fake::calls(fn))
            if (c.num(0) == ch)
                t.push_back(c.at_ms);
        return t;
    }
    static size_t Count(const char* fn, int ch) { return Times(fn, ch).size(); }

    static void Digits(int ch, const char* text)
    {
        Script("KvdVox_GetDtmfStr", ch, {.result = text[0] ? 1 : 0, .text = text});
    }

    // Ticks until fn has been called n times on ch (at most max ticks).
    void TickUntil(const char* fn, int ch, size_t n, int max = 1000)
    {
        for (int i = 0; i < max && Count(fn, ch) < n; ++i)
            Tick();
        ASSERT_GE(Count(fn, ch), n) << fn << " on " << ch;
    }

    CallOutParams Out(int first, int last, int hold)
    {
        CallOutParams p;
        p.first = first;
        p.last = last;
        p.hold = hold;
        return p;
    }
};

} // namespace

TEST_F(AutoCallTest, FirstCallsSpreadOverOneHoldTime)
{
    Start(5);
    fake::script("KvdChl_GetCallDir").always({.result = 1, .values = {KVD_DIR_OUT}});
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 4, 30)));
    for (int ch = 0; ch < 5; ++ch)
        fake::script("KvdChl_CallOut", ch).always({.result = 0});
    // Each channel rings out once dialled: its state stays 9.
    std::map<int, bool> dialled;
    for (int i = 0; i < 130; ++i)
    {
        Tick();
        for (int ch = 0; ch < 5; ++ch)
            if (!dialled[ch] && Count("KvdChl_CallOut", ch) == 1)
            {
                dialled[ch] = true;
                State(ch, 9);
            }
    }
    const int64_t due[] = {0, 6000, 12000, 18000, 24000};
    for (int ch = 0; ch < 5; ++ch)
    {
        ASSERT_EQ(Count("KvdChl_CallOut", ch), 1u) << ch;
        // At the first tick that reaches the due time.
        EXPECT_GE(Times("KvdChl_CallOut", ch)[0], due[ch]) << ch;
        EXPECT_LT(Times("KvdChl_CallOut", ch)[0], due[ch] + 200 + 1) << ch;
        EXPECT_EQ(Times("KvdChl_Pickup", ch), Times("KvdChl_CallOut", ch)) << "pickup before each call-out";
    }
    // A call that stays in states 9 to 11 is not cleared.
    EXPECT_EQ(Count("KvdChl_ClearCall", 0), 0u);
}

TEST_F(AutoCallTest, CallOutCyclesWithDigitsCountEveryStep)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(1, 1, 8)));
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        Digits(1, "");
        TickUntil("KvdChl_CallOut", 1, static_cast<size_t>(cycle));
        State(1, 2);
        TickUntil("KvdVox_SendDtmf", 1, static_cast<size_t>(cycle));
        Digits(1, "0123456789*#");
        TickUntil("KvdChl_ClearCall", 1, static_cast<size_t>(cycle));
        State(1, 0);
    }
    EXPECT_EQ(Cell(1, L::kCallOutStats), "3/3/3/0/0");
    const auto calls = Times("KvdChl_CallOut", 1);
    const auto sends = Times("KvdVox_SendDtmf", 1);
    const auto clears = Times("KvdChl_ClearCall", 1);
    // Digits sent more than 3 s after the answer, the call held 8 s, the
    // next call after the 2 s interval.
    EXPECT_GT(sends[0] - calls[0], 3000);
    EXPECT_GE(clears[0] - calls[0], 8000);
    EXPECT_GE(calls[1] - clears[0], 2000);
    for (const auto& c : fake::calls("KvdChl_CallOut"))
        EXPECT_EQ(c.str(), "KvdChl_CallOut(1, \"15533330000\", \"8501234679\")");
}

TEST_F(AutoCallTest, DigitsThatNeverArriveCountOneDigitError)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 5)));
    TickUntil("KvdChl_CallOut", 0, 1);
    const int64_t connect = fake::now_ms() + 200;
    State(0, 2);
    TickUntil("KvdChl_ClearCall", 0, 1, 200);
    // After the hold and more than 10 s since the end of sending.
    EXPECT_GT(fake::now_ms() - connect, 13000);
    EXPECT_EQ(Cell(0, L::kCallOutStats), "0/1/1/0/1");
}

TEST_F(AutoCallTest, CallOutWithoutDigitsShowsThreeNumbers)
{
    CallOutParams p = Out(0, 0, 2);
    p.recv_dtmf = p.send_dtmf = false;
    ASSERT_TRUE(runs_.StartCallOut(p));
    TickUntil("KvdChl_CallOut", 0, 1);
    State(0, 2);
    TickUntil("KvdChl_ClearCall", 0, 1);
    EXPECT_EQ(Count("KvdVox_SendDtmf", 0), 0u);
    EXPECT_EQ(Cell(0, L::kCallOutStats), "0/1/1");
}

TEST_F(AutoCallTest, FailedCallOutIsClearedAndTriedAgainUncounted)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 2)));
    fake::script("KvdChl_CallOut", 0).then({.result = -1});
    Tick();
    EXPECT_EQ(Count("KvdChl_ClearCall", 0), 1u);
    Tick();
    EXPECT_EQ(Count("KvdChl_CallOut", 0), 2u);
    EXPECT_EQ(runs_.rec(0).nOutTotal, 1);
}

TEST_F(AutoCallTest, ConnectErrorWhenTheCallEndsUnanswered)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 2)));
    TickUntil("KvdChl_CallOut", 0, 1);
    State(0, 4);
    Tick();
    EXPECT_EQ(Count("KvdChl_ClearCall", 0), 1u);
    EXPECT_EQ(Cell(0, L::kCallOutStats), "0/0/1/1/0");
}

TEST_F(AutoCallTest, OnlyChannelsThatCallOutAreDialled)
{
    const fake::Reply dirs[] = {{.result = 0, .values = {KVD_DIR_MONITOR}},
                                {.result = 1, .values = {KVD_DIR_MONITOR}},
                                {.result = 1, .values = {KVD_DIR_IN}},
                                {.result = -1}};
    for (const auto& d : dirs)
    {
        Start(4);
        fake::script("KvdChl_GetCallDir").always(d);
        ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 2)));
        Ticks(5);
        EXPECT_EQ(Count("KvdChl_CallOut", 0), 0u) << d.result;
    }
}

TEST_F(AutoCallTest, DueTimesHoldAcrossTheCounterWrap)
{
    hooks_.clock_offset = 0xFFFFFFFFu - 3000; // the counter wraps 3 s from now
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 1, 10)));
    Ticks(40);
    ASSERT_GE(Count("KvdChl_CallOut", 1), 1u);
    EXPECT_GE(Times("KvdChl_CallOut", 1)[0], 5000);
}

TEST_F(AutoCallTest, SpreadOfALongHoldOverManyChannels)
{
    Start(3000);
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 2199, 1000)));
    const uint32_t t0 = hooks_.TickCount();
    EXPECT_EQ(runs_.rec(2199).dwNextCall - t0, 999545u);
    EXPECT_EQ(runs_.rec(1100).dwNextCall - t0, 500000u);
}

TEST_F(AutoCallTest, DialogValuesOutOfBounds)
{
    CallOutParams p = Out(0, 0, 0);
    p.interval = -3;
    ASSERT_TRUE(runs_.StartCallOut(p));
    EXPECT_EQ(runs_.g_nCallHold, 1);
    EXPECT_EQ(runs_.g_nCallInterval, 2);
    p.hold = 3000000;
    p.interval = 3000000;
    ASSERT_TRUE(runs_.StartCallOut(p));
    EXPECT_EQ(runs_.g_nCallHold, 2147483);
    EXPECT_EQ(runs_.g_nCallInterval, 2147483);
}

TEST_F(AutoCallTest, RangeOutsideTheChannelsIsRefusedWithAMessage)
{
    const int ranges[][2] = {{-1, 2}, {2, 1}, {0, 4}};
    for (const auto& r : ranges)
    {
        hooks_.boxes.clear();
        EXPECT_FALSE(runs_.StartCallOut(Out(r[0], r[1], 2)));
        EXPECT_FALSE(runs_.StartCallIn({.first = r[0], .last = r[1]}));
        EXPECT_EQ(hooks_.boxes.size(), 2u);
    }
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_FALSE(runs_.rec(ch).bOutRun || runs_.rec(ch).bInRun);
}

TEST_F(AutoCallTest, RunsKeepToTheirOwnChannelsAndStops)
{
    ASSERT_TRUE(runs_.StartCallIn({.first = 0, .last = 1}));
    EXPECT_FALSE(runs_.StartCallOut(Out(1, 2, 2))); // channel 1 is in the call-in run
    EXPECT_FALSE(runs_.rec(2).bOutRun);
    ASSERT_TRUE(runs_.StartCallOut(Out(2, 3, 2)));
    runs_.StopCallIn();
    Ticks(2);
    EXPECT_FALSE(runs_.rec(0).bInRun);
    EXPECT_TRUE(runs_.rec(2).bOutRun);
}

TEST_F(AutoCallTest, StopEndsACallThatNeverConnects)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 2)));
    TickUntil("KvdChl_CallOut", 0, 1);
    State(0, 9);
    Ticks(10);
    runs_.StopCallOut();
    Tick();
    EXPECT_EQ(Count("KvdChl_ClearCall", 0), 1u);
    EXPECT_FALSE(runs_.rec(0).bOutRun);
}

TEST_F(AutoCallTest, SendingEndsWhenTheCallIsGone)
{
    ASSERT_TRUE(runs_.StartCallOut(Out(0, 0, 60)));
    fake::script("KvdVox_QuerySendDtmfProc", 0).always({.result = 5}); // never finishes
    TickUntil("KvdChl_CallOut", 0, 1);
    State(0, 2);
    TickUntil("KvdVox_SendDtmf", 0, 1);
    State(0, 3);
    Tick();
    EXPECT_EQ(runs_.rec(0).nStep, 5);
}

TEST_F(AutoCallTest, CallInCycleAnswersChecksSendsAndClears)
{
    ASSERT_TRUE(runs_.StartCallIn({.first = 2, .last = 2}));
    for (int cycle = 1; cycle <= 2; ++cycle)
    {
        State(2, 13);
        Tick();
        EXPECT_EQ(Count("KvdChl_Pickup", 2), static_cast<size_t>(cycle));
        State(2, 2);
        Tick();
        Digits(2, "0123456789*#");
        Ticks(2);
        EXPECT_EQ(Count("KvdVox_SendDtmf", 2), static_cast<size_t>(cycle));
        Digits(2, "");
        State(2, 3);
        Tick();
        EXPECT_EQ(Count("KvdChl_ClearCall", 2), static_cast<size_t>(cycle));
        State(2, 0);
        Tick();
    }
    EXPECT_EQ(Cell(2, L::kCallInStats), "2/2/2");
}

TEST_F(AutoCallTest, CallInClearsReleasedAndStuckCalls)
{
    ASSERT_TRUE(runs_.StartCallIn({.first = 0, .last = 1}));
    State(0, 3);
    State(1, 16);
    Tick();
    const int64_t start = fake::now_ms();
    TickUntil("KvdChl_ClearCall", 0, 1);
    EXPECT_GT(fake::now_ms() - start, 2000);
    EXPECT_LE(fake::now_ms() - start, 2200);
    TickUntil("KvdChl_ClearCall", 1, 1, 200);
    EXPECT_GT(fake::now_ms() - start, 20000);
    EXPECT_LE(fake::now_ms() - start, 20200);
    EXPECT_EQ(Cell(1, L::kCallInStats), "0/0/1");
}

TEST_F(AutoCallTest, IdleSearchEndsWhenAChannelComesAgain)
{
    CallOutParams p;
    p.idle_search = true;
    ASSERT_TRUE(runs_.StartCallOut(p));
    fake::script("KvdChl_SearchIdleChCallout").always({.result = 2});
    fake::clear_calls();
    Tick();
    EXPECT_EQ(fake::calls("KvdChl_SearchIdleChCallout").size(), 2u);
    EXPECT_TRUE(runs_.rec(2).bOutRun);
    EXPECT_FALSE(runs_.rec(1).bOutRun);
}

TEST_F(AutoCallTest, IdleSearchOneEachTimeDialsAtOnce)
{
    CallOutParams p;
    p.idle_search = p.one_idle_each_time = p.dial_at_once = true;
    ASSERT_TRUE(runs_.StartCallOut(p));
    fake::script("KvdChl_SearchIdleChCallout").then({.result = 1}).then({.result = 3}).then({.result = -1});
    fake::clear_calls();
    Tick();
    EXPECT_EQ(fake::calls("KvdChl_SearchIdleChCallout").size(), 1u);
    EXPECT_EQ(Count("KvdChl_CallOut", 1), 1u);
    EXPECT_EQ(runs_.rec(1).nStep, 7);
    runs_.StopCallOut();
    Tick();
    EXPECT_EQ(fake::calls("KvdChl_SearchIdleChCallout").size(), 1u);
}
