// DSP5502 memory of the 9054 boards through the bridge's remap register
// (BAR 0 +4) and the first 256 bytes of BAR 2, by the board's operation
// table: the page routing, the word before each written word, the page
// changes inside a block, the wrap within a DSP and the refusals.
#include "dsp_fixture.h"

namespace
{

using dsp_test::Access;
using dsp_test::DspFixture;
using dsp_test::R;
using dsp_test::W;

Access Remap(uint32_t value)
{
    return W(0, 4, 4, value);
}

struct RemapCase
{
    const char* what;
    bool write;
    UCHAR dsp;
    USHORT addr;
    std::vector<uint16_t> words;
    ULONG result;
    std::vector<Access> trace;
};

void PrintTo(const RemapCase& c, std::ostream* os)
{
    *os << c.what;
}

class RemapWindowTest : public DspFixture, public ::testing::WithParamInterface<RemapCase>
{
};

TEST_P(RemapWindowTest, MovesTheWordsThroughThePagesOfTheDsp)
{
    const RemapCase& c = GetParam();
    Boot(321);
    sim::dsp::Dsp& d = *board->dsp5502s.at(c.dsp);
    std::vector<uint16_t> buf = c.words;
    if (c.write)
    {
        EXPECT_EQ(pB->ops.WriteDsp16(pdx, &pB->DspWin, c.dsp, c.addr, buf.data(), ULONG(buf.size())),
                  c.result);
    }
    else
    {
        for (size_t i = 0; c.result != 0 && i < c.words.size(); ++i)
            d.set_word(USHORT(c.addr + 2 * i), c.words[i]);
        buf.assign(c.words.size(), 0);
        EXPECT_EQ(pB->ops.ReadDsp16(pdx, &pB->DspWin, c.dsp, c.addr, buf.data(), ULONG(buf.size())),
                  c.result);
    }
    EXPECT_EQ(Trace(), c.trace);
    if (c.result == 0)
        return;
    for (size_t i = 0; i < c.words.size(); ++i)
    {
        if (c.write)
            EXPECT_EQ(d.word(USHORT(c.addr + 2 * i)), c.words[i]) << i;
        else
            EXPECT_EQ(buf[i], c.words[i]) << i;
    }
    // The words reached that DSP only.
    uint64_t elsewhere = 0;
    for (unsigned n = 0; n < 20; ++n)
        if (n != c.dsp)
            elsewhere += board->dsp5502s.at(n)->write_count();
    EXPECT_EQ(elsewhere, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RemapWindowTest,
    ::testing::Values(RemapCase{"write DSP 12 from 0x96C8",
                                true,
                                12,
                                0x96C8,
                                {0x1111, 0x2222},
                                1,
                                {Remap(0xD9601), W(2, 0xC8, 2, 0x1111), R(2, 0xC6, 2, 0),
                                 W(2, 0xCA, 2, 0x2222), R(2, 0xC8, 2, 0x1111), Remap(1)}},
                      RemapCase{"write across a page",
                                true,
                                0,
                                0x00FC,
                                {0xA, 0xB, 0xC},
                                1,
                                {Remap(0x10001), W(2, 0xFC, 2, 0xA), R(2, 0xFA, 2, 0), W(2, 0xFE, 2, 0xB),
                                 R(2, 0xFC, 2, 0xA), Remap(0x10101), W(2, 0x00, 2, 0xC), Remap(1)}},
                      RemapCase{"write wraps within the DSP",
                                true,
                                19,
                                0xFFFE,
                                {0x5, 0x6},
                                1,
                                {Remap(0x14FF01), W(2, 0xFE, 2, 0x5), R(2, 0xFC, 2, 0), Remap(0x140001),
                                 W(2, 0x00, 2, 0x6), Remap(1)}},
                      RemapCase{"write of no word", true, 3, 0x0100, {}, 1, {Remap(1)}},
                      RemapCase{"write to an odd address", true, 3, 0x0101, {0x7}, 0, {}},
                      RemapCase{
                          "read DSP 3 from 0x1000",
                          false,
                          3,
                          0x1000,
                          {0x31, 0x32, 0x33},
                          1,
                          {Remap(0x41001), R(2, 0x00, 2, 0x31), R(2, 0x02, 2, 0x32), R(2, 0x04, 2, 0x33)}},
                      RemapCase{"read across a page",
                                false,
                                1,
                                0x20FE,
                                {0x41, 0x42},
                                1,
                                {Remap(0x22001), R(2, 0xFE, 2, 0x41), Remap(0x22101), R(2, 0x00, 2, 0x42)}},
                      RemapCase{"read of no word", false, 3, 0x0100, {}, 1, {}},
                      RemapCase{"read from an odd address", false, 3, 0x0011, {0x7}, 0, {}}));

class RemapOpsTest : public DspFixture, public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(RemapOpsTest, FillEveryMemorySlotWithTheRemapWindow)
{
    Boot(GetParam());
    dsp_test::ExpectMemorySlots(pB->ops, {io_RemapWriteDsp, io_RemapWriteDsp, io_RemapWriteDsp,
                                          io_RemapReadDsp, io_RemapReadDsp, io_RemapReadDsp});
}

INSTANTIATE_TEST_SUITE_P(Dsp5502Boards, RemapOpsTest, ::testing::Values(32, 289, 321, 325, 384));

// Two calls on one page each show it once: the page is remembered for one
// call only.
TEST_F(DspFixture, EveryRemapCallShowsItsFirstPage)
{
    Boot(321);
    USHORT w = 0x99;
    pB->ops.WriteDsp32(pdx, nullptr, 2, 0x0400, &w, 1);
    pB->ops.ReadDsp16(pdx, nullptr, 2, 0x0402, &w, 1);
    pB->ops.ReadDspBurst(pdx, nullptr, 2, 0x0404, &w, 1);
    EXPECT_EQ(Trace(), (std::vector<Access>{Remap(0x30401), W(2, 0x00, 2, 0x99), Remap(1), Remap(0x30401),
                                            R(2, 0x02, 2, 0), Remap(0x30401), R(2, 0x04, 2, 0)}));
}

} // namespace
