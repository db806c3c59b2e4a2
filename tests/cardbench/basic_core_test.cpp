// The basic page's actions against the board library's stand-in: each
// button's call with its arguments and whether a failure opens the error
// box, the range, the numbers per channel, the user data, the span list and
// the call-out progress.
#include "cardbench/basic_core.h"
#include "cardbench/dialog_values.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class BasicCoreTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset({.enabled = true, .max_ch = 8, .max_pcm = 2});
        g_nMaxCh = ReadMaxCh();
        core_.InitChannelNumbers();
        core_.SetChannelRange(0, 0, g_nMaxCh - 1);
        core_.SetCurrentChannel(3);
        fake::clear_calls();
    }
    TestHooks hooks_;
    BasicCore core_{hooks_};
};

struct ButtonCase
{
    const char* name;
    void (*press)(BasicCore&);
    const char* fn;   // the call that a failure comes from
    const char* call; // the call as the stand-in logs it
    bool box;         // -1 opens the error box
};

const ButtonCase kButtons[] = {
    {"1002", [](BasicCore& c) { c.Pickup(); }, "KvdChl_Pickup", "KvdChl_Pickup(3)", true},
    {"1032", [](BasicCore& c) { c.AnswerCall(); }, "KvdChl_AnswerCall", "KvdChl_AnswerCall(3)", true},
    {"1003", [](BasicCore& c) { c.ClearCall(); }, "KvdChl_ClearCall", "KvdChl_ClearCall(3)", true},
    {"1022", [](BasicCore& c) { c.CallOut(); }, "KvdChl_CallOut",
     "KvdChl_CallOut(3, \"13901234567\", \"71234680\")", true},
    {"1245", [](BasicCore& c) { c.SubsequentAddr(); }, "KvdChl_SubsequentAddr",
     "KvdChl_SubsequentAddr(3, \"13901234567\")", true},
    {"1191", [](BasicCore& c) { c.ClearCallerNumber(); }, "KvdChl_ClearCallerNumber",
     "KvdChl_ClearCallerNumber(3)", true},
    {"1246", [](BasicCore& c) { c.SetOriginalNumber("123456789012345678901234567890123"); },
     "KvdChl_SetOriginalNumber", "KvdChl_SetOriginalNumber(3, \"12345678901234567890123456789\")", false},
    {"1031", [](BasicCore& c) { c.SetAcm(); }, "KvdChl_SetAcm", "KvdChl_SetAcm(3)", true},
    {"1035", [](BasicCore& c) { c.SetAcmEx("-7"); }, "KvdChl_SetAcmEx", "KvdChl_SetAcmEx(3, -7)", true},
    {"1037", [](BasicCore& c) { c.GetAcm(); }, "KvdChl_GetAcm", "KvdChl_GetAcm(3)", true},
    {"1182", [](BasicCore& c) { c.SetAutoSendAcm(true); }, "KvdChl_SetAutoSendAcm",
     "KvdChl_SetAutoSendAcm(3, 1)", true},
    {"1183", [](BasicCore& c) { c.GetAutoSendAcm(); }, "KvdChl_GetAutoSendAcm", "KvdChl_GetAutoSendAcm(3)",
     true},
    {"1179", [](BasicCore& c) { c.EnableEchoTrap(false); }, "KvdChl_EnableEchoTrap",
     "KvdChl_EnableEchoTrap(3, 0)", true},
    {"1027", [](BasicCore& c) { c.SendTone(2); }, "KvdVox_StartSendTone", "KvdVox_StartSendTone(3, 2, 0, 0)",
     true},
    {"1029", [](BasicCore& c) { c.StopSendTone(); }, "KvdVox_StopSendTone", "KvdVox_StopSendTone(3)", true},
    {"1314", [](BasicCore& c) { c.LocalBlock(); }, "KvdChl_LocalBlock", "KvdChl_LocalBlock(3)", false},
    {"1326", [](BasicCore& c) { c.BlockRemoteCh(); }, "KvdVox_BlockRemoteCh", "KvdVox_BlockRemoteCh(3)",
     false},
    {"1327", [](BasicCore& c) { c.UnblockRemoteCh(); }, "KvdVox_UnblockRemoteCh", "KvdVox_UnblockRemoteCh(3)",
     false},
    {"1315", [](BasicCore& c) { c.GetHookState(); }, "KvdVox_GetHookState", "KvdVox_GetHookState(3)", false},
    {"4328", [](BasicCore& c) { c.SetIgnoreLineVoltage(); }, "KvdVox_SetIgnoreLineVoltage",
     "KvdVox_SetIgnoreLineVoltage(3, 1)", false},
    {"1153", [](BasicCore& c) { c.DisableBoard(); }, "KvdSys_DisableBoard", "KvdSys_DisableBoard()", false},
    {"1247", [](BasicCore& c) { c.GetMaxUsableBoard(); }, "KvdSys_GetMaxUsableBoard",
     "KvdSys_GetMaxUsableBoard()", false},
    {"1180", [](BasicCore& c) { c.EnableWatchDog(true); }, "KvdSys_EnableJkWatchDog",
     "KvdSys_EnableJkWatchDog(3, 1)", true},
    {"1181", [](BasicCore& c) { c.SetWatchDog(); }, "KvdSys_SetJkWatchDog", "KvdSys_SetJkWatchDog(3)", true},
    {"1317", [](BasicCore& c) { c.WriteUserData("abc"); }, "KvdSys_WriteBoardUserData",
     "KvdSys_WriteBoardUserData(0, [ab 0c], 2)", false},
    {"1323", [](BasicCore& c) { c.GetSerialNo(); }, "KvdSys_GetBoardSerialNo", "KvdSys_GetBoardSerialNo(0)",
     false},
    {"1325", [](BasicCore& c) { c.MakeDefaultCfg(); }, "KvdSys_MakeDefaultCfg", "KvdSys_MakeDefaultCfg()",
     false},
};

} // namespace

TEST_F(BasicCoreTest, EachButtonCallsItsFunctionAndBoxesWhereItShould)
{
    for (const ButtonCase& b : kButtons)
    {
        KvdSys_EnableBoard(); // again after 1153
        fake::clear_calls();
        hooks_.boxes.clear();
        b.press(core_);
        const auto calls = fake::calls(b.fn);
        ASSERT_EQ(calls.size(), 1u) << b.name;
        EXPECT_EQ(calls[0].str(), b.call) << b.name;
        EXPECT_TRUE(hooks_.boxes.empty()) << b.name;

        fake::script(b.fn).always({.result = -1, .error = "no such channel"});
        b.press(core_);
        fake::script(b.fn).clear();
        if (b.box)
        {
            ASSERT_EQ(hooks_.boxes.size(), 1u) << b.name;
            EXPECT_EQ(hooks_.boxes[0].text, "no such channel") << b.name;
        }
        else
        {
            EXPECT_TRUE(hooks_.boxes.empty()) << b.name;
        }
    }
}

TEST_F(BasicCoreTest, CallOutSetsTheLocalNumberFirst)
{
    core_.CallOut();
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdChl_SetLocalNumber(3, \"71234680\")",
                                        "KvdChl_CallOut(3, \"13901234567\", \"71234680\")"}));
}

TEST_F(BasicCoreTest, RangeGoesToEveryChannelWithoutBoxes)
{
    core_.SetChannelRange(1, 2, 4);
    core_.SetCurrentChannel(2);
    core_.SetCalled("777");
    fake::script("KvdChl_ClearCall").always({.result = -1});
    fake::clear_calls();
    core_.Pickup();
    core_.ClearCall();
    core_.CallOut();
    core_.SetAcm(); // acts on the current channel only
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdChl_Pickup(2)",
                                      "KvdChl_Pickup(3)",
                                      "KvdChl_Pickup(4)",
                                      "KvdChl_ClearCall(2)",
                                      "KvdChl_ClearCall(3)",
                                      "KvdChl_ClearCall(4)",
                                      "KvdChl_CallOut(2, \"777\", \"71234680\")",
                                      "KvdChl_CallOut(3, \"13901234567\", \"71234680\")",
                                      "KvdChl_CallOut(4, \"13901234567\", \"71234680\")",
                                      "KvdChl_SetAcm(2)",
                                  }));
    EXPECT_TRUE(hooks_.boxes.empty());
}

TEST_F(BasicCoreTest, RangeIsKeptWithinTheChannels)
{
    const struct
    {
        int first, last;
        const char* calls;
    } cases[] = {{-5, 1, "0 1 "}, {6, 9000, "6 7 "}, {3, 2, ""}, {-2, -1, ""}};
    for (const auto& c : cases)
    {
        core_.SetChannelRange(1, c.first, c.last);
        fake::clear_calls();
        core_.CallOut();
        std::string chans;
        for (const auto& call : fake::calls())
            chans += std::to_string(call.num(0)) + " ";
        EXPECT_EQ(chans, c.calls) << c.first << ".." << c.last;
    }
}

TEST_F(BasicCoreTest, NumbersStayWithTheirChannel)
{
    core_.SetCalled("111");
    core_.SetOriginal("222");
    core_.SetCurrentChannel(5);
    EXPECT_EQ(core_.called(5), "13901234567");
    core_.SetCalling(std::string(150, '9'));
    core_.SetCurrentChannel(3);
    EXPECT_EQ(core_.called(3), "111");
    EXPECT_EQ(core_.original(3), "222");
    EXPECT_EQ(core_.calling(3), "71234680");
    EXPECT_EQ(core_.calling(5).size(), 99u);
}

TEST_F(BasicCoreTest, EmptyOriginalNumberIsRefused)
{
    core_.SetOriginalNumber("");
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "号码空");
    EXPECT_EQ(hooks_.boxes[0].caption, "警告");
    EXPECT_TRUE(fake::calls().empty());
}

TEST_F(BasicCoreTest, CurrentChannelShowsItsEchoTrap)
{
    fake::script("KvdChl_GetEchoTrapStat", 6).always({.result = 1});
    EXPECT_TRUE(core_.SetCurrentChannel(6));
    EXPECT_FALSE(core_.SetCurrentChannel(5));
    EXPECT_FALSE(core_.SetCurrentChannel(-1)); // an empty combo: ignored
    EXPECT_EQ(core_.current(), 5);
}

TEST(HexBytes, TextToBytes)
{
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(ParseHexBytes("", 16), Bytes{});
    EXPECT_EQ(ParseHexBytes("a", 16), Bytes{0x0a});
    EXPECT_EQ(ParseHexBytes("abc", 16), (Bytes{0xab, 0x0c}));
    EXPECT_EQ(ParseHexBytes("0F1e", 16), (Bytes{0x0f, 0x1e}));
    EXPECT_FALSE(ParseHexBytes("0g", 16));
    EXPECT_FALSE(ParseHexBytes("12 4", 16));
    const auto forty = ParseHexBytes("00112233445566778899aabbccddeeff01234567", 16);
    ASSERT_TRUE(forty);
    EXPECT_EQ(forty->size(), 16u);
    EXPECT_EQ(forty->back(), 0xff);
}

TEST_F(BasicCoreTest, UserDataRefusedWhenNotHexAndUnreadShownAsFailure)
{
    core_.WriteUserData("zz");
    EXPECT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_TRUE(fake::calls("KvdSys_WriteBoardUserData").empty());
    fake::script("KvdSys_ReadBoardUserData").then({.result = 16, .bytes = {1, 0xab}}).then({.result = -1});
    EXPECT_EQ(core_.ReadUserData(), "01 ab 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(core_.ReadUserData(), "-1");
}

TEST_F(BasicCoreTest, SpanListFromTheSpanRecords)
{
    // Words: signalling, board, board span, slot mode, signalling slot, gain,
    // four reserved, automatic connection, call direction.
    fake::script("KvdTrk_GetPcmInfo", 0)
        .always({.result = 0, .values = {7, 1, 2, 0, 16, 3, 0, 0, 0, 0, 0xab, 5}});
    fake::script("KvdTrk_GetPcmInfo", 1).always({.result = 0, .values = {5, 0, 1, 2, 0, 4}});
    fake::script("KvdTrk_GetPcmLinkStatus", 0).always({.result = 0x12345});
    core_.FillPcmList();
    ASSERT_EQ(core_.spans().size(), 2u);
    EXPECT_EQ(core_.spans()[0], (BasicCore::SpanRow{"0", "SS7", "0x2345", "000000ab", "00000005", "32Db", "1",
                                                    "2", "16", "信令"}));
    EXPECT_EQ(core_.spans()[1][1], "?");
    EXPECT_EQ(core_.spans()[1][5], "?"); // gain index 4 has no value
    EXPECT_EQ(core_.spans()[1][9], "话路");
    const int gains[][2] = {{0, 0}, {1, 20}, {2, 26}};
    for (const auto& g : gains)
    {
        fake::script("KvdTrk_GetPcmInfo", 0).always({.result = 0, .values = {7, 1, 2, 1, 16, g[0]}});
        core_.OnTimer();
        EXPECT_EQ(core_.spans()[0][5], std::to_string(g[1]) + "Db");
    }
}

TEST_F(BasicCoreTest, FailedSpanStatusShowsFailureUntilReadAgain)
{
    fake::script("KvdTrk_GetPcmLinkStatus", 0).always({.result = 0x0001});
    core_.FillPcmList();
    fake::script("KvdTrk_GetPcmLinkStatus", 0).always({.result = -1});
    core_.OnTimer();
    core_.OnTimer();
    EXPECT_EQ(core_.spans()[0][2], "-1");
    fake::script("KvdTrk_GetPcmLinkStatus", 0).always({.result = 0x0001});
    core_.OnTimer();
    EXPECT_EQ(core_.spans()[0][2], "0x0001");
}

TEST_F(BasicCoreTest, CallOutProgressOnlyWhilePolling)
{
    fake::script("KvdChl_QueryCallOutProc", 3).always({.result = 2});
    EXPECT_TRUE(core_.OnTimer());
    EXPECT_EQ(core_.call_out_progress(), "回铃...");
    core_.SetPollFlag(0);
    fake::clear_calls();
    EXPECT_FALSE(core_.OnTimer());
    EXPECT_TRUE(fake::calls().empty());
}

TEST_F(BasicCoreTest, EnableReadsTheChannelsAgain)
{
    int enabled = 0;
    core_.on_enabled = [&] { ++enabled; };
    fake::script("KvdSys_EnableBoardEx").then({.result = 1, .error = "already running"}).then({.result = 0});
    fake::script("KvdSys_GetMaxCh").always({.result = 12});
    EXPECT_FALSE(core_.EnableBoard());
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "already running");
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(core_.EnableBoard());
    EXPECT_EQ(g_nMaxCh, 12);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(fake::calls("KvdSys_EnableBoardEx")[0].str(),
              "KvdSys_EnableBoardEx(\"kvcfg.ini\", \"prompt.ini\")");
}
