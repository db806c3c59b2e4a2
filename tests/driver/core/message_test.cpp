// Posting messages to the library and the deferred channel-control scheduler.
#include "core/Message.h"
#include "ring_fixture.h"

#include <gtest/gtest.h>

using namespace ringtest;

namespace
{

// Only the record fields the posters and the scheduler use.
struct TestChannel
{
    PFIFO_CTRL pQ_SysToDll;
    USHORT wChNo;
    USHORT wDeferCtrlAddr;
    UCHAR ucDeferCtrlPending;
    ULONG dwDeferCount;
    UCHAR ucDeferCtrl;
};

struct TestPcm
{
    UCHAR ucPcmId;
    PFIFO_CTRL pQ_SysToDll;
};

enum class Poster
{
    Channel,
    Span,
    SpanLink,
};

struct PostCase
{
    const char* name;
    Poster poster;
    UCHAR code;
    std::vector<uint8_t> payload;
    USHORT expectPara;
};

const PostCase kPosts[] = {
    {"ChannelHook", Poster::Channel, SYS_HOOK_CHG, {1}, 17},
    {"ChannelEmpty", Poster::Channel, SYS_PLAY_END, {}, 17},
    {"ChannelEvent", Poster::Channel, SYS_CH_EVENT, {1, 2, 3, 4, 5, 6, 7, 8}, 17},
    {"SpanStatus", Poster::Span, SYS_PCM_STATUS, {0x34, 0x12}, 3},
    {"SpanLink", Poster::SpanLink, SYS_SS7LinkRcvMsu, {9, 9, 9}, 0x0203},
};

class Posting : public KernelTest, public ::testing::WithParamInterface<PostCase>
{
  protected:
    BOOLEAN Post(PFIFO_CTRL q, const PostCase& c)
    {
        TestChannel ch{q, 17, 0, 0, 0, 0};
        TestPcm pcm{3, q};
        const USHORT len = USHORT(c.payload.size());
        switch (c.poster)
        {
        case Poster::Channel:
            return ISR_SendChMsgToDll(&ch, c.code, len, c.payload.data());
        case Poster::Span:
            return ISR_SendPcmMsgToDll(&pcm, c.code, len, c.payload.data());
        case Poster::SpanLink:
            return ISR_SendPcmDspMsgToDll(&pcm, 2, c.code, len, c.payload.data());
        }
        return FALSE;
    }
};

TEST_P(Posting, WritesOneWholeItem)
{
    const PostCase& c = GetParam();
    TestRing ring(64, 1, u"pQ_SysToDll");
    ASSERT_TRUE(Post(ring.ctl(), c));
    EXPECT_EQ(FIFO_ITEM_HEAD_SIZE + c.payload.size(), ring.w());
    EXPECT_EQ(Item(c.code, c.expectPara, c.payload),
              std::vector<uint8_t>(ring.data(), ring.data() + ring.w()));
}

TEST_P(Posting, FullQueueDropsTheMessageSilently)
{
    const PostCase& c = GetParam();
    TestRing ring(64, 1, u"pQ_SysToDll");
    const uint32_t n = FIFO_ITEM_HEAD_SIZE + uint32_t(c.payload.size());
    // Raw free space n: one byte short of what the item needs.
    ring.set(10, 10 + n);
    const std::vector<uint8_t> before(ring.data(), ring.data() + ring.size());
    EXPECT_FALSE(Post(ring.ctl(), c));
    EXPECT_EQ(10u, ring.w());
    EXPECT_EQ(before, std::vector<uint8_t>(ring.data(), ring.data() + ring.size()));
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
    // One byte more and it goes.
    ring.set(10, 11 + n);
    EXPECT_TRUE(Post(ring.ctl(), c));
}

TEST_P(Posting, WrapsBehindTheMarker)
{
    const PostCase& c = GetParam();
    TestRing ring(64, 1, u"pQ_SysToDll");
    ring.set(62, 40);
    ASSERT_TRUE(Post(ring.ctl(), c));
    EXPECT_EQ(FIFO_WRAP_MARK, ring.data()[62]);
    EXPECT_EQ(FIFO_ITEM_HEAD_SIZE + c.payload.size(), ring.w());
    KvRing_StoreRead(ring.header(), 62);
    PFIFO_ITEM p = FIFO_PeekMsg(ring.ctl());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.code, p->Head.ucCmd);
    EXPECT_EQ(c.expectPara, uint16_t(p->Head.wPara));
}

INSTANTIATE_TEST_SUITE_P(Posters, Posting, ::testing::ValuesIn(kPosts),
                         [](const ::testing::TestParamInfo<PostCase>& i)
                         { return std::string(i.param.name); });

// Runs the tick tail over one channel: the value written, or -1.
int TickTail(TestChannel& ch)
{
    return ISR_TickChAction(&ch) ? ch.ucDeferCtrl : -1;
}

TEST(DeferredChannelControl, TwoPlainSchedulesWriteTheSecondInThisTick)
{
    TestChannel ch{nullptr, 0, 0x120, 0, 0, 9};
    ISR_ScheduleChAction(&ch, 0, 0);
    ISR_ScheduleChAction(&ch, 2, 0);
    EXPECT_EQ(2, TickTail(ch));
    EXPECT_EQ(-1, TickTail(ch));
    EXPECT_EQ(2, ch.ucDeferCtrl);
}

TEST(DeferredChannelControl, ForcedThenPlainWritesTheSecondInTheNextTick)
{
    TestChannel ch{nullptr, 0, 0x120, 0, 0, 9};
    ISR_ScheduleChAction(&ch, 1, 1);
    ISR_ScheduleChAction(&ch, 2, 0);
    EXPECT_EQ(2u, ch.dwDeferCount);
    EXPECT_EQ(-1, TickTail(ch));
    EXPECT_EQ(9, ch.ucDeferCtrl);
    EXPECT_EQ(2, TickTail(ch));
    EXPECT_EQ(-1, TickTail(ch));
}

TEST(DeferredChannelControl, ChannelWithoutTheWordIgnoresSchedules)
{
    TestChannel ch{nullptr, 0, 0, 0, 0, 9};
    ISR_ScheduleChAction(&ch, 1, 1);
    EXPECT_EQ(0u, ch.dwDeferCount);
    EXPECT_EQ(0, ch.ucDeferCtrlPending);
    EXPECT_EQ(-1, TickTail(ch));
}

} // namespace
