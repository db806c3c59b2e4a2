// ISDN calls through the board library over the driver and the default
// machine, live, with the DSPs running their firmware: board 1's span 0 (the
// user side) is cabled to its span 2 (the network side), the D channels come
// up, and a call placed on one span arrives on the other with its numbers,
// is answered, carries digits both ways and is cleared from either side,
// with the states and events the calls promise. The messages the far end
// sends are outside input: frames put into the library's message queue as
// the driver posts them, with the machine standing still, are answered as
// the basic call says or passed over.
#include "boards_machine_fixture.h"
#include "kvdllcmd.h"
#include "kvring.h"
#include "kvsysmsg.h"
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

class IsdnCalls : public kvkern_machine_test::WithFirmware<kvkern_machine_test::LiveBoardLibrary>
{
  protected:
    IsdnCalls() { board1Ssx = {0, 0, 2, 2}; }
    void SetUp() override
    {
        WithFirmware::SetUp();
        // The library shows the D channels' states (a span without a cable
        // has its channels unavailable), then both D channels established:
        // the channels of both spans idle.
        ASSERT_TRUE(WaitState(kUser + 30, KVD_CH_UNAVAILABLE));
        ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE) && WaitState(kNet, KVD_CH_IDLE));
        ASSERT_TRUE(WaitState(kUser + 29, KVD_CH_IDLE) && WaitState(kNet + 29, KVD_CH_IDLE));
        ASSERT_EQ(KvdVox_SetRcvDtmfFlag(kUser, 1), 0);
        ASSERT_EQ(KvdVox_SetRcvDtmfFlag(kNet, 1), 0);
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

// A pulled cable takes the D channels down: the call in progress ends on
// both ends (reason 14, the signalling went away), cleared they are
// unavailable, and once the cable is back they are idle and call again.
TEST_F(IsdnCalls, APulledCableEndsTheCallUntilTheLinkIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Ring(kUser, kNet));
    ASSERT_EQ(KvdChl_Pickup(kNet), 0);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_TALKING));
    sim::tdm::Cable& cable = *fabric->cables().at(0);
    {
        auto held = machine.bus().lock(); // the fabric runs under the bus's lock
        cable.set_plugged(false);
    }
    for (int ch : {kUser, kNet})
    {
        SCOPED_TRACE(ch);
        ASSERT_TRUE(WaitState(ch, KVD_CH_REMOTE_RELEASED));
        EXPECT_EQ(KvdChl_DisconnectReasonGet(ch), 14);
        ASSERT_EQ(KvdChl_ClearCall(ch), 0);
        EXPECT_EQ(KvdChl_GetState(ch), KVD_CH_UNAVAILABLE);
        EXPECT_EQ(KvdChl_GetState(ch + 1), KVD_CH_UNAVAILABLE);
    }
    {
        auto held = machine.bus().lock();
        cable.set_plugged(true);
    }
    ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE) && WaitState(kNet, KVD_CH_IDLE));
    ASSERT_NO_FATAL_FAILURE(Ring(kNet, kUser));
    ASSERT_EQ(KvdChl_ClearCall(kNet), 0);
    ASSERT_TRUE(WaitState(kUser, KVD_CH_REMOTE_RELEASED));
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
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

using Bytes = std::vector<uint8_t>;

// Board 1 brought up with its spans 0 and 1 the user side and the machine
// standing still: the driver neither posts nor takes anything, so the test
// posts the D channel's messages of span 0 into the message queue as the
// driver would and takes the frames the library sends from the command queue.
class IsdnFrames : public BoardLibraryOnTheMachine
{
  protected:
    IsdnFrames() { board1Ssx = {0, 0, 2, 2}; }
    void SetUp() override
    {
        BoardLibraryOnTheMachine::SetUp();
        ASSERT_EQ(Enable(), 0);
        board = kvkern::EnabledBoards().at(1);
        Post(SYS_ISDNRcvLapdStatus, {2, 0, 0, 0, 0, 0});        // established
        ASSERT_TRUE(WaitState(kUser + 30, KVD_CH_UNAVAILABLE)); // span 1: no status, released
        ASSERT_TRUE(WaitState(kUser, KVD_CH_IDLE));
    }

    static bool WaitState(int ch, int state)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (KvdChl_GetState(ch) != state && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return KvdChl_GetState(ch) == state;
    }

    // A message of span 0 into the library's message queue.
    void Post(uint8_t code, const Bytes& data)
    {
        Bytes item = {code, 0, 0, uint8_t(data.size()), uint8_t(data.size() >> 8)};
        item.insert(item.end(), data.begin(), data.end());
        ASSERT_EQ(KvRing_AppendMsg(board.queues.sysToDll, board.queues.queueCapacity, uint32_t(item.size()),
                                   item.data()),
                  KVRING_OK);
    }

    // The frames the library sent on span 0 since the last take (the
    // credits it gives back are passed over).
    void Take(std::vector<Bytes>* out)
    {
        for (;;)
        {
            uint32_t len = 0;
            int status = 0;
            FIFO_ITEM* item =
                KvRing_PeekMsg(board.queues.dllToSys, board.queues.queueCapacity, &len, &status);
            if (!item)
                return;
            const FIFO_ITEM_HEAD head = KvRing_CopyHead(reinterpret_cast<const uint8_t*>(item));
            if (head.ucCmd == E_DLLCMD_ISDNSendIFrm && head.wPara == 0)
                out->push_back(Bytes(item->Msg.ucData, item->Msg.ucData + len - FIFO_ITEM_HEAD_SIZE));
            KvRing_RemoveMsg(board.queues.dllToSys, board.queues.queueCapacity, item, len);
        }
    }

    // The frames the library answers a frame with: a probe follows it, the
    // DISCONNECT of a call nobody has, whose answer ends the list.
    std::vector<Bytes> Answers(const Bytes& frame)
    {
        const Bytes probe = {0x08, 0x02, 0x23, 0x45, 0x45, 0x08, 0x02, 0x80, 0x90};
        const Bytes probeAnswer = {0x08, 0x02, 0xA3, 0x45, 0x5A, 0x08, 0x02, 0x80, 0xD1};
        Post(SYS_ISDNRcvIFrm, frame);
        Post(SYS_ISDNRcvIFrm, probe);
        std::vector<Bytes> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((got.empty() || got.back() != probeAnswer) && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Take(&got);
        }
        EXPECT_FALSE(got.empty()) << "the probe was not answered";
        if (!got.empty())
            got.pop_back();
        return got;
    }

    kvkern::EnabledBoard board;
};

// A SETUP for timeslot 1 rings channel 120 with its numbers: a called
// number longer than 99 digits is cut, the octet 3a of the calling number
// is passed over; CALL PROCEEDING and ALERTING answer it, with the flag of
// the reference set. The RELEASE of the far end ends the call.
TEST_F(IsdnFrames, ASetupRingsTheChannelItNames)
{
    Bytes setup = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83, 0x81};
    const Bytes calling = {0x6C, 0x0C, 0x21, 0x80, '8', '5', '0', '1', '2', '3', '4', '6', '7', '9'};
    setup.insert(setup.end(), calling.begin(), calling.end());
    setup.push_back(0x70);
    setup.push_back(121);
    setup.push_back(0x81);
    for (int i = 0; i < 120; ++i)
        setup.push_back(uint8_t('0' + i % 10));
    const std::vector<Bytes> answers = Answers(setup);
    EXPECT_EQ(answers, (std::vector<Bytes>{{0x08, 0x02, 0x80, 0x01, 0x02, 0x18, 0x03, 0xA9, 0x83, 0x81},
                                           {0x08, 0x02, 0x80, 0x01, 0x01}}));
    EXPECT_EQ(KvdChl_GetState(kUser), KVD_CH_RINGING);
    char text[KVD_NUMBER_SIZE] = {};
    ASSERT_EQ(KvdChl_CalleeNumberGet(kUser, text), 1);
    std::string expected;
    for (int i = 0; i < 99; ++i)
        expected += char('0' + i % 10);
    EXPECT_EQ(text, expected);
    ASSERT_EQ(KvdChl_CallerNumberGet(kUser, text), 1);
    EXPECT_STREQ(text, "8501234679");

    // RELEASE with cause 16: RELEASE COMPLETE back, the far end cleared.
    EXPECT_EQ(Answers({0x08, 0x02, 0x00, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90}),
              (std::vector<Bytes>{{0x08, 0x02, 0x80, 0x01, 0x5A}}));
    EXPECT_EQ(KvdChl_GetState(kUser), KVD_CH_REMOTE_RELEASED);
    EXPECT_EQ(KvdChl_DisconnectReasonGet(kUser), 41);
    EXPECT_EQ(KvdChl_ClearCall(kUser), 0);
    EXPECT_EQ(KvdChl_GetState(kUser), KVD_CH_IDLE);
}

// The channels of a span take the timeslots from 1 on, passing over the
// signalling timeslot 16: a SETUP for a timeslot rings its channel, and a
// call placed on the channel names its timeslot.
TEST_F(IsdnFrames, EachChannelHasItsTimeslot)
{
    struct Row
    {
        uint8_t timeslot;
        int channel;
    };
    const Row rows[] = {{1, 120}, {15, 134}, {17, 135}, {31, 149}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.channel);
        const uint8_t ts = uint8_t(0x80 | r.timeslot);
        const std::vector<Bytes> answers =
            Answers({0x08, 0x02, 0x00, r.timeslot, 0x05, 0x18, 0x03, 0xA9, 0x83, ts});
        ASSERT_EQ(answers.size(), 2u) << "CALL PROCEEDING and ALERTING";
        EXPECT_EQ(KvdChl_GetState(r.channel), KVD_CH_RINGING);
        Answers({0x08, 0x02, 0x00, r.timeslot, 0x4D});
        ASSERT_EQ(KvdChl_ClearCall(r.channel), 0);

        ASSERT_EQ(KvdChl_CallOut(r.channel, "7", ""), 0);
        std::vector<Bytes> sent;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sent.empty() && std::chrono::steady_clock::now() < until)
            Take(&sent);
        ASSERT_EQ(sent.size(), 1u);
        // The library's first call reference on the span, then bearer,
        // channel and called number.
        EXPECT_EQ(sent[0], (Bytes{0x08, 0x02, 0x00, uint8_t(&r - rows + 1), 0x05, 0x04, 0x03, 0x80, 0x90,
                                  0xA3, 0x18, 0x03, 0xA9, 0x83, ts, 0x70, 0x02, 0x81, '7'}));
        ASSERT_EQ(KvdChl_ClearCall(r.channel), 0);
        Take(&sent);
    }
}

// A call out without a calling number sends the channel's local number;
// the original number set goes with it as the redirecting number. Clearing
// the caller's number forgets it.
TEST_F(IsdnFrames, TheLocalAndTheOriginalNumberGoWithTheSetup)
{
    ASSERT_EQ(KvdChl_SetLocalNumber(kUser, "4321"), 0);
    ASSERT_EQ(KvdChl_SetOriginalNumber(kUser, "66"), 0);
    ASSERT_EQ(KvdChl_CallOut(kUser, "7", nullptr), 0);
    std::vector<Bytes> sent;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sent.empty() && std::chrono::steady_clock::now() < until)
        Take(&sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18,
                              0x03, 0xA9, 0x83, 0x81, 0x6C, 0x05, 0x81, '4',  '3',  '2',  '1',
                              0x70, 0x02, 0x81, '7',  0x74, 0x03, 0x81, '6',  '6'}));
    char text[KVD_NUMBER_SIZE] = {};
    ASSERT_EQ(KvdChl_CallerNumberGet(kUser, text), 1);
    EXPECT_STREQ(text, "4321");
    ASSERT_EQ(KvdChl_ClearCallerNumber(kUser), 0);
    EXPECT_EQ(KvdChl_CallerNumberGet(kUser, text), 0);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(KvdChl_ClearCall(kUser), 0);
}

// Frames that are not messages of a call the channel can take: refused
// with the cause, or passed over; the channel stays idle.
TEST_F(IsdnFrames, FramesThatAreNotCallsAreRefusedOrPassedOver)
{
    struct Row
    {
        const char* what;
        Bytes frame;
        std::vector<Bytes> answers;
    };
    const Row rows[] = {
        {"an element cut short", {0x08, 0x02, 0x00, 0x02, 0x05, 0x18, 0x03, 0xA9, 0x83}, {}},
        {"another protocol", {0x09, 0x02, 0x00, 0x02, 0x05, 0x18, 0x03, 0xA9, 0x83, 0x81}, {}},
        {"a call reference of 3 bytes", {0x08, 0x03, 0x00, 0x00, 0x02, 0x05}, {}},
        {"the global call reference", {0x08, 0x02, 0x00, 0x00, 0x05, 0x18, 0x03, 0xA9, 0x83, 0x81}, {}},
        {"three bytes", {0x08, 0x00, 0x05}, {}},
        {"nothing", {}, {}},
        {"a SETUP without channel",
         {0x08, 0x02, 0x00, 0x03, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3},
         {{0x08, 0x02, 0x80, 0x03, 0x5A, 0x08, 0x02, 0x80, 0xE0}}},
        {"a SETUP for the signalling timeslot",
         {0x08, 0x02, 0x00, 0x04, 0x05, 0x18, 0x03, 0xA9, 0x83, 0x90},
         {{0x08, 0x02, 0x80, 0x04, 0x5A, 0x08, 0x02, 0x80, 0xAC}}},
        {"a SETUP for timeslot 40",
         {0x08, 0x02, 0x01, 0x04, 0x05, 0x18, 0x03, 0xA9, 0x83, 0xA8},
         {{0x08, 0x02, 0x81, 0x04, 0x5A, 0x08, 0x02, 0x80, 0xAC}}},
        {"a CONNECT of no call",
         {0x08, 0x02, 0x80, 0x05, 0x07},
         {{0x08, 0x02, 0x00, 0x05, 0x5A, 0x08, 0x02, 0x80, 0xD1}}},
        {"a RELEASE COMPLETE of no call", {0x08, 0x02, 0x00, 0x06, 0x5A}, {}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Answers(r.frame), r.answers);
        EXPECT_EQ(KvdChl_GetState(kUser), KVD_CH_IDLE);
    }
}

} // namespace
