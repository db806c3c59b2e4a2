// Rings whose header user mode has spoiled. Whatever the header says, no
// operation may touch a byte outside the data area (the allocation ends with
// it, so the address sanitizer sees any overrun), every fault is reported once,
// and the driver's own index is brought back to a sound value where it can be.
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ringtest;

namespace {

enum class Role
{
    PeekMsg,   // the driver consuming commands
    RemoveMsg,
    ReadBytes, // the driver consuming play data
    AppendBytes, // the driver producing record data
    AppendMsg,   // the driver posting a board message
    TryAppend,   // the driver posting in place
    QueryBytes,
};

struct HostileCase
{
    const char* name;
    uint32_t S;
    uint32_t w, r;
    std::function<void(TestRing&)> spoil; // further damage after the indexes
    Role role;
    int64_t expectW, expectR; // -1: whatever the spoiled value was (unchanged)
    const char* fault;        // fault text part, or null when the ring is sound
};

void PutItem(TestRing& t, uint32_t at, uint16_t len, uint8_t code = 3)
{
    t.data()[at] = code;
    const uint16_t para = 0;
    if (at + 3 <= t.size())
        std::memcpy(t.data() + at + 1, &para, 2);
    if (at + 5 <= t.size())
        std::memcpy(t.data() + at + 3, &len, 2);
}

const char* kBadIdx = "has impossible indexes";
const char* kBadItem = "has an impossible head item";

const HostileCase kHostile[] = {
    {"ReadIndexPastSize", 64, 10, 64, nullptr, Role::PeekMsg, 10, 10, kBadIdx},
    {"ReadIndexHuge", 64, 10, 0xFFFFFFF0u, nullptr, Role::ReadBytes, 10, 10, kBadIdx},
    {"WriteIndexPastSizeForConsumer", 64, 1000, 3, nullptr, Role::PeekMsg, 1000, 3, kBadIdx},
    {"WriteIndexPastSizeForByteReader", 64, 65, 3, nullptr, Role::ReadBytes, 65, 3, kBadIdx},
    {"ItemLongerThanDataArea", 64, 20, 10, [](TestRing& t) { PutItem(t, 10, 0xFFFF); }, Role::PeekMsg, 20, 20,
     kBadItem},
    {"ItemLongerThanFill", 64, 20, 10, [](TestRing& t) { PutItem(t, 10, 6); }, Role::PeekMsg, 20, 20, kBadItem},
    {"ItemPastEndOfWrappedRing", 64, 5, 50, [](TestRing& t) { PutItem(t, 50, 20); }, Role::RemoveMsg, 5, 5,
     kBadItem},
    {"HeadDoesNotFitBeforeEnd", 64, 5, 62, [](TestRing& t) { t.data()[62] = 3; }, Role::PeekMsg, 5, 5, kBadItem},
    {"MarkerInUnwrappedRing", 64, 40, 10, [](TestRing& t) { t.data()[10] = FIFO_WRAP_MARK; }, Role::PeekMsg, 40,
     40, kBadItem},
    {"MarkerWithNothingAtZero", 64, 3, 60,
     [](TestRing& t) {
         t.data()[60] = FIFO_WRAP_MARK;
         PutItem(t, 0, 0);
     },
     Role::PeekMsg, 3, 3, kBadItem},
    {"HeaderSizeZeroIsIgnored", 64, 0, 0, [](TestRing& t) { t.header()->dwSize = 0; }, Role::AppendBytes, 63, 0,
     nullptr},
    {"HeaderSizeHugeIsIgnored", 64, 0, 0, [](TestRing& t) { t.header()->dwSize = 0xFFFFFFFFu; },
     Role::AppendBytes, 63, 0, nullptr},
    {"ProducerSeesReadPastSize", 64, 4, 99, nullptr, Role::AppendMsg, 4, 99, kBadIdx},
    {"ProducerOwnIndexSpoiled", 64, 70, 8, nullptr, Role::TryAppend, 8, 8, kBadIdx},
    {"ByteProducerOwnIndexSpoiled", 64, 0x80000000u, 8, nullptr, Role::AppendBytes, 8, 8, kBadIdx},
    {"QueryOnSpoiledRing", 64, 64, 64, nullptr, Role::QueryBytes, 64, 64, kBadIdx},
};

class HostileRing : public KernelTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileRing, StaysInsideTheDataArea)
{
    const HostileCase& c = GetParam();
    TestRing ring(c.S, 5);
    ring.set(c.w, c.r);
    if (c.spoil)
        c.spoil(ring);

    std::vector<uint8_t> buf(70000, 0);
    const auto item = Item(0, 0, Bytes(4));
    // Twice: the second call must not report again.
    for (int pass = 0; pass < 2; ++pass)
    {
        switch (c.role)
        {
        case Role::PeekMsg:
            if (pass == 0)
            {
                EXPECT_EQ(nullptr, FIFO_PeekMsg(ring.ctl()));
            }
            else
                FIFO_PeekMsg(ring.ctl());
            break;
        case Role::RemoveMsg:
            FIFO_RemoveMsg(ring.ctl());
            break;
        case Role::ReadBytes:
            EXPECT_EQ(0u, FIFO_Read(ring.ctl(), buf.data(), uint32_t(buf.size())));
            break;
        case Role::AppendBytes:
            if (pass == 0)
            {
                EXPECT_EQ(c.fault ? 0u : 1u, FIFO_Append(ring.ctl(), 63, buf.data()));
            }
            break;
        case Role::AppendMsg:
            EXPECT_EQ(0u, FIFO_AppendMsg(ring.ctl(), uint32_t(item.size()),
                                         reinterpret_cast<const FIFO_ITEM*>(item.data())));
            break;
        case Role::TryAppend:
            if (pass == 0)
            {
                EXPECT_EQ(nullptr, FIFO_TryAppendMsg(ring.ctl(), 9));
            }
            break;
        case Role::QueryBytes:
            EXPECT_EQ(0u, FIFO_QueryBytes(ring.ctl()));
            EXPECT_EQ(0u, FIFO_QueryFreeBytes(ring.ctl()));
            break;
        }
    }
    EXPECT_EQ(c.expectW, int64_t(ring.w()));
    EXPECT_EQ(c.expectR, int64_t(ring.r()));
    if (c.fault)
    {
        EXPECT_EQ(1u, log_count(c.fault)) << kernel::debug_log_text();
        EXPECT_EQ(1u, log_count("\"pQ_DllToSys\"")) << kernel::debug_log_text();
    }
    else
    {
        EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
    }
    EXPECT_TRUE(ring.canary_intact());
}

INSTANTIATE_TEST_SUITE_P(Table, HostileRing, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

class HostileRingName : public KernelTest
{
};

TEST_F(HostileRingName, UnterminatedNameIsPrintedWithinTheHeader)
{
    TestRing ring(8, 0);
    for (auto& ch : ring.header()->wszName)
        ch = u'Z';
    ring.set(0, 0);
    std::vector<uint8_t> nine(9, 1);
    EXPECT_EQ(0u, FIFO_Append(ring.ctl(), 9, nine.data()));
    EXPECT_EQ(1u, log_count("\"ZZZZZZZZZZZZZZZ\"")) << kernel::debug_log_text();
}

TEST_F(HostileRingName, ZeroCapacityRingIsNeverTouched)
{
    TestRing ring(0, 0);
    std::vector<uint8_t> b(4, 1);
    EXPECT_EQ(0u, FIFO_Append(ring.ctl(), 1, b.data()));
    EXPECT_EQ(0u, FIFO_Read(ring.ctl(), b.data(), 4));
    EXPECT_EQ(nullptr, FIFO_PeekMsg(ring.ctl()));
    EXPECT_EQ(nullptr, FIFO_TryAppendMsg(ring.ctl(), 5));
    EXPECT_TRUE(ring.canary_intact());
}

TEST_F(HostileRingName, RingIsUsableAgainAfterTheDriverResynchronises)
{
    TestRing ring(64);
    ring.set(20, 10);
    PutItem(ring, 10, 0x7FFF);
    EXPECT_EQ(nullptr, FIFO_PeekMsg(ring.ctl()));
    EXPECT_EQ(20u, ring.r());
    const auto it = Item(4, 2, Bytes(3));
    std::memcpy(ring.data() + 20, it.data(), it.size());
    ring.set(28, 20);
    PFIFO_ITEM p = FIFO_PeekMsg(ring.ctl());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4, p->Head.ucCmd);
}

} // namespace
