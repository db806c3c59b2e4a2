// The event page's logic on the library's stand-in: the set-up calls, the
// codes each box switches, the library timer of its box, and the log with
// its names, words and wrap at 1000 rows.
#include "cardbench/events.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

struct Posted
{
    uint32_t msg, w, l;
};

void Record(void* context, uint32_t msg, uint32_t w, uint32_t l)
{
    static_cast<std::vector<Posted>*>(context)->push_back({msg, w, l});
}

class Events : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fake::reset({.enabled = true});
        core_.SetUp(Record, &posted_);
        fake::clear_calls();
    }
    std::vector<Posted> posted_;
    EventCore core_;
};

} // namespace

TEST(EventsSetUp, WithholdsEveryCodeThenRunsTheBoxHandlersInOrder)
{
    fake::reset({.enabled = true});
    EventCore core;
    std::vector<Posted> posted;
    core.SetUp(Record, &posted);
    std::vector<std::string> expected = {"KvdEvt_ModeSet(3, 1, buffer)", "KvdEvt_FilterSet(65535, -1, 0)"};
    for (int code : {2, 9, 10, 4, 5, 6, 8, 1, 18, 19, 11, 7, 15, 16, 17, 13, 14, 0})
        expected.push_back("KvdEvt_FilterSet(" + std::to_string(code) + ", -1, 0)");
    expected.push_back("KvdSys_StopTimer(0)");
    expected.push_back("KvdEvt_FilterSet(3, -1, 0)");
    EXPECT_EQ(fake::call_texts(), expected);

    // Nothing is delivered until a box is checked, code 12 and codes above
    // 19 included.
    for (int code : {5, 12, 0, 19})
        EXPECT_FALSE(fake::fire(code, 1, 2)) << code;
    EXPECT_TRUE(posted.empty());
}

TEST_F(Events, EachBoxSwitchesExactlyItsCodes)
{
    struct Case
    {
        int id;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {1252, {2}}, {1251, {9, 10}}, {1255, {4, 5}}, {1268, {6}},     {1258, {8}},
        {1259, {1}}, {1254, {18}},    {1270, {19}},   {1271, {11, 7}}, {1263, {15, 16, 17, 13, 14}},
        {1262, {3}}, {1257, {}},      {1267, {}},
    };
    for (const Case& c : cases)
        for (bool on : {true, false})
        {
            fake::clear_calls();
            core_.OnFilter(c.id, on);
            std::vector<std::string> expected;
            for (int code : c.codes)
                expected.push_back("KvdEvt_FilterSet(" + std::to_string(code) + ", -1, " + (on ? "1" : "0") +
                                   ")");
            EXPECT_EQ(fake::call_texts(), expected) << c.id << " " << on;
        }
}

TEST_F(Events, CheckedBoxLetsItsCodesThroughAndNoOthers)
{
    core_.OnFilter(1251, true); // SS1: 9 and 10
    EXPECT_TRUE(fake::fire(9, 3, 0x0d));
    EXPECT_TRUE(fake::fire(10, 3, 5));
    EXPECT_FALSE(fake::fire(11, 3, 0));
    core_.OnFilter(1251, false);
    EXPECT_FALSE(fake::fire(9, 3, 0x0d));
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[0].msg, 0x400u + 9);
    EXPECT_EQ(posted_[1].l, 5u);
}

TEST_F(Events, TimerBoxStartsAndStopsTheLastTimer)
{
    core_.OnFilter(1256, true);
    core_.OnFilter(1256, false);
    core_.StartTimer();
    core_.OnFilter(1256, true);
    core_.OnFilter(1256, false);
    EXPECT_EQ(fake::call_texts(), (std::vector<std::string>{
                                      "KvdEvt_FilterSet(0, -1, 1)",
                                      "KvdSys_StartTimer(200, 1)",
                                      "KvdEvt_FilterSet(0, -1, 0)",
                                      "KvdSys_StopTimer(1)",
                                      "KvdSys_StartTimer(5000, 0)",
                                      "KvdEvt_FilterSet(0, -1, 1)",
                                      "KvdSys_StartTimer(200, 1)",
                                      "KvdEvt_FilterSet(0, -1, 0)",
                                      "KvdSys_StopTimer(3)",
                                  }));
    EXPECT_EQ(core_.timer_id(), 3);
}

TEST_F(Events, RowsShowNameAndBothWords)
{
    EXPECT_TRUE(core_.OnEvent(5, 3, '7'));
    EXPECT_TRUE(core_.OnEvent(8, 0xFFFFFFFFu, 1));
    EXPECT_FALSE(core_.OnEvent(12, 0, 0));
    EXPECT_FALSE(core_.OnEvent(20, 0, 0));
    EXPECT_FALSE(core_.OnEvent(-1, 0, 0));
    ASSERT_EQ(core_.rows().size(), 2u);
    EXPECT_EQ(core_.rows()[0].event, "EVT_DTMF_RCV");
    EXPECT_EQ(core_.rows()[0].w, "0x00000003");
    EXPECT_EQ(core_.rows()[0].l, "0x00000037");
    EXPECT_EQ(core_.rows()[1].event, "EVT_PROC_PlayEnd");
    EXPECT_EQ(core_.rows()[1].w, "0xffffffff");
    const std::pair<int, const char*> names[] = {{0, "EVT_TIMEOUT"},      {3, "EVT_SPYSTAT_CHG"},
                                                 {13, "EVT_BARGEIN_DTC"}, {17, "EVT_PEAKFREQ_DTC"},
                                                 {19, "EVT_FSK_RCV"},     {12, nullptr}};
    for (const auto& [code, name] : names)
        EXPECT_STREQ(EventName(code), name) << code;
}

TEST_F(Events, TheThousandAndFirstEventEmptiesTheList)
{
    for (uint32_t i = 0; i < 1000; ++i)
        core_.OnEvent(0, i, 0);
    ASSERT_EQ(core_.rows().size(), 1000u);
    core_.OnEvent(1, 1000, 0);
    ASSERT_EQ(core_.rows().size(), 1u);
    EXPECT_EQ(core_.rows()[0].event, "EVT_RECORD_END");
    EXPECT_EQ(core_.rows()[0].w, "0x000003e8");
    core_.ClearList();
    EXPECT_TRUE(core_.rows().empty());
}
