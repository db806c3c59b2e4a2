// The FIFO library: the ring arithmetic at its edges, placement of messages
// and the wrap marker, ring management.
#include "ring_fixture.h"

#include <gtest/gtest.h>

using namespace ringtest;

namespace
{

enum class Op
{
    Append,    // FIFO_Append(n bytes)
    Read,      // FIFO_Read(max = n)
    FreeBytes, // FIFO_QueryFreeBytes
    Bytes,     // FIFO_QueryBytes
    AppendMsg, // FIFO_AppendMsg(item of n bytes)
    TryAppend, // FIFO_TryAppendMsg(n) then, when it gives room, FIFO_CommitMsg(n)
};

struct EdgeCase
{
    const char* name;
    uint32_t S, w, r;
    Op op;
    uint32_t n;
    uint32_t result; // return value (Try: 1 when a pointer came back)
    uint32_t newW, newR;
    int64_t itemAt;   // message ops: where the item must be, -1 none
    int64_t markerAt; // where a wrap marker must be, -1 none
    const char* text; // debug text expected, or null for none
};

const EdgeCase kEdges[] = {
    {"EmptyTakesSizeMinusOne", 16, 0, 0, Op::Append, 15, 1, 15, 0, -1, -1, nullptr},
    {"EmptyRefusesSize", 16, 0, 0, Op::Append, 16, 0, 0, 0, -1, -1,
     "fata error: @FIFO_Append() on \"pQ_DllToSys\" failed 0 0 : 16 !"},
    {"AppendWrapsInTwoParts", 16, 12, 5, Op::Append, 8, 1, 4, 5, -1, -1, nullptr},
    {"AppendEndingAtEndLeavesZero", 16, 12, 5, Op::Append, 4, 1, 0, 5, -1, -1, nullptr},
    {"AppendOneTooMany", 16, 12, 5, Op::Append, 9, 0, 12, 5, -1, -1,
     "fata error: @FIFO_Append() on \"pQ_DllToSys\" failed 12 5 : 9 !"},
    {"FreeBytesEmpty", 16, 7, 7, Op::FreeBytes, 0, 15, 7, 7, -1, -1, nullptr},
    {"FreeBytesReadJustAhead", 16, 4, 5, Op::FreeBytes, 0, 0, 4, 5, -1, -1, nullptr},
    {"FreeBytesWrapped", 16, 12, 5, Op::FreeBytes, 0, 8, 12, 5, -1, -1, nullptr},
    {"BytesWrapped", 16, 3, 14, Op::Bytes, 0, 5, 3, 14, -1, -1, nullptr},
    {"BytesEmpty", 16, 9, 9, Op::Bytes, 0, 0, 9, 9, -1, -1, nullptr},
    {"ReadMoreThanFill", 16, 5, 0, Op::Read, 100, 5, 5, 5, -1, -1, nullptr},
    {"ReadAcrossEnd", 16, 3, 14, Op::Read, 10, 5, 3, 3, -1, -1, nullptr},
    {"ReadEmpty", 16, 6, 6, Op::Read, 4, 0, 6, 6, -1, -1, nullptr},
    {"ReadPart", 16, 10, 2, Op::Read, 3, 3, 10, 5, -1, -1, nullptr},
    // Messages, S = 32.
    {"MsgExactFitEndsAtZero", 32, 22, 5, Op::AppendMsg, 10, 1, 0, 5, 22, -1, nullptr},
    {"MsgExactFitRefusedAtReadZero", 32, 22, 0, Op::AppendMsg, 10, 0, 22, 0, -1, -1,
     "fata error: FIFO_AppendMsg(\"pQ_DllToSys\") failed! Cmd=7, Para=3"},
    {"MsgWrapRefusedAtReadN", 32, 28, 10, Op::AppendMsg, 10, 0, 28, 10, -1, -1,
     "fata error: FIFO_AppendMsg() failed!"},
    {"MsgWrapAcceptedAtReadNPlusOne", 32, 28, 11, Op::AppendMsg, 10, 1, 10, 11, 0, 28, nullptr},
    {"MsgPlain", 32, 0, 0, Op::AppendMsg, 10, 1, 10, 0, 0, -1, nullptr},
    {"MsgNeedsOneSpareByte", 32, 10, 20, Op::AppendMsg, 10, 0, 10, 20, -1, -1,
     "fata error: FIFO_AppendMsg(\"pQ_DllToSys\") failed! Cmd=7, Para=3"},
    {"MsgFitsWithSpareByte", 32, 9, 20, Op::AppendMsg, 10, 1, 19, 20, 9, -1, nullptr},
    {"TryExactFitEndsAtZero", 32, 22, 5, Op::TryAppend, 10, 1, 0, 5, 22, -1, nullptr},
    {"TryExactFitRefusedAtReadZero", 32, 22, 0, Op::TryAppend, 10, 0, 22, 0, -1, -1, nullptr},
    {"TryWrapRefusedAtReadN", 32, 28, 10, Op::TryAppend, 10, 0, 28, 10, -1, -1, nullptr},
    {"TryWrapAcceptedAtReadNPlusOne", 32, 28, 11, Op::TryAppend, 10, 1, 10, 11, 0, 28, nullptr},
};

class FifoEdge : public KernelTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(FifoEdge, Behaves)
{
    const EdgeCase& c = GetParam();
    TestRing ring(c.S);
    ring.set(c.w, c.r);
    // The fill, as a recognisable pattern, for the reads.
    const std::vector<uint8_t> pattern = Bytes(c.S, 0x40);
    std::memcpy(ring.data(), pattern.data(), c.S);
    const std::vector<uint8_t> before(ring.data(), ring.data() + c.S);

    uint32_t result = 0;
    std::vector<uint8_t> in = Bytes(c.n, 0x90);
    std::vector<uint8_t> out(c.n + 1, 0);
    std::vector<uint8_t> item;
    if (c.op == Op::AppendMsg || c.op == Op::TryAppend)
        item = Item(7, 3, Bytes(c.n - FIFO_ITEM_HEAD_SIZE, 0xA0));
    switch (c.op)
    {
    case Op::Append:
        result = FIFO_Append(ring.ctl(), c.n, in.data());
        break;
    case Op::Read:
        result = FIFO_Read(ring.ctl(), out.data(), c.n);
        break;
    case Op::FreeBytes:
        result = FIFO_QueryFreeBytes(ring.ctl());
        break;
    case Op::Bytes:
        result = FIFO_QueryBytes(ring.ctl());
        break;
    case Op::AppendMsg:
        result = FIFO_AppendMsg(ring.ctl(), c.n, reinterpret_cast<const FIFO_ITEM*>(item.data()));
        break;
    case Op::TryAppend:
        if (PFIFO_ITEM p = FIFO_TryAppendMsg(ring.ctl(), c.n))
        {
            EXPECT_EQ(c.w, ring.w()) << "reserving publishes nothing";
            EXPECT_EQ(before, std::vector<uint8_t>(ring.data(), ring.data() + c.S))
                << "reserving writes nothing";
            std::memcpy(p, item.data(), c.n);
            FIFO_CommitMsg(ring.ctl(), c.n);
            result = 1;
        }
        break;
    }

    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.newW, ring.w());
    EXPECT_EQ(c.newR, ring.r());
    if (c.text)
    {
        EXPECT_EQ(1u, log_count(c.text)) << kernel::debug_log_text();
    }
    else
    {
        EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
    }

    // Bytes that must have moved.
    if (c.op == Op::Append && result)
    {
        for (uint32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(in[i], ring.data()[(c.w + i) % c.S]) << "byte " << i;
    }
    if (c.op == Op::Read)
    {
        for (uint32_t i = 0; i < result; ++i)
            EXPECT_EQ(pattern[(c.r + i) % c.S], out[i]) << "byte " << i;
    }
    if (c.itemAt >= 0)
    {
        EXPECT_EQ(0, std::memcmp(ring.data() + c.itemAt, item.data(), c.n));
    }
    if (c.markerAt >= 0)
    {
        EXPECT_EQ(FIFO_WRAP_MARK, ring.data()[c.markerAt]);
    }
    // A refused or read-only operation changes no data byte.
    if (!result || c.op == Op::Read || c.op == Op::FreeBytes || c.op == Op::Bytes)
    {
        EXPECT_EQ(before, std::vector<uint8_t>(ring.data(), ring.data() + c.S));
    }
    EXPECT_TRUE(ring.canary_intact());
}

INSTANTIATE_TEST_SUITE_P(Table, FifoEdge, ::testing::ValuesIn(kEdges),
                         [](const ::testing::TestParamInfo<EdgeCase>& i)
                         { return std::string(i.param.name); });

class FifoMsg : public KernelTest
{
};

TEST_F(FifoMsg, PeekAndRemoveFollowTheWrapMarker)
{
    TestRing ring(32);
    ring.set(28, 11);
    const auto a = Item(3, 1, Bytes(5));
    ASSERT_EQ(1u, FIFO_AppendMsg(ring.ctl(), 10, reinterpret_cast<const FIFO_ITEM*>(a.data())));
    // The consumer reaches the marker.
    ring.set(ring.w(), 28);
    PFIFO_ITEM p = FIFO_PeekMsg(ring.ctl());
    ASSERT_EQ(reinterpret_cast<PFIFO_ITEM>(ring.data()), p);
    EXPECT_EQ(3, p->Head.ucCmd);
    FIFO_RemoveMsg(ring.ctl());
    EXPECT_EQ(5u + 5u, ring.r());
    EXPECT_EQ(nullptr, FIFO_PeekMsg(ring.ctl()));
}

TEST_F(FifoMsg, ItemsComeOutInOrderAcrossManyWraps)
{
    TestRing ring(61, 1);
    uint32_t produced = 0, consumed = 0;
    for (int round = 0; round < 200; ++round)
    {
        // Lengths 0..11 make items of 5..16 bytes, which land everywhere.
        const auto it =
            Item(uint8_t(produced % 200), uint16_t(produced), Bytes(produced % 12, uint8_t(produced)));
        if (PFIFO_ITEM slot = FIFO_TryAppendMsg(ring.ctl(), uint32_t(it.size())))
        {
            std::memcpy(slot, it.data(), it.size());
            FIFO_CommitMsg(ring.ctl(), uint32_t(it.size()));
            ++produced;
        }
        if (round % 3 == 2)
            while (PFIFO_ITEM p = FIFO_PeekMsg(ring.ctl()))
            {
                ASSERT_EQ(uint16_t(consumed), uint16_t(p->Head.wPara));
                ASSERT_EQ(consumed % 12, uint16_t(p->Head.wLen));
                for (uint32_t k = 0; k < p->Head.wLen; ++k)
                    ASSERT_EQ(uint8_t(consumed + k), p->Msg.ucData[k]);
                FIFO_RemoveMsg(ring.ctl());
                ++consumed;
            }
    }
    EXPECT_GT(consumed, 100u);
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

TEST_F(FifoMsg, LengthZeroItemTakesFiveBytes)
{
    TestRing ring(32);
    const auto it = Item(9, 4);
    ASSERT_EQ(1u, FIFO_AppendMsg(ring.ctl(), 5, reinterpret_cast<const FIFO_ITEM*>(it.data())));
    EXPECT_EQ(5u, ring.w());
    PFIFO_ITEM p = FIFO_PeekMsg(ring.ctl());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, uint16_t(p->Head.wLen));
    FIFO_RemoveMsg(ring.ctl());
    EXPECT_EQ(5u, ring.r());
}

class FifoManagement : public KernelTest
{
};

TEST_F(FifoManagement, CreateGivesAnEmptyRingOfTheSizeInPool)
{
    PFIFO_CTRL q = FIFO_Create(u"SendMsu", 6240);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(6240u, q->dwSize);
    EXPECT_EQ(6240u, uint32_t(q->pFifo->dwSize));
    EXPECT_EQ(reinterpret_cast<uint64_t>(KvRing_Data(q->pFifo)), uint64_t(q->pFifo->pData));
    EXPECT_EQ(0u, FIFO_QueryBytes(q));
    EXPECT_EQ(6239u, FIFO_QueryFreeBytes(q));
    EXPECT_EQ(std::u16string(u"SendMsu"), std::u16string(q->pFifo->wszName));
    bool found = false;
    for (const auto& b : kernel::pool_live_blocks(kernel_))
        found = found || (b.tag == KV_POOL_TAG("Wdm ") && b.size >= 6240 + FIFO_HEADER_SIZE);
    EXPECT_TRUE(found);
    FIFO_Free(q);
    EXPECT_TRUE(kernel::pool_live_blocks(kernel_).empty());
    FIFO_Free(nullptr);
}

TEST_F(FifoManagement, CreateFailsWhenPoolIsExhausted)
{
    kernel::pool_fail_all(kernel_);
    EXPECT_EQ(nullptr, FIFO_Create(u"SendIFrm", 6240));
    kernel::pool_clear_failures(kernel_);
}

TEST_F(FifoManagement, LongNamesAreCutAndTerminated)
{
    TestRing ring(16, 0, u"VQDllToSys123456789");
    EXPECT_EQ(std::u16string(u"VQDllToSys12345"), std::u16string(ring.header()->wszName));
}

TEST_F(FifoManagement, ResetEmptiesTheRing)
{
    TestRing ring(16);
    ring.set(9, 3);
    FIFO_Reset(ring.ctl());
    EXPECT_EQ(0u, ring.w());
    EXPECT_EQ(0u, ring.r());
}

} // namespace
