// The spy page's logic on the library's stand-in: the state and type texts,
// the timer's change-only writes, the record name rule and the channel
// queries.
#include "cardbench/spy.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class Spy : public ::testing::Test
{
  protected:
    void SetUp() override { fake::reset({.enabled = true, .max_ch = 4, .max_cic = 3}); }
    TestHooks hooks_;
    SpyCore spy_{hooks_};
};

} // namespace

TEST(SpyTexts, StateTextOfEveryCode)
{
    const std::pair<int, const char*> cases[] = {
        {-1, "-1"},         {0, "空闲"},     {1, "不可用"}, {2, "通话"},  {3, "等待挂机"},
        {6, "对端闭塞"},    {7, "本地闭塞"}, {8, "摘机"},   {12, "呼入"}, {13, "振铃"},
        {16, "等待setacm"}, {4, "S=4"},      {17, "S=17"},  {-5, "S=-5"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(SpyStateText(code), text) << code;
}

TEST(SpyTexts, ChannelTypeTextOfTheSpyList)
{
    struct Case
    {
        int type, result, dir;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, 0, "ISDNi"},    {0, 1, 2, "ISDNio"},  {0, 1, 7, "ISDN"},       {0, 0, 3, "ISDNSpy"},
        {1, 1, 1, "ISDNNeto"}, {1, 1, 9, "ISDNNet"}, {1, 0, 3, "ISDNNetSpy"}, {1, 0, 0, "ISDNnet"},
        {2, 1, 3, "SS1io"},    {2, 0, 1, "SS1"},     {3, 1, 5, "TUP-x"},      {3, 0, 3, "TupSpy"},
        {3, 0, 0, "SS7"},      {4, 0, 0, "-1"},      {8, 0, 0, "-1"},         {21, 0, 0, "-1"},
        {-1, 0, 0, "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpyChannelTypeText(c.type, c.result, c.dir), c.text)
            << c.type << "/" << c.result << "/" << c.dir;
}

TEST_F(Spy, ChannelListAsksTheDirectionOnlyOfTypesWithOne)
{
    fake::script("KvdChl_GetType", 0).always({.result = 3});
    fake::script("KvdChl_GetCallDir", 0).always({.result = 0, .values = {3}});
    fake::script("KvdChl_GetType", 1).always({.result = 7});
    fake::script("KvdChl_GetType", 2).always({.result = 1});
    fake::script("KvdChl_GetCallDir", 2).always({.result = 1, .values = {2}});
    fake::script("KvdChl_GetType", 3).always({.result = -1});
    spy_.Build(4, "/bench");
    ASSERT_EQ(spy_.channels(), 4);
    EXPECT_EQ(spy_.channel_type(0), "TupSpy");
    EXPECT_EQ(spy_.channel_type(1), "-1");
    EXPECT_EQ(spy_.channel_type(2), "ISDNNetio");
    EXPECT_EQ(spy_.channel_type(3), "-1");
    EXPECT_EQ(fake::calls("KvdChl_GetCallDir").size(), 2u);
    EXPECT_STREQ(SpyCore::circuit_column(6).title, "状    态_OK");
    EXPECT_EQ(SpyCore::circuit_column(7).width, 100);
}

TEST_F(Spy, TimerWritesOnlyWhatChanged)
{
    spy_.Build(4, "/bench");
    ASSERT_EQ(spy_.circuits(), 3);
    EXPECT_EQ(spy_.cell(2, 0), "2");
    fake::script("KvdSpy_GetState", 0).always({.result = 13});
    fake::script("KvdSpy_GetState", 1).always({.result = -1});
    fake::script("KvdSpy_GetState", 2).always({.result = 99});
    fake::script("KvdSpy_GetCallerId", 0).always({.result = 1, .text = "8501234"});
    fake::script("KvdSpy_GetCalleeId", 1).always({.result = -1});
    fake::script("KvdSpy_GetReleaseCause", 2).always({.result = 41});

    fake::clear_calls();
    auto written = spy_.OnTimer();
    EXPECT_EQ(spy_.cell(0, 1), "振铃");
    EXPECT_EQ(spy_.cell(1, 1), ""); // -1 is the state shown at the start
    EXPECT_EQ(spy_.cell(2, 1), "S=99");
    EXPECT_EQ(spy_.cell(0, 2), "8501234");
    EXPECT_EQ(spy_.cell(1, 3), "-1");
    EXPECT_EQ(spy_.cell(2, 4), "41");
    EXPECT_EQ(spy_.cell(1, 7), "0");
    EXPECT_EQ(spy_.cell(1, 8), "");
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(fake::calls().size(), 4u * 3u); // four calls a circuit

    const size_t writes = spy_.writes();
    EXPECT_TRUE(spy_.OnTimer().empty());
    EXPECT_EQ(spy_.writes(), writes);

    fake::script("KvdSpy_GetCallerId", 0).clear();
    written = spy_.OnTimer();
    EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(spy_.cell(0, 2), "");
}

TEST_F(Spy, CircuitTableFollowsTheLibrarysCount)
{
    fake::reset({.enabled = true, .max_ch = 4, .max_cic = 1200});
    fake::script("KvdSpy_GetState", 1199).always({.result = 2});
    spy_.Build(4, "/bench");
    ASSERT_EQ(spy_.circuits(), 1200);
    spy_.OnTimer();
    EXPECT_EQ(spy_.cell(1199, 1), "通话");
}

TEST_F(Spy, RecordNameRule)
{
    spy_.Build(4, "/bench");
    struct Case
    {
        int cic, mode;
        std::string name, call;
    };
    const Case cases[] = {
        {2, 0x10003, "", "KvdSpy_StartRecToFile(2, 3, \"/bench/002.wav\", 17, 0, -1, -1, 0)"},
        {1, 1, "a.wav", "KvdSpy_StartRecToFile(1, 1, \"/bench/a.wav\", 17, 0, -1, -1, 0)"},
        {0, 0, "/tmp/b.wav", "KvdSpy_StartRecToFile(0, 0, \"/tmp/b.wav\", 17, 0, -1, -1, 0)"},
    };
    for (const Case& c : cases)
    {
        fake::clear_calls();
        spy_.RecToFile(c.cic, c.mode, c.name);
        EXPECT_EQ(fake::call_texts(), std::vector<std::string>{c.call});
    }
    EXPECT_TRUE(hooks_.boxes.empty());
    // Circuit 7 of a larger configuration.
    fake::reset({.enabled = true, .max_ch = 4, .max_cic = 8});
    spy_.Build(4, "/bench");
    EXPECT_EQ(spy_.RecToFile(7, 0, ""), "/bench/007.wav");
}

TEST_F(Spy, RecordFailureShowsTheLibrarysText)
{
    spy_.Build(4, "/bench");
    fake::script("KvdSpy_StartRecToFile").always({.result = -1, .error = "no spy board"});
    spy_.RecToFile(0, 0, "");
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "no spy board");
}

TEST_F(Spy, ChannelQueriesKeepTheEditOnANegativeChannel)
{
    spy_.Build(4, "/bench");
    fake::script("KvdSpy_GetCallInCh").always({.result = 5});
    fake::script("KvdSpy_GetCallOutCh").always({.result = -2});
    EXPECT_EQ(spy_.GetCallInCh(1), 5);
    EXPECT_EQ(spy_.GetCallOutCh(1), std::nullopt);
    fake::clear_calls();
    spy_.GetLinkStatus(2, 0x101);
    spy_.StopRecToFile(1);
    EXPECT_EQ(fake::call_texts(),
              (std::vector<std::string>{"KvdSpy_GetLinkStatus(2, 1)", "KvdSpy_StopRecToFile(1)"}));
}
