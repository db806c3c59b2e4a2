// ISDN calls through the board library over the driver and the default
// machine, live, with the DSPs running their firmware: board 1's span 0 (the
// user side) is cabled to its span 2 (the network side), the D channels come
// up, and a call placed on one span arrives on the other with its numbers,
// is answered, carries digits both ways and is cleared from either side,
// with the states and events the calls promise.
#include "boards_machine_fixture.h"
#include "sim/tdm_fabric.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{

using kvkern_machine_test::BoardLibraryOnTheMachine;
using kvkern_machine_test::Posted;
using kvkern_machine_test::Target;

// Board 1's first channel on span 0 (timeslot 1, user side) and on span 2
// (timeslot 1, network side).
constexpr int kUser = 120;
constexpr int kNet = 180;

constexpr uint32_t kStateEvent = KVD_EVT_BASE + KVD_EVT_CHSTAT_CHG;

class IsdnCalls : public BoardLibraryOnTheMachine
{
  protected:
    IsdnCalls() { board1Ssx = {0, 0, 2, 2}; }
    void SetUp() override
    {
        BoardLibraryOnTheMachine::SetUp();
        std::vector<sim::boards::Board*> raw;
        for (const auto& b : boards)
            raw.push_back(b.get());
        fabric = std::make_unique<sim::tdm::Fabric>(machine, raw);
        machine.start_live();
        ASSERT_EQ(Enable(), 0);
        KVD_EVT_MODE mode{KVD_EVT_MODE_POST, &Target::Post, &target};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
        // The library shows the D channels' states (a span without a cable
        // has its channels unavailable), then both D channels established:
        // the channels of both spans idle.
        ASSERT_TRUE(WaitState(kUser + 30, KVD_CH_UNAVAILABLE));
        ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE) && WaitState(kNet, KVD_CH_IDLE));
        ASSERT_TRUE(WaitState(kUser + 29, KVD_CH_IDLE) && WaitState(kNet + 29, KVD_CH_IDLE));
        ASSERT_EQ(KvdVox_SetRcvDtmfFlag(kUser, 1), 0);
        ASSERT_EQ(KvdVox_SetRcvDtmfFlag(kNet, 1), 0);
    }
    void TearDown() override
    {
        KvdSys_DisableBoard();
        machine.stop_live();
        fabric.reset();
        BoardLibraryOnTheMachine::TearDown();
    }

    // Waits for the channel's state; generous, for a loaded machine.
    static bool WaitState(int ch, int state)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (KvdChl_GetState(ch) != state && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return KvdChl_GetState(ch) == state;
    }

    // The events from here on.
    void Mark()
    {
        std::lock_guard<std::mutex> lock(target.m);
        mark = target.events.size();
    }
    // The states the library posted for the channel since the mark.
    std::vector<uint32_t> States(int ch)
    {
        std::lock_guard<std::mutex> lock(target.m);
        std::vector<uint32_t> out;
        for (size_t i = mark; i < target.events.size(); ++i)
            if (target.events[i].message == kStateEvent && target.events[i].channel == uint32_t(ch))
                out.push_back(target.events[i].value);
        return out;
    }
    // The states the library posted for the channel since the mark, once
    // they are `expected` (or the deadline has passed).
    std::vector<uint32_t> StatesOnce(int ch, const std::vector<uint32_t>& expected)
    {
        {
            std::unique_lock<std::mutex> lock(target.m);
            target.cv.wait_for(lock, std::chrono::seconds(60),
                               [&]
                               {
                                   std::vector<uint32_t> now;
                                   for (size_t i = mark; i < target.events.size(); ++i)
                                       if (target.events[i].message == kStateEvent &&
                                           target.events[i].channel == uint32_t(ch))
                                           now.push_back(target.events[i].value);
                                   return now == expected;
                               });
        }
        return States(ch);
    }
    // Waits for an event of the channel after the mark.
    bool WaitEvent(uint32_t message, int ch, Posted* got)
    {
        std::unique_lock<std::mutex> lock(target.m);
        return target.cv.wait_for(lock, std::chrono::seconds(60),
                                  [&]
                                  {
                                      for (size_t i = mark; i < target.events.size(); ++i)
                                          if (target.events[i].message == message &&
                                              target.events[i].channel == uint32_t(ch))
                                              return *got = target.events[i], true;
                                      return false;
                                  });
    }

    static std::string Number(int (*get)(int, char*), int ch)
    {
        char text[KVD_NUMBER_SIZE] = {};
        return get(ch, text) == 1 ? text : "(none)";
    }

    // A digit sent on one channel is received on the other.
    void DigitCrosses(int from, int to, char digit)
    {
        Mark();
        const char text[2] = {digit, 0};
        ASSERT_EQ(KvdVox_SendDtmf(from, text), 0);
        Posted got{};
        ASSERT_TRUE(WaitEvent(KVD_EVT_BASE + KVD_EVT_DTMF_RCV, to, &got)) << from << " to " << to;
        EXPECT_EQ(got.value, uint32_t(digit));
    }

    // Places a call from caller and waits for it to ring on callee.
    void Ring(int caller, int callee)
    {
        ASSERT_EQ(KvdChl_CallOut(caller, "15533330000", "8501234679"), 0);
        ASSERT_TRUE(WaitState(callee, KVD_CH_RINGING));
        ASSERT_TRUE(WaitState(caller, KVD_CH_RINGBACK));
    }

    std::unique_ptr<sim::tdm::Fabric> fabric;
    Target target;
    size_t mark = 0;
};

// Either side calls the other, the callee answers, digits cross both ways,
// and either end clears: the other end sees the far end's clearing (reason
// 41) and is idle after its own clear.
TEST_F(IsdnCalls, ACallIsAnsweredCarriesDigitsAndIsClearedFromEitherEnd)
{
    struct Row
    {
        int caller, callee;
        bool callerClears;
    };
    const Row rows[] = {
        {kUser, kNet, true},
        {kUser, kNet, false},
        {kNet, kUser, true},
        {kNet, kUser, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.caller) + " calls " + std::to_string(r.callee) +
                     (r.callerClears ? ", caller clears" : ", callee clears"));
        Mark();
        ASSERT_NO_FATAL_FAILURE(Ring(r.caller, r.callee));
        Posted numbers{};
        ASSERT_TRUE(WaitEvent(KVD_EVT_BASE + KVD_EVT_PHONUM_RCV, r.callee, &numbers));
        EXPECT_EQ(numbers.value, 11u) << "the called number's length";
        EXPECT_EQ(Number(KvdChl_CalleeNumberGet, r.callee), "15533330000");
        EXPECT_EQ(Number(KvdChl_CallerNumberGet, r.callee), "8501234679");
        int dir = -1;
        EXPECT_EQ(KvdChl_GetCallDir(r.callee, &dir), 1);
        EXPECT_EQ(dir, KVD_DIR_IN);
        EXPECT_EQ(KvdChl_GetCallDir(r.caller, &dir), 1);
        EXPECT_EQ(dir, KVD_DIR_OUT);
        EXPECT_EQ(KvdChl_QueryCallOutProc(r.caller), 2) << "ringback";

        ASSERT_EQ(KvdChl_Pickup(r.callee), 0);
        EXPECT_EQ(KvdChl_GetState(r.callee), KVD_CH_TALKING);
        ASSERT_TRUE(WaitState(r.caller, KVD_CH_TALKING));
        ASSERT_NO_FATAL_FAILURE(DigitCrosses(r.caller, r.callee, '5'));
        ASSERT_NO_FATAL_FAILURE(DigitCrosses(r.callee, r.caller, '#'));

        Mark();
        const int clearer = r.callerClears ? r.caller : r.callee;
        const int other = r.callerClears ? r.callee : r.caller;
        ASSERT_EQ(KvdChl_ClearCall(clearer), 0);
        ASSERT_TRUE(WaitState(other, KVD_CH_REMOTE_RELEASED));
        EXPECT_EQ(KvdChl_DisconnectReasonGet(other), 41);
        ASSERT_TRUE(WaitState(clearer, KVD_CH_IDLE));
        ASSERT_EQ(KvdChl_ClearCall(other), 0);
        ASSERT_TRUE(WaitState(other, KVD_CH_IDLE));
        const std::vector<uint32_t> clearing = {KVD_CH_WAIT_RELEASE1, KVD_CH_IDLE};
        const std::vector<uint32_t> cleared = {KVD_CH_REMOTE_RELEASED, KVD_CH_IDLE};
        EXPECT_EQ(StatesOnce(clearer, clearing), clearing);
        EXPECT_EQ(StatesOnce(other, cleared), cleared);
        KvdVox_ClrRcvDtmfBuf(r.caller);
        KvdVox_ClrRcvDtmfBuf(r.callee);
    }
}

// The states of a whole call, as each end posts them.
TEST_F(IsdnCalls, EachEndPostsTheStatesOfTheCall)
{
    Mark();
    ASSERT_NO_FATAL_FAILURE(Ring(kUser, kNet));
    ASSERT_EQ(KvdChl_AnswerCall(kNet), 0);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_TALKING));
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
    ASSERT_TRUE(WaitState(kNet, KVD_CH_REMOTE_RELEASED));
    ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE));
    ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
    const std::vector<uint32_t> caller = {KVD_CH_CALLING_OUT, KVD_CH_RINGBACK, KVD_CH_TALKING,
                                          KVD_CH_WAIT_RELEASE1, KVD_CH_IDLE};
    const std::vector<uint32_t> callee = {KVD_CH_RINGING, KVD_CH_TALKING, KVD_CH_REMOTE_RELEASED,
                                          KVD_CH_IDLE};
    EXPECT_EQ(StatesOnce(kUser, caller), caller);
    EXPECT_EQ(StatesOnce(kNet, callee), callee);
}

// Calls that do not connect: the caller waits to be cleared with the reason
// and the call-out progress the callee's end gave.
TEST_F(IsdnCalls, ACallThatDoesNotConnectGivesTheReason)
{
    struct Row
    {
        const char* what;
        std::function<void()> refuse; // after the call is placed or before
        bool before;
        int reason;
    };
    const Row rows[] = {
        {"the callee's channel is blocked", [] { ASSERT_EQ(KvdChl_LocalBlock(kNet), 0); }, true, 47},
        {"the callee rejects the ringing call",
         []
         {
             ASSERT_TRUE(WaitState(kNet, KVD_CH_RINGING));
             ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
         },
         false, 53},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        if (r.before)
        {
            ASSERT_NO_FATAL_FAILURE(r.refuse());
        }
        ASSERT_EQ(KvdChl_CallOut(kUser, "15533330000", "8501234679"), 0);
        if (!r.before)
        {
            ASSERT_NO_FATAL_FAILURE(r.refuse());
        }
        ASSERT_TRUE(WaitState(kUser, KVD_CH_REMOTE_RELEASED));
        EXPECT_EQ(KvdChl_DisconnectReasonGet(kUser), r.reason);
        EXPECT_EQ(KvdChl_QueryCallOutProc(kUser), 7) << "failed";
        ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
        ASSERT_EQ(KvdChl_ClearCall(kNet), 0); // unblocks, or is idle already
        ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE));
        ASSERT_TRUE(WaitState(kNet, KVD_CH_IDLE));
        EXPECT_EQ(KvdChl_QueryCallOutProc(kUser), 0);
    }
}

// With the automatic ACM off the incoming call waits for it; the ACM set
// makes it ring and the caller hear ringback.
TEST_F(IsdnCalls, WithoutTheAutomaticAcmTheCallWaitsForIt)
{
    ASSERT_EQ(KvdChl_GetAutoSendAcm(kNet), 1);
    ASSERT_EQ(KvdChl_SetAutoSendAcm(kNet, 0), 0);
    EXPECT_EQ(KvdChl_GetAutoSendAcm(kNet), 0);
    ASSERT_EQ(KvdChl_CallOut(kUser, "15533330000", "8501234679"), 0);
    ASSERT_TRUE(WaitState(kNet, KVD_CH_WAIT_SET_ACM));
    EXPECT_EQ(KvdChl_GetState(kUser), KVD_CH_CALLING_OUT);
    ASSERT_EQ(KvdChl_SetAcmEx(kNet, 5), 0);
    EXPECT_EQ(KvdChl_GetAcm(kNet), 5);
    EXPECT_EQ(KvdChl_GetState(kNet), KVD_CH_RINGING);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_RINGBACK));
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
    ASSERT_TRUE(WaitState(kNet, KVD_CH_REMOTE_RELEASED));
    ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE));
}

// Digits sent after the call is placed reach the callee's called number;
// the original number set before the call arrives with it.
TEST_F(IsdnCalls, MoreDigitsAndTheOriginalNumberReachTheCallee)
{
    ASSERT_EQ(KvdChl_SetOriginalNumber(kUser, "6600"), 0);
    ASSERT_EQ(KvdChl_CallOut(kUser, "155", "8501234679"), 0);
    ASSERT_EQ(KvdChl_SubsequentAddr(kUser, "3333"), 0);
    ASSERT_TRUE(WaitState(kNet, KVD_CH_RINGING));
    EXPECT_EQ(Number(KvdChl_CalleeNumberGet, kUser), "1553333");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Number(KvdChl_CalleeNumberGet, kNet) != "1553333" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Number(KvdChl_CalleeNumberGet, kNet), "1553333");
    EXPECT_EQ(KvdChl_GetRxOriginalNumLen(kNet), 4);
    EXPECT_EQ(Number(KvdChl_GetRxOriginalNumber, kNet), "6600");
    ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_REMOTE_RELEASED));
    EXPECT_EQ(KvdChl_DisconnectReasonGet(kUser), 53);
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
}

// The idle search hands out the channels of the spans whose D channel is
// established, each once, then none; a cleared channel is handed out again.
TEST_F(IsdnCalls, TheIdleSearchHandsOutEachReadyChannelOnce)
{
    std::vector<int> got;
    for (int ch = KvdChl_SearchIdleChCallout(38, 0); ch != -1 && got.size() < 1000;
         ch = KvdChl_SearchIdleChCallout(38, 0))
        got.push_back(ch);
    std::vector<int> expected;
    for (int k = 0; k < 30; ++k)
        expected.push_back(kUser + k);
    for (int k = 0; k < 30; ++k)
        expected.push_back(kNet + k);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(KvdChl_ClearCall(kUser + 7), 0);
    EXPECT_EQ(KvdChl_SearchIdleChCallout(38, 0), kUser + 7);
    // The spans without a cable have no D channel: their channels are
    // unavailable.
    EXPECT_EQ(KvdChl_GetState(kUser + 30), KVD_CH_UNAVAILABLE);
    EXPECT_EQ(KvdChl_CallOut(kUser + 30, "1", "2"), -1);
}

// Hostile arguments and calls in the wrong state fail with a text.
TEST_F(IsdnCalls, WrongCallsFailWithAText)
{
    const std::string long_number(100, '1');
    struct Row
    {
        std::function<int()> call;
        const char* text;
    };
    const Row rows[] = {
        {[] { return KvdChl_CallOut(kUser, nullptr, "1"); }, "the called number is missing"},
        {[] { return KvdChl_CallOut(kUser, "", "1"); }, "the called number is empty"},
        {[] { return KvdChl_CallOut(kUser, "12x", "1"); },
         "the called number holds 'x', which is not a digit (0-9, *, #, A-D)"},
        {[&] { return KvdChl_CallOut(kUser, long_number.c_str(), "1"); },
         "the called number is longer than 99 digits"},
        {[] { return KvdChl_CallOut(240, "1", "2"); },
         "KvdChl_CallOut is not available: channel 240 carries no signalling this board library serves"},
        {[] { return KvdChl_SubsequentAddr(kUser, "1"); }, "channel 120 is not calling out"},
        {[] { return KvdChl_Pickup(kUser + 30); }, "channel 150 has no incoming call to answer (state 1)"},
        {[] { return KvdChl_EnableEchoTrap(kUser, 1); }, "channel 120 has no echo suppression"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.call(), -1) << r.text;
        char text[KVD_LASTERR_SIZE];
        ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
        EXPECT_STREQ(text, r.text);
    }
    EXPECT_EQ(KvdChl_GetEchoTrapStat(kUser), 0);
    EXPECT_EQ(KvdChl_EnableEchoTrap(kUser, 0), 0);
    EXPECT_EQ(KvdChl_Pickup(kUser), 0) << "an idle channel: nothing to answer, no failure";
    EXPECT_EQ(KvdChl_ClearCall(kUser), 0);
    ASSERT_NO_FATAL_FAILURE(Ring(kUser, kNet));
    EXPECT_EQ(KvdChl_CallOut(kUser, "1", "2"), -1);
    char text[KVD_LASTERR_SIZE];
    KvdSys_GetLastErrMsg(text);
    EXPECT_STREQ(text, "channel 120 is not idle (state 11)");
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
    ASSERT_TRUE(WaitState(kNet, KVD_CH_REMOTE_RELEASED));
    ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
}

} // namespace
