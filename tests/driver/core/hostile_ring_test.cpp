// Rings whose header user mode has spoiled. Whatever the header says, no
// operation may touch a byte outside the data area (the allocation ends with
// it, so the address sanitizer sees any overrun), every fault is reported once,
// and the driver's own index is brought back to a sound value where it can be.
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ringtest;

namespace
{

enum class Role
{
    PeekMsg, // the driver consuming commands
    RemoveMsg,
    ReadBytes,   // the driver consuming play data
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

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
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
    {"ItemLongerThanFill", 64, 20, 10, [](TestRing& t) { PutItem(t, 10, 6); }, Role::PeekMsg, 20, 20,
     kBadItem},
    {"ItemPastEndOfWrappedRing", 64, 5, 50, [](TestRing& t) { PutItem(t, 50, 20); }, Role::RemoveMsg, 5, 5,
     kBadItem},
    {"HeadDoesNotFitBeforeEnd", 64, 5, 62, [](TestRing& t) { t.data()[62] = 3; }, Role::PeekMsg, 5, 5,
     kBadItem},
    {"MarkerInUnwrappedRing", 64, 40, 10, [](TestRing& t) { t.data()[10] = FIFO_WRAP_MARK; }, Role::PeekMsg,
     40, 40, kBadItem},
    {"MarkerWithNothingAtZero", 64, 3, 60,
     [](TestRing& t)
     {
         t.data()[60] = FIFO_WRAP_MARK;
         PutItem(t, 0, 0);
     },
     Role::PeekMsg, 3, 3, kBadItem},
    {"HeaderSizeZeroIsIgnored", 64, 0, 0, [](TestRing& t) { t.header()->dwSize = 0; }, Role::AppendBytes, 63,
     0, nullptr},
    {"HeaderSizeHugeIsIgnored", 64, 0, 0, [](TestRing& t) { t.header()->dwSize = 0xFFFFFFFFu; },
     Role::AppendBytes, 63, 0, nullptr},
    {"ProducerSeesReadPastSize", 64, 4, 99, nullptr, Role::AppendMsg, 4, 99, kBadIdx},
    {"ProducerOwnIndexSpoiled", 64, 70, 8, nullptr, Role::TryAppend, 8, 8, kBadIdx},
    {"ByteProducerOwnIndexSpoiled", 64, 0x80000000u, 8, nullptr, Role::AppendBytes, 8, 8, kBadIdx},
    {"QueryOnSpoiledRing", 64, 64, 64, nullptr, Role::QueryBytes, 64, 64, kBadIdx},
    // An index equal to the size is as impossible as one beyond it: the
    // driver never stores it, nor writes a byte past the data area for it.
    {"ConsumerSeesWriteAtSize", 64, 64, 3, nullptr, Role::PeekMsg, 64, 3, kBadIdx},
    {"ByteReaderSeesWriteAtSize", 64, 64, 3, nullptr, Role::ReadBytes, 64, 3, kBadIdx},
    {"ConsumerOwnReadAtSize", 64, 10, 64, nullptr, Role::RemoveMsg, 10, 10, kBadIdx},
    {"ByteReaderOwnReadAtSize", 64, 10, 64, nullptr, Role::ReadBytes, 10, 10, kBadIdx},
    // Brought back to 8; the second pass then appends its 9-byte item.
    {"ProducerOwnWriteAtSize", 64, 64, 8, nullptr, Role::AppendMsg, 17, 8, kBadIdx},
    {"ReserverOwnWriteAtSize", 64, 64, 8, nullptr, Role::TryAppend, 8, 8, kBadIdx},
    {"ByteProducerOwnWriteAtSize", 64, 64, 8, nullptr, Role::AppendBytes, 8, 8, kBadIdx},
    {"ProducerSeesReadAtSize", 64, 4, 64, nullptr, Role::AppendMsg, 4, 64, kBadIdx},
    {"ReserverSeesReadAtSize", 64, 4, 64, nullptr, Role::TryAppend, 4, 64, kBadIdx},
    {"ByteProducerSeesReadAtSize", 64, 4, 64, nullptr, Role::AppendBytes, 4, 64, kBadIdx},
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
        {
            // A ring whose own index was brought back takes the second item.
            const bool usable = pass == 1 && c.expectW != int64_t(c.w);
            EXPECT_EQ(usable ? 1u : 0u, FIFO_AppendMsg(ring.ctl(), uint32_t(item.size()),
                                                       reinterpret_cast<const FIFO_ITEM*>(item.data())));
            break;
        }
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
                         [](const ::testing::TestParamInfo<HostileCase>& i)
                         { return std::string(i.param.name); });

// The same boundary on the library's side of the shared routines: an index
// that is not below the size is refused, nothing moves and no byte changes;
// the last index S - 1 is sound.
enum class UserOp
{
    Append,    // KvRing_Append of n bytes
    Read,      // KvRing_Read of at most n bytes
    AppendMsg, // KvRing_AppendMsg of an n-byte item
    Reserve,   // KvRing_Reserve of n bytes, then KvRing_Commit
    Peek,      // KvRing_PeekMsg, then KvRing_RemoveMsg
};

struct UserCase
{
    const char* name;
    uint32_t w, r;
    UserOp op;
    uint32_t n;
    int status;
    uint32_t newW, newR;
    int64_t markerAt; // where the wrap marker must be, -1 none
};

void PrintTo(const UserCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr uint32_t kUserS = 64;

const UserCase kUser[] = {
    {"AppendOwnWriteAtSize", 64, 3, UserOp::Append, 2, KVRING_BAD_INDEX, 64, 3, -1},
    {"AppendSeesReadAtSize", 3, 64, UserOp::Append, 2, KVRING_BAD_INDEX, 3, 64, -1},
    {"ReadSeesWriteAtSize", 64, 3, UserOp::Read, 8, KVRING_BAD_INDEX, 64, 3, -1},
    {"ReadOwnReadAtSize", 3, 64, UserOp::Read, 8, KVRING_BAD_INDEX, 3, 64, -1},
    {"AppendMsgOwnWriteAtSize", 64, 8, UserOp::AppendMsg, 5, KVRING_BAD_INDEX, 64, 8, -1},
    {"AppendMsgSeesReadAtSize", 4, 64, UserOp::AppendMsg, 5, KVRING_BAD_INDEX, 4, 64, -1},
    {"ReserveOwnWriteAtSize", 64, 8, UserOp::Reserve, 5, KVRING_BAD_INDEX, 64, 8, -1},
    {"ReserveSeesReadAtSize", 4, 64, UserOp::Reserve, 5, KVRING_BAD_INDEX, 4, 64, -1},
    {"PeekSeesWriteAtSize", 64, 3, UserOp::Peek, 0, KVRING_BAD_INDEX, 64, 3, -1},
    {"PeekOwnReadAtSize", 3, 64, UserOp::Peek, 0, KVRING_BAD_INDEX, 3, 64, -1},
    // At the last index a byte append goes on at offset 0, and a message goes
    // to offset 0 behind a marker in the last byte.
    {"AppendAtLastIndex", 63, 3, UserOp::Append, 2, KVRING_OK, 1, 3, -1},
    {"AppendMsgAtLastIndex", 63, 8, UserOp::AppendMsg, 5, KVRING_OK, 5, 8, 63},
    {"ReserveAtLastIndex", 63, 8, UserOp::Reserve, 5, KVRING_OK, 5, 8, 63},
    {"ReadFromLastIndex", 1, 63, UserOp::Read, 8, KVRING_OK, 1, 1, -1},
};

class UserSideBoundary : public KernelTest, public ::testing::WithParamInterface<UserCase>
{
};

TEST_P(UserSideBoundary, IndexAtTheSizeIsRefused)
{
    const UserCase& c = GetParam();
    TestRing ring(kUserS);
    ring.set(c.w, c.r);
    const std::vector<uint8_t> pattern = Bytes(kUserS, 0x40);
    std::memcpy(ring.data(), pattern.data(), kUserS);
    std::vector<uint8_t> buf(kUserS, 0);
    const auto item = Item(7, 3, Bytes(c.n >= FIFO_ITEM_HEAD_SIZE ? c.n - FIFO_ITEM_HEAD_SIZE : 0));
    int st = -1;
    uint32_t moved = 0;
    switch (c.op)
    {
    case UserOp::Append:
        st = KvRing_Append(ring.header(), kUserS, c.n, buf.data());
        break;
    case UserOp::Read:
        st = KvRing_Read(ring.header(), kUserS, buf.data(), c.n, &moved);
        break;
    case UserOp::AppendMsg:
        st = KvRing_AppendMsg(ring.header(), kUserS, c.n, item.data());
        break;
    case UserOp::Reserve:
    {
        KVRING_RESERVATION res;
        uint8_t* p = nullptr;
        st = KvRing_Reserve(ring.header(), kUserS, c.n, &res, &p);
        if (st == KVRING_OK)
        {
            std::memcpy(p, item.data(), c.n);
            KvRing_Commit(ring.header(), &res);
        }
        else
            EXPECT_EQ(nullptr, p);
        break;
    }
    case UserOp::Peek:
    {
        uint32_t len = 0;
        FIFO_ITEM* m = KvRing_PeekMsg(ring.header(), kUserS, &len, &st);
        if (m)
            KvRing_RemoveMsg(ring.header(), kUserS, m, len);
        break;
    }
    }
    EXPECT_EQ(c.status, st);
    EXPECT_EQ(c.newW, ring.w());
    EXPECT_EQ(c.newR, ring.r());
    if (st != KVRING_OK)
    {
        EXPECT_EQ(0u, moved);
        EXPECT_EQ(pattern, std::vector<uint8_t>(ring.data(), ring.data() + kUserS)) << "no data byte changes";
    }
    for (uint32_t i = 0; st == KVRING_OK && c.op == UserOp::Read && i < moved; ++i)
    {
        EXPECT_EQ(pattern[(c.r + i) % kUserS], buf[i]) << "byte " << i;
    }
    for (uint32_t i = 0; st == KVRING_OK && c.op == UserOp::Append && i < c.n; ++i)
    {
        EXPECT_EQ(0, ring.data()[(c.w + i) % kUserS]) << "byte " << i;
    }
    if (c.markerAt >= 0)
    {
        EXPECT_EQ(FIFO_WRAP_MARK, ring.data()[c.markerAt]);
        EXPECT_EQ(0, std::memcmp(ring.data(), item.data(), c.n)) << "the item is at offset 0";
    }
    EXPECT_TRUE(ring.canary_intact());
}

INSTANTIATE_TEST_SUITE_P(Table, UserSideBoundary, ::testing::ValuesIn(kUser),
                         [](const ::testing::TestParamInfo<UserCase>& i)
                         { return std::string(i.param.name); });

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
