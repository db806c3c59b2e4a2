// The bus page's logic: the rows from the library's bus records, the
// channel lists and the CT-bus slot check.
#include "cardbench/bus.h"

#include "page_fixture.h"

using namespace cardbench;
namespace fake = kvkern::fake;

namespace
{

class Bus : public PageTest
{
  protected:
    void SetUp() override
    {
        PageTest::SetUp();
        core_.InitRows();
    }
    BusCore core_{hooks_};
};

} // namespace

TEST_F(Bus, RowsFromTheLibrarysRecords)
{
    // {to bus, volume, listen from, listeners...}
    fake::script("KvdLnk_GetChBusInfo", 0).then({.values = {12, -3, -1, 2, 4, 9}}).then({.result = -1});
    fake::script("KvdLnk_GetChBusInfo", 1).then({.values = {-1, 0, 7}}).then({.result = -2});
    core_.UpdateBusInfo();
    EXPECT_EQ(core_.rows()[0], (BusCore::Row{"0", "12", "-3", "", "3", "2 4 9 "}));
    EXPECT_EQ(core_.rows()[1], (BusCore::Row{"1", "-1", "0", "7", "0", ""}));
    EXPECT_EQ(core_.rows()[2], (BusCore::Row{"2", "", "", "", "", ""}));
    // A failure (-1) and nothing (-2) keep the rows.
    core_.UpdateBusInfo();
    EXPECT_EQ(core_.rows()[0][5], "2 4 9 ");
    EXPECT_EQ(core_.rows()[1][3], "7");
    EXPECT_EQ(core_.rows().size(), 30u);
}

TEST_F(Bus, ChannelListsRunFromCh2)
{
    BusCore::Choice c{.ch1 = 1, .ch2 = 5, .count = 3};
    core_.LinkFromChList(c);
    core_.StopLinkFromChList(c);
    EXPECT_EQ(texts("KvdLnk_LinkFromChList"),
              std::vector<std::string>{"KvdLnk_LinkFromChList(1, 0, {5, 6, 7}, 3)"});
    EXPECT_EQ(texts("KvdLnk_StopLinkFromChList"),
              std::vector<std::string>{"KvdLnk_StopLinkFromChList(1, {5, 6, 7}, 3)"});
    EXPECT_EQ(fake::calls("KvdLnk_GetChBusInfo").size(), 60u) << "each refreshes every row";
    for (int count : {-1, 0})
    {
        hooks_.boxes.clear();
        c.count = count;
        core_.LinkFromChList(c);
        core_.StopLinkFromChList(c);
        ASSERT_EQ(hooks_.boxes.size(), 2u);
        EXPECT_EQ(hooks_.boxes[0].text, "请选择最大通道数");
        EXPECT_EQ(hooks_.boxes[0].caption, "错误");
    }
    EXPECT_EQ(fake::calls("KvdLnk_LinkFromChList").size(), 1u);
}

TEST_F(Bus, ChannelButtonsCallAndRefreshCtBusButtonsCheckTheSlot)
{
    BusCore::Choice c{.ch1 = 2, .ch2 = 3, .vlm1 = -6, .vlm2 = 6, .slot = 60};
    core_.InterLinkSet(c);
    core_.InterLinkClr(c);
    core_.LinkFromCh(c);
    core_.StopLinkFromCh(c);
    core_.StopChBusLink(c);
    EXPECT_EQ(fake::calls("KvdLnk_GetChBusInfo").size(), 150u);
    fake::clear_calls();
    core_.LinkToCTBus(c);
    core_.StopLinkToCTBus(c);
    core_.LinkFromCTBus(c);
    core_.StopLinkFromCTBus(c);
    c.slot = 59;
    core_.LinkToCTBus(c);
    core_.StopLinkFromCTBus(c);
    c.slot = 0;
    core_.LinkFromCTBus(c);
    EXPECT_EQ(page_calls(), (std::vector<std::string>{
                                "KvdSys_GetMaxCh()",
                                "KvdLnk_LinkToCTBus(2, 60)",
                                "KvdSys_GetMaxCh()",
                                "KvdLnk_StopLinkToCTBus(2, 60)",
                                "KvdSys_GetMaxCh()",
                                "KvdLnk_LinkFromCTBus(60, 2, -6)",
                                "KvdSys_GetMaxCh()",
                                "KvdLnk_StopLinkFromCTBus(60, 2)",
                                "KvdSys_GetMaxCh()",
                                "KvdSys_GetMaxCh()",
                                "KvdSys_GetMaxCh()",
                            }));
    EXPECT_EQ(box_texts(), std::vector<std::string>(3, "总线时隙号小于2×通路"));
}

TEST_F(Bus, InterLinkFailuresShowTheBoxAndStillRefresh)
{
    fake::script("KvdLnk_InterLinkSet").then({.result = -1, .error = "busy", .error_code = 4});
    fake::script("KvdLnk_LinkFromCh").then({.result = -1});
    core_.InterLinkSet({});
    core_.LinkFromCh({});
    EXPECT_EQ(box_texts(), std::vector<std::string>{"busy ErrorCode=4"})
        << "LinkFromCh's result is not examined";
    EXPECT_EQ(fake::calls("KvdLnk_GetChBusInfo").size(), 60u);
}
