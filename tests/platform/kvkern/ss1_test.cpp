// The SS1 calls of the board library over the driver and the default
// machine in this process, running live, with a span cable between span 0
// of board 0 (channels 0-29) and span 1 of board 1 (channels 150-179), both
// spans set up for SS1: the ABCD bits one board's channel sends are read by
// the other's channel on the same timeslot, and the R2 signals one sends
// are received by the other.
#include "boards_machine_fixture.h"
#include "sim/tdm_fabric.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

using kvkern_machine_test::Posted;
using kvkern_machine_test::Target;

// Whether an event of that code, channel and value came.
bool Came(Target& target, int code, uint32_t channel, uint32_t value)
{
    std::lock_guard<std::mutex> lock(target.m);
    for (const Posted& p : target.events)
        if (p.message == uint32_t(KVD_EVT_BASE + code) && p.channel == channel && p.value == value)
            return true;
    return false;
}

// Waits until the condition holds; generous, for a loaded machine.
bool Eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Ss1Line : public kvkern_machine_test::LiveBoardLibrary
{
  protected:
    void SetUp() override
    {
        ss1Spans = 2;
        fabric = MakeFabric();
        fabric->join_cable(*boards.at(0), 0, *boards.at(1), 1);
        LiveBoardLibrary::SetUp();
    }
    void TearDown() override
    {
        LiveBoardLibrary::TearDown();
        fabric.reset();
    }
    std::unique_ptr<sim::tdm::Fabric> fabric;
};

// ABCD sent on a channel of either board reaches the channel of the same
// timeslot on the other, as the received bits and as an event with them.
// Channels 153 and 168 (timeslots 4 and 20) share one signalling byte of the
// host-port board's framer, so each keeps its own bits when both send. The
// bits sent are none that seize (A and B 0), which the call control would
// answer.
TEST_F(Ss1Line, CasSentIsReadAtTheFarEnd)
{
    struct Case
    {
        int from, to;
        uint8_t abcd;
    };
    const Case cases[] = {
        {153, 3, 0xD}, {168, 18, 0x7}, {5, 155, 0xF}, {29, 179, 0x5}, {3, 153, 0xC}, {18, 168, 0xB},
    };
    // Every SS1 channel sends idle (1001) once the library runs.
    for (const Case& c : cases)
        ASSERT_TRUE(Eventually([&] { return KvdSs1_GetRxCas(c.to) == 0x9; })) << c.to;
    for (const Case& c : cases)
        ASSERT_EQ(KvdSs1_TxCas(c.from, c.abcd), 0) << c.from;
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Eventually([&] { return KvdSs1_GetRxCas(c.to) == c.abcd; }))
            << "channel " << c.to << " reads " << KvdSs1_GetRxCas(c.to) << ", sent " << int(c.abcd);
        EXPECT_TRUE(Came(target, KVD_EVT_CAS_RCV, uint32_t(c.to), c.abcd)) << c.to;
    }
    // A change follows: the far end reads the new bits.
    ASSERT_EQ(KvdSs1_TxCas(153, 0xE), 0);
    EXPECT_TRUE(Eventually([] { return KvdSs1_GetRxCas(3) == 0xE; }));
    EXPECT_EQ(KvdSs1_GetRxCas(18), 0x7);
}

// An R2 signal sent on a channel of either board is received by the
// channel of the same timeslot on the other while its detection runs in the
// signal's direction: forward signals from the host-port board, backward
// from the other. The signal is the received one (and an event with it)
// until it is stopped; then none is received.
TEST_F(Ss1Line, R2SignalSentIsReceivedAtTheFarEnd)
{
    struct Case
    {
        int from, to, mode, signal;
    };
    const Case cases[] = {
        {151, 1, 1, 1}, {152, 2, 1, 10}, {168, 18, 1, 14}, {179, 29, 1, 15}, {4, 154, 0, 1}, {20, 170, 0, 6},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(KvdSs1_SetDetectR2Mode(c.to, c.mode, 1), 0) << c.to;
        ASSERT_EQ(KvdSs1_StartTxR2(c.from, c.mode, uint8_t(c.signal)), 0) << c.from;
    }
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Eventually([&] { return KvdSs1_GetRxR2(c.to) == c.signal; }))
            << "channel " << c.to << " receives " << KvdSs1_GetRxR2(c.to) << ", sent " << c.signal;
        EXPECT_TRUE(Came(target, KVD_EVT_R2_RCV, uint32_t(c.to), uint32_t(c.signal))) << c.to;
    }
    for (const Case& c : cases)
        ASSERT_EQ(KvdSs1_StopTxR2(c.from), 0);
    for (const Case& c : cases)
        EXPECT_TRUE(Eventually([&] { return KvdSs1_GetRxR2(c.to) == 0; })) << c.to;
    // A second start while a signal is sent is refused; after a stop the
    // next signal is received.
    ASSERT_EQ(KvdSs1_StartTxR2(151, 1, 3), 0);
    EXPECT_TRUE(Eventually([] { return KvdSs1_GetRxR2(1) == 3; }));
    EXPECT_EQ(KvdSs1_StartTxR2(151, 1, 7), -1);
    char text[KVD_LASTERR_SIZE];
    ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
    EXPECT_STREQ(text, "channel 151 is sending an R2 signal");
    ASSERT_EQ(KvdSs1_StopTxR2(151), 0);
    EXPECT_TRUE(Eventually([] { return KvdSs1_GetRxR2(1) == 0; }));
    ASSERT_EQ(KvdSs1_StartTxR2(151, 1, 7), 0);
    EXPECT_TRUE(Eventually([] { return KvdSs1_GetRxR2(1) == 7; }));
}

// A call between the boards with its numbers, in both directions: the
// called channel rings with the called and the calling number while the
// calling one hears ringback; the answer makes both talk; the side that
// clears first leaves the other waiting to be cleared, and then both are
// idle again.
TEST_F(Ss1Line, CallCarriesItsNumbersAndEndsOnBothSides)
{
    struct Case
    {
        int from, to;
        const char *callee, *caller;
        bool calledClearsFirst;
    };
    const Case cases[] = {
        {151, 1, "80012345", "6789", true},
        {2, 152, "0", "1234567890", false},
    };
    const auto state = [](int ch, int want)
    { return Eventually([=] { return KvdChl_GetState(ch) == want; }); };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(state(c.from, KVD_CH_IDLE)) << c.from;
        ASSERT_TRUE(Eventually([&] { return KvdSs1_GetRxCas(c.from) == 0x9; })) << "the far end is idle";
        ASSERT_EQ(KvdChl_CallOut(c.from, c.callee, c.caller), 0) << c.from;
        ASSERT_TRUE(state(c.to, KVD_CH_RINGING)) << c.to;
        EXPECT_TRUE(state(c.from, KVD_CH_RINGBACK)) << c.from;
        char number[KVD_NUMBER_SIZE];
        ASSERT_EQ(KvdChl_CalleeNumberGet(c.to, number), 1);
        EXPECT_STREQ(number, c.callee);
        ASSERT_EQ(KvdChl_CallerNumberGet(c.to, number), 1);
        EXPECT_STREQ(number, c.caller);
        ASSERT_EQ(KvdChl_AnswerCall(c.to), 0);
        EXPECT_TRUE(state(c.to, KVD_CH_TALKING));
        EXPECT_TRUE(state(c.from, KVD_CH_TALKING));
        const int first = c.calledClearsFirst ? c.to : c.from;
        const int second = c.calledClearsFirst ? c.from : c.to;
        ASSERT_EQ(KvdChl_ClearCall(first), 0);
        EXPECT_TRUE(state(second, KVD_CH_REMOTE_RELEASED)) << second;
        ASSERT_EQ(KvdChl_ClearCall(second), 0);
        EXPECT_TRUE(state(first, KVD_CH_IDLE)) << first;
        EXPECT_TRUE(state(second, KVD_CH_IDLE)) << second;
    }
}

// A call the called side clears before answering is refused: the calling
// side waits to be cleared; a call out to a far end that is not idle, or
// with a digit R2 does not carry, is refused at once.
TEST_F(Ss1Line, RefusedCallsEnd)
{
    ASSERT_TRUE(Eventually([] { return KvdSs1_GetRxCas(155) == 0x9; }));
    ASSERT_EQ(KvdChl_CallOut(155, "55", "66"), 0);
    ASSERT_TRUE(Eventually([] { return KvdChl_GetState(5) == KVD_CH_RINGING; }));
    ASSERT_EQ(KvdChl_ClearCall(5), 0);
    EXPECT_TRUE(Eventually([] { return KvdChl_GetState(155) == KVD_CH_REMOTE_RELEASED; }));
    ASSERT_EQ(KvdChl_ClearCall(155), 0);
    EXPECT_TRUE(Eventually([] { return KvdChl_GetState(155) == KVD_CH_IDLE; }));
    EXPECT_EQ(KvdChl_GetState(5), KVD_CH_IDLE);

    ASSERT_TRUE(Eventually([] { return KvdSs1_GetRxCas(156) == 0x9; }));
    ASSERT_EQ(KvdSs1_TxCas(6, 0xD), 0); // the far end shows blocked
    ASSERT_TRUE(Eventually([] { return KvdSs1_GetRxCas(156) == 0xD; }));
    EXPECT_EQ(KvdChl_CallOut(156, "1", "2"), -1);
    char text[KVD_LASTERR_SIZE];
    ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
    EXPECT_STREQ(text, "channel 156: its signalling is not in service");
    EXPECT_EQ(KvdChl_CallOut(157, "12#", "2"), -1);
    ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
    EXPECT_STREQ(text, "R2 carries the digits 0-9 only, not '#'");
}

// Arguments the SS1 calls refuse, with a text.
TEST_F(Ss1Line, CallsRefuseWhatIsNotSs1)
{
    struct Row
    {
        std::function<int()> call;
        const char* text;
    };
    const Row rows[] = {
        {[] { return KvdSs1_TxCas(3, 16); }, "16 is not four signalling bits (0 to 15)"},
        {[] { return KvdSs1_TxCas(60, 1); }, "channel 60 is not an SS1 channel"},
        {[] { return KvdSs1_GetRxCas(240); }, "channel 240 is not an SS1 channel"},
        {[] { return KvdSs1_GetRxR2(752); }, "channel 752 is not a channel of the boards (0 to 751)"},
        {[] { return KvdSs1_SetDetectR2Mode(3, -1, -1); },
         "mode -1 is not an R2 mode (0 backward, 1 forward)"},
        {[] { return KvdSs1_SetDetectR2Mode(3, 1, -1); }, "the switch -1 is neither 0 (off) nor 1 (on)"},
        {[] { return KvdSs1_StartTxR2(3, 0, 7); }, "signal 7 is not a backward R2 signal (1 to 6)"},
        {[] { return KvdSs1_StartTxR2(3, 1, 0); }, "signal 0 is not a forward R2 signal (1 to 15)"},
        {[] { return KvdSs1_StartTxR2(3, 2, 1); }, "mode 2 is not an R2 mode (0 backward, 1 forward)"},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.call(), -1) << r.text;
        char text[KVD_LASTERR_SIZE];
        ASSERT_EQ(KvdSys_GetLastErrMsg(text), 0);
        EXPECT_STREQ(text, r.text);
    }
}

} // namespace
