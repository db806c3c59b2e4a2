// The cells of the channel list: its columns, its rows and the change marks
// that tell the window which rows to draw again.
#include "cardbench/channel_list.h"

#include <gtest/gtest.h>

using cardbench::ChannelList;

TEST(ChannelList, ColumnsAsTheListHasThem)
{
    EXPECT_STREQ(ChannelList::column(0).title, "Ch");
    EXPECT_EQ(ChannelList::column(0).width, 24);
    EXPECT_TRUE(ChannelList::column(0).left);
    EXPECT_TRUE(ChannelList::column(17).left);
    EXPECT_FALSE(ChannelList::column(16).left);
    EXPECT_STREQ(ChannelList::column(23).title, "挂起原因");
    EXPECT_EQ(ChannelList::column(23).width, 160);
    EXPECT_STREQ(ChannelList::column(27).title, "呼入统计:收号/接续/总数");
    for (int c = 28; c < ChannelList::kColumns; ++c)
    {
        EXPECT_STREQ(ChannelList::column(c).title, "") << c;
        EXPECT_EQ(ChannelList::column(c).width, 0) << c;
    }
}

TEST(ChannelList, RowsAreNumberedAndOnlyChangesMarkARow)
{
    ChannelList list;
    list.Build(3);
    EXPECT_EQ(list.cell(2, 0), "2");
    EXPECT_EQ(list.cell(3, 0), "");
    list.Set(1, 2, "空闲");
    list.Set(1, 3, "");
    list.Set(5, 2, "x"); // no such row: left alone
    EXPECT_EQ(list.TakeChangedRows(), std::vector<int>{1});
    list.Set(1, 2, "空闲");
    EXPECT_TRUE(list.TakeChangedRows().empty());
    EXPECT_EQ(list.writes(), 3u);
}
