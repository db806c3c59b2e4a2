// The byte producer that keeps a private copy of the read index: every append
// is judged by the free-space table as if both indexes had been read, whatever
// the consumer did since the copy was taken; a read index that is not below
// the size is refused whenever it is read.
#include "ring_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace ringtest;

namespace
{

// The free-space table: what a byte append can take (F - 1).
uint32_t TableFree(uint32_t w, uint32_t r, uint32_t S)
{
    return (r > w ? r - w : S - w + r) - 1;
}

class ProducerCopy : public KernelTest, public ::testing::WithParamInterface<uint32_t>
{
};

// Appends of every size around the room left, while the consumer takes a
// part of the fill or all of it and the driver now and then resets the ring:
// each append is accepted exactly when the table allows it, lands at the write
// index, and the consumer reads back every byte in order.
TEST_P(ProducerCopy, AcceptsExactlyWhatTheTableAllows)
{
    const uint32_t S = GetParam();
    TestRing ring(S);
    ring.set(0, 0);
    KVRING_PRODUCER copy;
    KvRing_InitProducer(&copy);
    std::mt19937 rnd(S);
    std::vector<uint8_t> pending; // appended, not yet read
    std::vector<uint8_t> chunk(S + 2), out(S);
    uint8_t next = 1;

    for (int step = 0; step < 4000; ++step)
    {
        const uint32_t w = ring.w(), r = ring.r();
        const uint32_t free = TableFree(w, r, S);
        const unsigned what = rnd() % 16;
        if (what < 9)
        {
            // Mostly sizes at the edge of the room.
            const uint32_t pick[] = {free, free + 1, free ? free - 1 : 0, uint32_t(rnd() % (S + 2))};
            const uint32_t n = std::min<uint32_t>(pick[rnd() % 4], S + 1);
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = next++;
            const int st = KvRing_ProducerAppend(ring.header(), S, &copy, n, chunk.data());
            ASSERT_EQ(n <= free ? KVRING_OK : KVRING_FULL, st)
                << "step " << step << " w " << w << " r " << r << " n " << n;
            if (st == KVRING_OK)
            {
                ASSERT_EQ((w + n) % S, ring.w()) << "step " << step;
                pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
            }
            else
            {
                next = uint8_t(next - n);
                ASSERT_EQ(w, ring.w());
            }
            ASSERT_EQ(r, ring.r()) << "the producer never moves the read index";
        }
        else if (what < 15)
        {
            // The consumer takes some or all of the fill.
            const uint32_t fill = uint32_t(pending.size());
            const uint32_t m = what < 12 ? fill : uint32_t(rnd() % (fill + 1));
            uint32_t moved = 0;
            const int st = KvRing_Read(ring.header(), S, out.data(), m, &moved);
            ASSERT_EQ(fill == 0 ? KVRING_EMPTY : KVRING_OK, st);
            ASSERT_EQ(m, moved);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + moved, pending.begin())) << "step " << step;
            pending.erase(pending.begin(), pending.begin() + moved);
        }
        else
        {
            FIFO_Reset(ring.ctl());
            pending.clear();
        }
    }
    EXPECT_TRUE(ring.canary_intact());
    EXPECT_TRUE(log().empty()) << kernel::debug_log_text();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProducerCopy, ::testing::Values(16u, 64u, 4001u));

// Spoiled indexes between appends. Each step is an append of n bytes with the
// status and write index it must give, or damage done to the header first.
struct Step
{
    enum Kind
    {
        Append,  // KvRing_ProducerAppend of n bytes
        SetRead, // the read index becomes n
        SetWrite // the write index becomes n
    } kind;
    uint32_t n;
    int status;
    uint32_t newW;
};

struct SpoilCase
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const SpoilCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr uint32_t kS = 64;

const SpoilCase kSpoiled[] = {
    {"ReadIndexAtSizeRefusedWhenTheCopyRunsShort",
     {{Step::Append, 40, KVRING_OK, 40}, {Step::SetRead, 64}, {Step::Append, 30, KVRING_BAD_INDEX, 40}}},
    {"HugeReadIndexRefusedOnTheFirstAppend",
     {{Step::SetRead, 0xFFFFFFF0u}, {Step::Append, 1, KVRING_BAD_INDEX, 0}}},
    // Once the read index was refused, no earlier copy of it is trusted.
    {"NoCopyIsUsedAfterARefusedReadIndex",
     {{Step::Append, 10, KVRING_OK, 10},
      {Step::SetRead, 64},
      {Step::Append, 60, KVRING_BAD_INDEX, 10},
      {Step::Append, 1, KVRING_BAD_INDEX, 10}}},
    {"OwnIndexAtSizeRefused",
     {{Step::Append, 10, KVRING_OK, 10}, {Step::SetWrite, 64}, {Step::Append, 1, KVRING_BAD_INDEX, 64}}},
    // A write index moved under the producer is taken as it stands, with the
    // read index read again: the copy belongs to the index the producer left.
    {"MovedOwnIndexReadsTheReadIndexAgain",
     {{Step::Append, 10, KVRING_OK, 10},
      {Step::SetRead, 8},
      {Step::SetWrite, 4},
      {Step::Append, 4, KVRING_FULL, 4},
      {Step::Append, 3, KVRING_OK, 7},
      {Step::Append, 1, KVRING_FULL, 7}}},
    {"LastIndexIsSound",
     {{Step::SetRead, 63},
      {Step::SetWrite, 63},
      {Step::Append, 2, KVRING_OK, 1},
      {Step::Append, 61, KVRING_OK, 62},
      {Step::Append, 1, KVRING_FULL, 62}}},
};

class ProducerCopySpoiled : public KernelTest, public ::testing::WithParamInterface<SpoilCase>
{
};

TEST_P(ProducerCopySpoiled, StaysInsideTheDataArea)
{
    TestRing ring(kS);
    ring.set(0, 0);
    const std::vector<uint8_t> src = Bytes(kS, 0x80);
    KVRING_PRODUCER copy;
    KvRing_InitProducer(&copy);
    for (size_t i = 0; i < GetParam().steps.size(); ++i)
    {
        const Step& s = GetParam().steps[i];
        switch (s.kind)
        {
        case Step::Append:
        {
            const std::vector<uint8_t> before(ring.data(), ring.data() + kS);
            EXPECT_EQ(s.status, KvRing_ProducerAppend(ring.header(), kS, &copy, s.n, src.data()))
                << "step " << i;
            EXPECT_EQ(s.newW, ring.w()) << "step " << i;
            if (s.status != KVRING_OK)
            {
                EXPECT_EQ(before, std::vector<uint8_t>(ring.data(), ring.data() + kS))
                    << "no data byte changes";
            }
            break;
        }
        case Step::SetRead:
            KvRing_StoreRead(ring.header(), s.n);
            break;
        case Step::SetWrite:
            KvRing_StoreWrite(ring.header(), s.n);
            break;
        }
    }
    EXPECT_TRUE(ring.canary_intact());
}

INSTANTIATE_TEST_SUITE_P(Table, ProducerCopySpoiled, ::testing::ValuesIn(kSpoiled),
                         [](const ::testing::TestParamInfo<SpoilCase>& i)
                         { return std::string(i.param.name); });

} // namespace
