// The scriptable stand-in of the board API library: replies, out-parameters,
// the call log, events and the clock.
#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kvkern::fake;

namespace
{

constexpr unsigned char kGuard = 0xA5;

std::string last_error()
{
    char text[KVD_LASTERR_SIZE];
    KvdSys_GetLastErrMsg(text);
    return text;
}

template <class T> bool untouched(const T* from, const T* to)
{
    return std::all_of(reinterpret_cast<const unsigned char*>(from),
                       reinterpret_cast<const unsigned char*>(to),
                       [](unsigned char c) { return c == kGuard; });
}

class FakeTest : public ::testing::Test
{
  protected:
    void SetUp() override { reset({.enabled = true}); }
    void TearDown() override { reset(); }
};

} // namespace

TEST_F(FakeTest, QueuedRepliesComeFirstInOrderThenTheStandingOneThenTheBuiltIn)
{
    script("KvdChl_GetState").then({.result = 9}).then({.result = 11}).always({.result = 2});
    EXPECT_EQ(KvdChl_GetState(0), 9);
    EXPECT_EQ(KvdChl_GetState(1), 11);
    EXPECT_EQ(KvdChl_GetState(0), 2);
    EXPECT_EQ(KvdChl_GetState(7), 2);
    script("KvdChl_GetState").clear();
    EXPECT_EQ(KvdChl_GetState(0), 0);
}

TEST_F(FakeTest, AScriptForOneFirstArgumentComesBeforeTheFunctionsScript)
{
    script("KvdChl_GetState").always({.result = KVD_CH_IDLE});
    script("KvdChl_GetState", 5).always({.result = KVD_CH_RINGING});
    script("KvdChl_GetState", 6).then({.result = KVD_CH_TALKING});
    EXPECT_EQ(KvdChl_GetState(5), KVD_CH_RINGING);
    EXPECT_EQ(KvdChl_GetState(4), KVD_CH_IDLE);
    EXPECT_EQ(KvdChl_GetState(6), KVD_CH_TALKING);
    EXPECT_EQ(KvdChl_GetState(6), KVD_CH_IDLE);
}

TEST_F(FakeTest, AScriptedReplyStandsWhateverTheState)
{
    reset();
    script("KvdChl_GetState", 40).always({.result = KVD_CH_RINGING});
    EXPECT_EQ(KvdChl_GetState(40), KVD_CH_RINGING);
    EXPECT_EQ(KvdChl_GetState(0), -1);
}

TEST_F(FakeTest, TheBuiltInCountNeverPassesTheChannelLimitButAScriptMay)
{
    reset({.enabled = true, .max_ch = 6000});
    EXPECT_EQ(KvdSys_GetMaxCh(), 5000);
    EXPECT_EQ(KvdChl_GetState(4999), 0);
    EXPECT_EQ(KvdChl_GetState(5000), -1);
    script("KvdSys_GetMaxCh").always({.result = 6000});
    EXPECT_EQ(KvdSys_GetMaxCh(), 6000);
}

TEST_F(FakeTest, AnUnknownFunctionCannotBeScripted)
{
    EXPECT_THROW(script("KvdChl_GetStat"), std::invalid_argument);
    EXPECT_THROW(script("KvdFsk_Send", 0), std::invalid_argument);
}

TEST_F(FakeTest, ScriptedValuesFillTheOutParametersInArgumentOrder)
{
    script("KvdChl_GetCallDir").always({.result = 0, .values = {KVD_DIR_MONITOR}});
    script("KvdVox_GetBidirRec").always({.values = {1, -3}});
    script("KvdVox_GetSendDtmfPara").always({.values = {100, 50}});
    script("KvdVox_GetSendTonePara").always({.values = {450, -10, 0, 0}});
    script("KvdLnk_GetConfPartyInfo").always({.values = {7, 2, 0x10001, 1500}});
    script("KvdLnk_GetConfCfgInfo").always({.values = {480, 480, 10, 5}});
    script("KvdVox_GetFirstDtmfCode").always({.result = 1, .text = "5"});

    int dir = -1, a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(KvdChl_GetCallDir(3, &dir), 0);
    EXPECT_EQ(dir, KVD_DIR_MONITOR);
    KvdVox_GetBidirRec(0, &a, &b);
    EXPECT_EQ(std::vector<int>({a, b}), std::vector<int>({1, -3}));
    KvdVox_GetSendDtmfPara(0, &a, &b);
    EXPECT_EQ(std::vector<int>({a, b}), std::vector<int>({100, 50}));
    KvdVox_GetSendTonePara(0, &a, &b, &c, &d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({450, -10, 0, 0}));
    uint16_t mode = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    KvdLnk_GetConfPartyInfo(0, 0, &a, &mode, &b, &c);
    EXPECT_EQ(std::vector<int>({a, mode, b, c}), std::vector<int>({7, 2, 0x10001, 1500}));
    KvdLnk_GetConfCfgInfo(&w1, &w2, &w3, &w4);
    EXPECT_EQ(std::vector<int>({w1, w2, w3, w4}), std::vector<int>({480, 480, 10, 5}));
    char digit[2] = {'x', char(kGuard)};
    EXPECT_EQ(KvdVox_GetFirstDtmfCode(0, digit, 1), 1);
    EXPECT_EQ(digit[0], '5');
    EXPECT_EQ(static_cast<unsigned char>(digit[1]), kGuard);
}

TEST_F(FakeTest, ScriptedValuesFillTheRecords)
{
    KVD_PLAY_INFO played{};
    played.nResult = 1;
    played.nPlayed = 8000;
    played.nTime = 1000;
    played.nPercent = 100;
    script("KvdVox_QueryPlayInfo").always({.result = 1, .values = words_of(played)});
    script("KvdTrk_GetPcmInfo").always({.values = {7, 0, 1, 2, 16, 3, 0, 0, 0, 0, 0x5a, 0x2}});
    script("KvdLnk_GetConfInfo").always({.values = {3, 2, 1}});

    KVD_PLAY_INFO play;
    std::memset(&play, kGuard, sizeof play);
    EXPECT_EQ(KvdVox_QueryPlayInfo(0, &play), 1);
    EXPECT_EQ(std::memcmp(&play, &played, sizeof play), 0);
    KVD_PCM_INFO pcm;
    KvdTrk_GetPcmInfo(0, &pcm);
    EXPECT_EQ(pcm.nSignalling, 7);
    EXPECT_EQ(pcm.nRcvGain, 3);
    EXPECT_EQ(pcm.nAutoConnect, 0x5a);
    EXPECT_EQ(pcm.nCallDir, 0x2);
    unsigned char conf[sizeof(KVD_CONF_INFO)];
    std::memset(conf, kGuard, sizeof conf);
    KvdLnk_GetConfInfo(0, reinterpret_cast<KVD_CONF_INFO*>(conf));
    uint16_t members, speakers, speaking;
    std::memcpy(&members, conf + 20, 2);
    std::memcpy(&speakers, conf + 24, 2);
    std::memcpy(&speaking, conf + 28, 2);
    EXPECT_EQ(std::vector<int>({members, speakers, speaking}), std::vector<int>({3, 2, 1}));
}

TEST_F(FakeTest, LibraryOwnedRecordsAndMessagesPointIntoTheFake)
{
    const KVD_BUS_INFO* bus = nullptr;
    EXPECT_EQ(KvdLnk_GetChBusInfo(0, &bus), -2);
    script("KvdLnk_GetChBusInfo", 1).always({.values = {60, -2, -1, 2, 4, 9}});
    ASSERT_EQ(KvdLnk_GetChBusInfo(1, &bus), 0);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->nToBus, 60);
    EXPECT_EQ(bus->nVolume, -2);
    EXPECT_EQ(bus->nListenFrom, -1);
    ASSERT_EQ(bus->nListeners, 3);
    EXPECT_EQ(std::vector<int32_t>(bus->pListeners, bus->pListeners + 3), std::vector<int32_t>({2, 4, 9}));

    const uint8_t* msu = nullptr;
    EXPECT_EQ(KvdSs7_GetMsu(&msu), 0);
    EXPECT_EQ(msu, nullptr);
    script("KvdSs7_GetMsu").then({.result = 3, .bytes = {0x81, 0x11, 0x01}});
    ASSERT_EQ(KvdSs7_GetMsu(&msu), 3);
    EXPECT_EQ(std::vector<uint8_t>(msu, msu + 3), std::vector<uint8_t>({0x81, 0x11, 0x01}));
    script("KvdHdlc_GetMsu").then({.result = 2, .bytes = {0x7e, 0x01}});
    const uint8_t* frame = nullptr;
    ASSERT_EQ(KvdHdlc_GetMsu(&frame), 2);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 2), std::vector<uint8_t>({0x7e, 0x01}));
}

TEST_F(FakeTest, TextsAreCutAtTheirDocumentedSizesOnACharacterBoundary)
{
    const std::string wide = "\xe5\x8f\xb7"; // one three-byte character
    struct Case
    {
        const char* fn;
        std::string scripted;
        size_t size;
        std::string expected;
    } cases[] = {
        {"KvdChl_CallerNumberGet", std::string(150, '1'), KVD_NUMBER_SIZE, std::string(99, '1')},
        {"KvdChl_CalleeNumberGet", "13901234567", KVD_NUMBER_SIZE, "13901234567"},
        {"KvdSpy_GetCallerId", std::string(98, '2') + wide, KVD_NUMBER_SIZE, std::string(98, '2')},
        {"KvdVox_GetDtmfStr", std::string(96, '3') + wide, KVD_NUMBER_SIZE, std::string(96, '3') + wide},
        {"KvdVox_QueryWaitDtmf", std::string(250, '#'), KVD_WAITDTMF_SIZE, std::string(199, '#')},
        {"KvdSys_GetLastErrMsg", std::string(400, 'e'), KVD_LASTERR_SIZE, std::string(299, 'e')},
    };
    reset({.enabled = true, .max_cic = 1});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fn);
        script(c.fn).always({.result = 1, .text = c.scripted});
        char buf[KVD_LASTERR_SIZE + 32];
        std::memset(buf, kGuard, sizeof buf);
        std::string fn = c.fn;
        if (fn == "KvdChl_CallerNumberGet")
            KvdChl_CallerNumberGet(0, buf);
        else if (fn == "KvdChl_CalleeNumberGet")
            KvdChl_CalleeNumberGet(0, buf);
        else if (fn == "KvdSpy_GetCallerId")
            KvdSpy_GetCallerId(0, buf);
        else if (fn == "KvdVox_GetDtmfStr")
            KvdVox_GetDtmfStr(0, buf, 0);
        else if (fn == "KvdVox_QueryWaitDtmf")
            KvdVox_QueryWaitDtmf(0, buf);
        else
            KvdSys_GetLastErrMsg(buf);
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_TRUE(untouched(buf + c.size, buf + sizeof buf));
    }
}

TEST_F(FakeTest, ListsAndBytesAreCutAtTheRoomGiven)
{
    script("KvdLnk_GetConfIdInSys").always({.result = 100, .values = std::vector<int32_t>(100, 1)});
    script("KvdLnk_GetConfPartyId").always({.values = std::vector<int32_t>(KVD_MAX_CONF_PARTY + 100, 2)});
    std::vector<int32_t> ids(KVD_MAX_CONF + 8, -7), parties(KVD_MAX_CONF_PARTY + 8, -7);
    KvdLnk_GetConfIdInSys(ids.data());
    KvdLnk_GetConfPartyId(0, parties.data());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), KVD_MAX_CONF);
    EXPECT_EQ(std::count(parties.begin(), parties.end(), 2), KVD_MAX_CONF_PARTY);

    const std::vector<uint8_t> sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    script("KvdSys_ReadBoardUserData").always({.bytes = sixteen});
    script("KvdSs7_GetMtp2Msu").always({.result = 18, .bytes = sixteen});
    struct Case
    {
        int asked;
        size_t written;
    } cases[] = {{KVD_USER_DATA_SIZE, KVD_USER_DATA_SIZE}, {32, KVD_USER_DATA_SIZE}, {8, 8}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        uint8_t buf[40];
        std::memset(buf, kGuard, sizeof buf);
        KvdSys_ReadBoardUserData(0, buf, c.asked);
        EXPECT_TRUE(std::equal(buf, buf + c.written, sixteen.begin()));
        EXPECT_TRUE(untouched(buf + c.written, buf + sizeof buf));
    }
    uint8_t msu[8];
    std::memset(msu, kGuard, sizeof msu);
    KvdSs7_GetMtp2Msu(1, msu, 4);
    EXPECT_TRUE(std::equal(msu, msu + 4, sixteen.begin()));
    EXPECT_TRUE(untouched(msu + 4, msu + sizeof msu));
}

TEST_F(FakeTest, FailuresLeaveTheirTextAndCode)
{
    script("KvdChl_CallOut").then({.result = -1, .error = "board 0 does not answer", .error_code = 42});
    EXPECT_EQ(KvdChl_CallOut(0, "1", "2"), -1);
    EXPECT_EQ(last_error(), "board 0 does not answer");
    EXPECT_EQ(KvdSys_GetLastErrMsgCode(), 42);

    script("KvdChl_ClearCall").then({.result = -1});
    EXPECT_EQ(KvdChl_ClearCall(0), -1);
    EXPECT_EQ(last_error(), "KvdChl_ClearCall failed");
    EXPECT_EQ(KvdSys_GetLastErrMsgCode(), kErrScripted);

    EXPECT_EQ(KvdChl_CallOut(0, "1", "2"), 0) << "the queued failure is used up";
    EXPECT_EQ(last_error(), "KvdChl_ClearCall failed") << "a success keeps the last error";

    EXPECT_EQ(KvdSys_GetLastErrMsg(nullptr), -1);
    EXPECT_EQ(last_error(), "KvdChl_ClearCall failed");

    EXPECT_EQ(KvdChl_GetState(30), -1);
    EXPECT_EQ(KvdSys_GetLastErrMsgCode(), kErrRange);
    EXPECT_EQ(last_error().rfind("KvdChl_GetState: ", 0), 0u);
}

TEST_F(FakeTest, TheLogHoldsEveryCallWithItsInputsResultAndTime)
{
    const uint8_t msu[3] = {0x81, 0x11, 0x01};
    const uint8_t data[2] = {0x01, 0xab};
    const int channels[3] = {5, 6, 7};
    const uint16_t entries[3] = {0, 1, 2};
    char text[KVD_NUMBER_SIZE];
    uint8_t memory[64];
    script("KvdVox_GetDtmfStr").always({.result = 12, .text = "0123456789*#"});

    KvdSys_GetMaxCh();
    KvdChl_CallOut(3, "15533330000", "8501234679");
    KvdChl_CallOut(40, nullptr, "8501234679");
    advance(250);
    KvdVox_GetDtmfStr(2, text, 0);
    KvdSs7_SendMsu(3, msu);
    KvdSys_WriteBoardUserData(0, data, 2);
    KvdLnk_LinkFromChList(1, 0, channels, 3);
    KvdVox_MemListPlayStart(0, entries, 3);
    KvdVox_MemPlayStart(0, 6, memory, sizeof memory, 0, 32768);

    EXPECT_EQ(call_texts(), std::vector<std::string>({
                                "KvdSys_GetMaxCh()",
                                "KvdChl_CallOut(3, \"15533330000\", \"8501234679\")",
                                "KvdChl_CallOut(40, NULL, \"8501234679\")",
                                "KvdVox_GetDtmfStr(2, 0)",
                                "KvdSs7_SendMsu(3, [81 11 01])",
                                "KvdSys_WriteBoardUserData(0, [01 ab], 2)",
                                "KvdLnk_LinkFromChList(1, 0, {5, 6, 7}, 3)",
                                "KvdVox_MemListPlayStart(0, {0, 1, 2}, 3)",
                                "KvdVox_MemPlayStart(0, 6, buffer, 64, 0, 32768)",
                            }));
    std::vector<Call> log = calls();
    EXPECT_EQ(log[0].result, 30);
    EXPECT_EQ(log[2].result, -1);
    EXPECT_EQ(log[2].at_ms, 0);
    EXPECT_EQ(log[3].result, 12);
    EXPECT_EQ(log[3].at_ms, 250);
    EXPECT_EQ(std::get<const void*>(log.back().args[2]), memory);
    EXPECT_EQ(calls("KvdChl_CallOut").size(), 2u);
    EXPECT_EQ(calls("KvdChl_CallOut")[1].num(0), 40);
    clear_calls();
    EXPECT_TRUE(calls().empty());
}

namespace
{

struct Posted
{
    uint32_t message, w, l;
    int64_t at;
    bool operator==(const Posted&) const = default;
};

void record(void* context, uint32_t message, uint32_t w, uint32_t l)
{
    static_cast<std::vector<Posted>*>(context)->push_back({message, w, l, now_ms()});
}

class FakeEventTest : public FakeTest
{
  protected:
    void SetUp() override
    {
        FakeTest::SetUp();
        KVD_EVT_MODE mode = {KVD_EVT_MODE_POST, record, &posted_};
        ASSERT_EQ(KvdEvt_ModeSet(&mode), 0);
    }
    std::vector<Posted> posted_;
};

} // namespace

TEST(FakeEvents, NothingIsPostedBeforeTheEventMode)
{
    reset({.enabled = true});
    EXPECT_FALSE(fire(KVD_EVT_DTMF_RCV, 0, '5'));
    reset();
}

TEST_F(FakeEventTest, FiredEventsPassTheFilterByCodeAndChannelLaterSettingsWinning)
{
    struct Step
    {
        int code, ch, on; // a filter setting before the fire, code -1: none
        int fire_code;
        uint32_t fire_ch;
        bool delivered;
    } steps[] = {
        {-1, 0, 0, KVD_EVT_DTMF_RCV, 3, true}, // every event before the first setting
        {KVD_EVT_ALL_CODES, -1, 0, KVD_EVT_DTMF_RCV, 3, false},
        {KVD_EVT_DTMF_RCV, -1, 1, KVD_EVT_DTMF_RCV, 3, true},
        {-1, 0, 0, KVD_EVT_CAS_RCV, 3, false},
        {KVD_EVT_DTMF_RCV, 3, 0, KVD_EVT_DTMF_RCV, 3, false},
        {-1, 0, 0, KVD_EVT_DTMF_RCV, 4, true},
        {KVD_EVT_DTMF_RCV, -1, 1, KVD_EVT_DTMF_RCV, 3, true}, // the later all-channels setting
        {KVD_EVT_ALL_CODES, 4, 0, KVD_EVT_CAS_RCV, 4, false},
        {-1, 0, 0, KVD_EVT_TIMEOUT, KVD_EVT_NO_CHANNEL, false}, // everything is still off
        {-1, 0, 0, 25, 4, true},                                // no such code: no filter
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE("code " + std::to_string(s.fire_code) + " on " + std::to_string(s.fire_ch));
        if (s.code != -1)
        {
            ASSERT_EQ(KvdEvt_FilterSet(s.code, s.ch, s.on), 0);
        }
        posted_.clear();
        EXPECT_EQ(fire(s.fire_code, s.fire_ch, 77), s.delivered);
        std::vector<Posted> expected;
        if (s.delivered)
            expected.push_back({uint32_t(KVD_EVT_BASE + s.fire_code), s.fire_ch, 77, 0});
        EXPECT_EQ(posted_, expected);
    }
}

TEST_F(FakeEventTest, TheEventPagesSetUpLeavesOnlyCode12Delivered)
{
    ASSERT_EQ(KvdEvt_FilterSet(KVD_EVT_ALL_CODES, -1, 1), 0);
    for (int code : {2, 9, 10, 4, 5, 6, 8, 1, 18, 19, 11, 7, 15, 16, 17, 13, 14, 0, 3})
        ASSERT_EQ(KvdEvt_FilterSet(code, -1, 0), 0);
    std::vector<int> delivered;
    for (int code = 0; code < KVD_EVT_CODES; ++code)
        if (fire(code, 0, 0))
            delivered.push_back(code);
    EXPECT_EQ(delivered, std::vector<int>({12}));
}

TEST_F(FakeEventTest, TimersExpireInTimeOrderAsTheClockAdvances)
{
    int periodic = KvdSys_StartTimer(200, 1);
    int once = KvdSys_StartTimer(500, 0);
    EXPECT_EQ(periodic, 1);
    EXPECT_EQ(once, 2);
    advance(1000);
    const uint32_t msg = KVD_EVT_BASE + KVD_EVT_TIMEOUT, none = KVD_EVT_NO_CHANNEL;
    EXPECT_EQ(posted_, std::vector<Posted>({{msg, none, 1, 200},
                                            {msg, none, 1, 400},
                                            {msg, none, 2, 500},
                                            {msg, none, 1, 600},
                                            {msg, none, 1, 800},
                                            {msg, none, 1, 1000}}));
    EXPECT_EQ(now_ms(), 1000);

    posted_.clear();
    EXPECT_EQ(KvdSys_StopTimer(periodic), 0);
    EXPECT_EQ(KvdSys_StopTimer(once), -1);
    set_now(3000);
    EXPECT_TRUE(posted_.empty());
    EXPECT_THROW(set_now(2000), std::invalid_argument);

    KvdSys_StartTimer(100, 1);
    KvdSys_DisableBoard();
    advance(500);
    EXPECT_TRUE(posted_.empty()) << "disabling the boards stops the timers";
}

TEST_F(FakeTest, ResetForgetsScriptsLogClockAndEventMode)
{
    std::vector<Posted> posted;
    KVD_EVT_MODE mode = {KVD_EVT_MODE_POST, record, &posted};
    KvdEvt_ModeSet(&mode);
    script("KvdChl_GetState").always({.result = 2});
    advance(100);
    reset({.enabled = true, .max_ch = 4});
    EXPECT_EQ(KvdChl_GetState(0), 0);
    EXPECT_EQ(KvdChl_GetState(4), -1);
    EXPECT_EQ(now_ms(), 0);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_FALSE(fire(KVD_EVT_DTMF_RCV, 0, 0));
}
