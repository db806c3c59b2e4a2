// DSP5502 memory of the 16E1 boards through the paged window (select +10,
// page +64, window +256 of BAR 2) by the board's operation table, with the
// bridge's bus region descriptor (BAR 0 +0x28): the access widths of each
// operation, page changes and the wrap after page 0xFF, the select and page
// caches, the burst sizes, and the refusal of an odd address.
#include "dsp_fixture.h"

#include "core/PlxChip.h"

namespace
{

using dsp_test::Access;
using dsp_test::DspFixture;
using dsp_test::R;
using dsp_test::W;

constexpr uint32_t kRegs = 0x800000A2, kData = 0x40406162;

Access Desc(uint32_t v)
{
    return W(0, 0x28, 4, v);
}
Access DescRead(uint32_t v)
{
    return R(0, 0x28, 4, v);
}
Access Sel(uint32_t v)
{
    return W(2, 10, 1, v);
}
Access Page(uint32_t v)
{
    return W(2, 64, 1, v);
}

// DSP words in the tests: word at byte address a holds a / 2 + 1.
uint16_t Pattern(uint32_t a)
{
    return uint16_t(a / 2 + 1);
}

class DspWindowTest : public DspFixture
{
  protected:
    void Boot(uint16_t code, UCHAR mode = 0)
    {
        DspFixture::Boot(code);
        pB->DspWin.ucMode = mode;
        PlxRegisterWrite(pdx, 0x28, kData);
        Trace();
    }
    sim::dsp::Dsp& Dsp(unsigned n) { return *board->dsp5502s.at(n); }
    void Fill(unsigned n, uint32_t from, unsigned words)
    {
        for (unsigned i = 0; i < words; ++i)
            Dsp(n).set_word(uint16_t(from + 2 * i), Pattern(uint16_t(from + 2 * i)));
    }
    // Reads of 32-bit pairs at window offsets from off, of the pattern from
    // byte address a.
    static void Pairs(std::vector<Access>& v, uint32_t off, uint32_t a, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i, off += 4, a += 4)
            v.push_back(R(2, 256 + off, 4, uint32_t(Pattern(a + 2)) << 16 | Pattern(a)));
    }
};

TEST_F(DspWindowTest, Write32MovesPairsAfterTheDataDescriptor)
{
    Boot(279);
    USHORT w[3] = {0x1111, 0x2222, 0x3333};
    const uint64_t t0 = machine.clock().now_us();
    EXPECT_EQ(pB->ops.WriteDsp32(pdx, &pB->DspWin, 5, 0x1234, w, 3), 1u);
    EXPECT_GE(machine.clock().now_us() - t0, 2u);
    EXPECT_EQ(Trace(), (std::vector<Access>{Desc(kData), Sel(5), Page(0x12), W(2, 0x134, 4, 0x22221111),
                                            W(2, 0x138, 2, 0x3333)}));
    EXPECT_EQ(Dsp(5).words(0x1234, 3), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333}));
}

TEST_F(DspWindowTest, Write16SetsTheDescriptorForRegistersAndForData)
{
    Boot(278);
    USHORT w[2] = {0xAAAA, 0xBBBB};
    EXPECT_EQ(pB->ops.WriteDsp16(pdx, &pB->DspWin, 0, 0x00FE, w, 2), 1u);
    EXPECT_EQ(Trace(), (std::vector<Access>{Desc(kRegs), Sel(0), Desc(kRegs), Page(0x00), Desc(kData),
                                            W(2, 0x1FE, 2, 0xAAAA), Desc(kRegs), Page(0x01), Desc(kData),
                                            W(2, 0x100, 2, 0xBBBB)}));
    EXPECT_EQ(Dsp(0).word(0x00FE), 0xAAAA);
    EXPECT_EQ(Dsp(0).word(0x0100), 0xBBBB);
}

// Page 0xFF is a page: the first access to it after set-up writes it, and
// the page after it is 0x00.
TEST_F(DspWindowTest, Read16FromPageFFWritesThatPageAndWrapsToPageZero)
{
    Boot(279);
    Dsp(19).set_word(0xFFFE, 0x1234);
    Dsp(19).set_word(0x0000, 0x5678);
    USHORT got[2] = {};
    EXPECT_EQ(pB->ops.ReadDsp16(pdx, &pB->DspWin, 19, 0xFFFE, got, 2), 1u);
    EXPECT_EQ(Trace(), (std::vector<Access>{Desc(kRegs), Sel(19), Desc(kRegs), Page(0xFF), Desc(kData),
                                            R(2, 0x1FE, 2, 0x1234), Desc(kRegs), Page(0x00), Desc(kData),
                                            R(2, 0x100, 2, 0x5678)}));
    EXPECT_EQ(got[0], 0x1234);
    EXPECT_EQ(got[1], 0x5678);
}

struct BlockCase
{
    UCHAR mode;
    unsigned words;
    std::vector<unsigned> widths; // of the window writes in order
};

TEST_F(DspWindowTest, WriteBlockLandsEveryWordInEitherMode)
{
    const BlockCase cases[] = {
        {0, 5, {4, 4, 2}},
        {0, 1, {2}},
        {1, 7, {4, 4, 4, 2}},
        {1, 8, {4, 4, 4, 4}},
    };
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", " << c.words << " words");
        if (pB == nullptr)
            Boot(279, c.mode);
        pB->DspWin.ucMode = c.mode;
        std::vector<USHORT> w(c.words);
        for (unsigned i = 0; i < c.words; ++i)
            w[i] = USHORT(0x100 * c.mode + i + 1);
        EXPECT_EQ(pB->ops.WriteDspBlock(pdx, &pB->DspWin, 1, 0x0200, w.data(), c.words), 1u);
        std::vector<unsigned> widths;
        for (const Access& a : Trace())
        {
            EXPECT_EQ(a.bar, 2u);
            if (a.offset >= 256)
                widths.push_back(a.width);
        }
        EXPECT_EQ(widths, c.widths);
        EXPECT_EQ(Dsp(1).words(0x0200, c.words), std::vector<uint16_t>(w.begin(), w.end()));
    }
}

// 61 words from offset 0: bursts of 32, 16 and 8 words, two pairs and one
// word (59 words would leave three, not five).
TEST_F(DspWindowTest, BurstReadMovesThirtyTwoSixteenEightThenPairsAndAWord)
{
    Boot(279);
    Fill(2, 0x0400, 61);
    std::vector<USHORT> got(61);
    EXPECT_EQ(pB->ops.ReadDspBurst(pdx, &pB->DspWin, 2, 0x0400, got.data(), 61), 1u);
    std::vector<Access> want = {Sel(2), Page(4), DescRead(kData), Desc(0x4040617A)};
    Pairs(want, 0, 0x400, 16);
    want.push_back(DescRead(0x4040617A));
    want.push_back(Desc(0x40406172));
    Pairs(want, 64, 0x440, 8);
    want.push_back(DescRead(0x40406172));
    want.push_back(Desc(0x4040616A));
    Pairs(want, 96, 0x460, 4);
    Pairs(want, 112, 0x470, 2);
    want.push_back(R(2, 256 + 120, 2, Pattern(0x478)));
    EXPECT_EQ(Trace(), want);
    for (unsigned i = 0; i < 61; ++i)
        EXPECT_EQ(got[i], Pattern(0x400 + 2 * i)) << i;
}

TEST_F(DspWindowTest, BurstExSetsTheDataDescriptorFirst)
{
    Boot(278);
    Fill(3, 0x30F8, 6);
    std::vector<USHORT> got(6);
    EXPECT_EQ(pB->ops.ReadDspBurstEx(pdx, &pB->DspWin, 3, 0x30F8, got.data(), 6), 1u);
    std::vector<Access> want = {Desc(kData), Sel(3), Page(0x30)};
    Pairs(want, 0xF8, 0x30F8, 2);
    want.push_back(Page(0x31));
    Pairs(want, 0, 0x3100, 1);
    EXPECT_EQ(Trace(), want);
}

// Two transfers to the same DSP and page write neither register; another
// DSP on that page writes the select only.
TEST_F(DspWindowTest, CachesSkipTheSelectAndPageRegisters)
{
    Boot(279);
    USHORT w[2] = {1, 2};
    const struct
    {
        UCHAR dsp;
        USHORT addr;
        uint64_t selects, pages;
    } steps[] = {
        {4, 0x0810, 1, 1}, {4, 0x0820, 1, 1}, {4, 0x08FC, 1, 1}, {6, 0x0800, 2, 1}, {6, 0x0900, 2, 2},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "DSP " << int(s.dsp) << " at " << s.addr);
        EXPECT_EQ(pB->ops.WriteDspBlock(pdx, &pB->DspWin, s.dsp, s.addr, w, 2), 1u);
        EXPECT_EQ(board->dsp_window->select_writes(), s.selects);
        EXPECT_EQ(board->dsp_window->page_writes(), s.pages);
    }
}

TEST_F(DspWindowTest, OddAddressTouchesNoWindowRegister)
{
    Boot(279);
    USHORT w[2] = {1, 2};
    const struct
    {
        const char* name;
        PFN_DSP_MEM PFN;
        std::vector<Access> trace;
    } ops[] = {
        {"WriteDsp32", pB->ops.WriteDsp32, {Desc(kData)}},
        {"WriteDsp16", pB->ops.WriteDsp16, {}},
        {"WriteDspBlock", pB->ops.WriteDspBlock, {}},
        {"ReadDsp16", pB->ops.ReadDsp16, {}},
        {"ReadDspBurstEx", pB->ops.ReadDspBurstEx, {Desc(kData)}},
        {"ReadDspBurst", pB->ops.ReadDspBurst, {}},
    };
    for (const auto& o : ops)
    {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.PFN(pdx, &pB->DspWin, 1, 0x0201, w, 2), 0u);
        EXPECT_EQ(Trace(), o.trace);
    }
    EXPECT_EQ(Dsp(1).write_count(), 0u);
}

class DspWindowOpsTest : public DspFixture, public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(DspWindowOpsTest, FillTheMemorySlotsAndSetTheWindow)
{
    Boot(GetParam());
    dsp_test::ExpectMemorySlots(pB->ops, {io_WinWriteDsp32, io_WinWriteDsp16, io_WinWriteDspBlock,
                                          io_WinReadDsp16, io_WinReadDspBurstEx, io_WinReadDspBurst});
    const PUCHAR bar2 = reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase));
    EXPECT_EQ(pB->DspWin.pSelReg, bar2 + 10);
    EXPECT_EQ(pB->DspWin.pPageReg, bar2 + 64);
    EXPECT_EQ(pB->DspWin.pWinBase, bar2 + 256);
    EXPECT_EQ(pB->DspWin.ucCurSel, 0xFF);
    EXPECT_EQ(pB->DspWin.bCurPageValid, 0);
}

INSTANTIATE_TEST_SUITE_P(SixteenE1, DspWindowOpsTest, ::testing::Values(278, 279));

TEST_F(DspFixture, NoDspWindowOnOtherBoards)
{
    Boot(321);
    EXPECT_EQ(pB->DspWin.pSelReg, nullptr);
    EXPECT_EQ(pB->DspWin.pWinBase, nullptr);
}

} // namespace
