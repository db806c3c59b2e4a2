// The line and CAS start-up of the host-port digital boards in usage mode 1:
// the spans' alignment waits and the line kinds of the modules' channels.
#include "framer_fixture.h"

#include "hw/LineCas.h"

#include "kvboardcfg.h"

namespace framer_test
{
namespace
{

class LineCas : public FramerFixture
{
  protected:
    void SetUp() override
    {
        Mt9075Board();
        for (unsigned j = 0; j < 4; ++j)
            for (UCHAR& b : Span(j)->ucLineStartState)
                b = 0x77;
        record_.assign(KV_UM1_ENTRY_BASE + 2 * KV_CH_CFG_TB_BYTES, 0);
    }
    void TearDown() override
    {
        if (pB != nullptr)
        {
            pB->pBCh = nullptr;
            pB->wMaxBCh = 0;
        }
        FramerFixture::TearDown();
    }
    sim::framer::Mt9075& Chip(unsigned j) { return *board->mt9075.at(j); }
    ULONG Run() { return InitLineAndCas(pB, record_.data(), ULONG(record_.size())); }

    std::vector<UCHAR> record_;
    std::vector<CHANNEL> channels_;
};

TEST_F(LineCas, AlignedSpansAreReportedAfterTheSettlingTime)
{
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(Run(), 1u);
    for (unsigned j = 0; j < 4; ++j)
    {
        EXPECT_EQ(Logged("pcm" + std::to_string(j) + " Basic and Multi Frame are alignment"), 1u) << j;
        for (UCHAR b : Span(j)->ucLineStartState)
            EXPECT_EQ(b, 0) << "the ring-group bytes are cleared";
    }
    EXPECT_EQ(LoggedWith("not alignment"), 0u);
    EXPECT_GE(machine.clock().now_us() - before, 500000u + 4 * 2 * 8000u);
    for (UCHAR b : pB->ucScanList)
        EXPECT_EQ(b, 0xFF) << "no module: an empty scan list";
}

TEST_F(LineCas, AReadingThatAlternatesNeverAligns)
{
    bool flip = false;
    Chip(1).set_reader(3, 0, [&] { return uint8_t((flip = !flip) ? 0x02 : 0x03); });
    unsigned multiReads = 0;
    Chip(1).set_reader(4, 11, [&] { return ++multiReads, uint8_t(0); });
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Logged("pcm1 Basic Frame or Mutli Frame not alignment"), 1u);
    EXPECT_EQ(LoggedWith("pcm1 Basic and Multi"), 0u);
    EXPECT_EQ(multiReads, 2u) << "the multiframe wait runs all the same";
    EXPECT_GE(machine.clock().now_us() - before, 500000u + 100 * 8000u);
    EXPECT_EQ(Logged("pcm0 Basic and Multi Frame are alignment"), 1u);
}

TEST_F(LineCas, ASpanThatAlignsLateIsAligned)
{
    unsigned reads = 0;
    Chip(2).set_reader(3, 0, [&] { return uint8_t(++reads <= 20 ? 0x80 : 0x02); });
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Logged("pcm2 Basic and Multi Frame are alignment"), 1u);
    EXPECT_EQ(reads, 22u) << "ten unaligned attempts, then the first aligned one";
}

TEST_F(LineCas, AMissingMultiframeIsAWarning)
{
    Chip(3).span().set_line({.crc4_multiframe_aligned = false});
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Logged("Received the warning: Mutli Frame not alignment"), 1u);
    EXPECT_EQ(LoggedWith("pcm3"), 0u);
}

class LineCasModules : public LineCas
{
  protected:
    // Two modules of 60 channels on DSP slots 2 and 3; channel n on span
    // n / 30 with its line control word at 0x200 + n and its hook word at
    // 0x300 + n, which holds n % 4; every channel starts as line kind n % 4.
    void Modules(USHORT status0, USHORT status1)
    {
        channels_.assign(120, CHANNEL{});
        pB->pBCh = channels_.data();
        pB->wMaxBCh = 120;
        for (ULONG i = 0; i < 15; ++i)
            pB->dwChModule[i] = 0x32103210;
        pB->ModuleHpi[0] = MODULE_HPI{&pB->pHpiReg, 2, 0x100, 0x102};
        pB->ModuleHpi[1] = MODULE_HPI{&pB->pHpiReg, 3, 0x100, 0x102};
        pB->ucModuleCount = 2;
        Dsp(0).set_word(0x102, status0);
        Dsp(1).set_word(0x102, status1);
        for (unsigned n = 0; n < 120; ++n)
        {
            CHANNEL& ch = channels_[n];
            ch.ucPcmIdx = UCHAR(n / 30);
            ch.wLineStart = USHORT(0x200 + n);
            ch.wHookWordAddr = USHORT(0x300 + n);
            ch.ucLastHook = 9;
            Dsp(n / 60).set_word(0x200 + n, 0xBEEF);
            Dsp(n / 60).set_word(0x300 + n, USHORT(n % 4));
        }
    }
    sim::dsp::Dsp& Dsp(unsigned m) { return *board->host_port_dsps.at(2 + m); }
    ULONG Kind(unsigned n) const { return (pB->dwChModule[n / 8] >> (4 * (n % 8))) & 0x0F; }
    std::vector<UCHAR> Listed() const
    {
        std::vector<UCHAR> out;
        for (UCHAR b : pB->ucScanList)
            if (b != 0xFF)
                out.push_back(b);
        return out;
    }
};

TEST_F(LineCasModules, TheModuleStatusSortsTheChannelsOfAlignedSpans)
{
    // Module 0: field 1 for odd spans; module 1: field 1 for even spans.
    // Span 1 does not align.
    Modules(0x0004, 0x0001);
    Chip(1).span().set_line({.frame_aligned = false});
    EXPECT_EQ(Run(), 1u);
    for (unsigned m = 0; m < 2; ++m)
    {
        EXPECT_EQ(Dsp(m).word(0x100), 0x33) << "module " << m << " control word";
        EXPECT_EQ(Dsp(m).word(0x102), 0) << "module " << m << " status word";
    }
    struct Want
    {
        unsigned n;
        ULONG kind;
        UCHAR type;
    };
    for (const Want& w : {Want{0, 3, 17}, Want{1, 3, 17}, Want{2, 2, 7}, Want{3, 3, 17}, Want{32, 0, 19},
                          Want{33, 1, 8}, Want{34, 2, 7}, Want{61, 1, 8}, Want{62, 2, 7}, Want{64, 0, 19},
                          Want{92, 3, 17}, Want{93, 3, 17}, Want{94, 2, 7}, Want{119, 3, 17}})
    {
        EXPECT_EQ(Kind(w.n), w.kind) << "channel " << w.n;
        EXPECT_EQ(channels_[w.n].ucChType, w.type) << "channel " << w.n;
    }
    const std::vector<UCHAR> listed = Listed();
    ASSERT_EQ(listed.size(), 30u) << "kinds 0 and 1 on spans 1 and 2";
    EXPECT_EQ(std::vector<UCHAR>(listed.begin(), listed.begin() + 5),
              (std::vector<UCHAR>{32, 33, 36, 37, 40}));
    EXPECT_EQ(listed.back(), 89);
    EXPECT_EQ(Dsp(0).word(0x200 + 5), 0) << "the line control word is cleared";
    EXPECT_EQ(Dsp(1).word(0x200 + 100), 0);
    EXPECT_EQ(channels_[7].ucLastHook, 0);
    EXPECT_EQ(channels_[32].ucLineStartBytes[0], 0) << "byte 62 of the first entry is 0";
}

TEST_F(LineCasModules, TheFirstChannelEntryDecidesTheRecordersScanAndTheTrunksLineBytes)
{
    Modules(0x000F, 0x000F); // no channel changes its kind
    record_[KV_UM1_ENTRY_BASE + 23] = 1;
    record_[KV_UM1_ENTRY_BASE + 62] = 1;
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Listed().size(), 30u) << "only kind 0";
    EXPECT_EQ(Listed().front(), 0);
    EXPECT_EQ(channels_[4].ucLineStartBytes[0], 1);
    EXPECT_EQ(channels_[4].ucLineStartBytes[1], 0);
    EXPECT_EQ(channels_[4].ucLineStartBytes[2], 1);
    EXPECT_EQ(channels_[5].ucLineStartBytes[0], 0);
}

TEST_F(LineCasModules, BytesBeyondAShortRecordCountAsZero)
{
    Modules(0x000F, 0x000F);
    record_[KV_UM1_ENTRY_BASE + 23] = 1;
    record_[KV_UM1_ENTRY_BASE + 62] = 1;
    EXPECT_EQ(InitLineAndCas(pB, record_.data(), KV_UM1_ENTRY_BASE + 23), 1u);
    EXPECT_EQ(Listed().size(), 60u) << "kinds 0 and 1";
    EXPECT_EQ(channels_[4].ucLineStartBytes[0], 0);
}

TEST_F(LineCasModules, NoChannelPastTheBoardsIsVisited)
{
    Modules(0, 0);
    pB->wMaxBCh = 70;
    pB->ucModuleCount = 5;
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Dsp(1).word(0x200 + 69), 0);
    EXPECT_EQ(Dsp(1).word(0x200 + 70), 0xBEEF);
    EXPECT_EQ(channels_[70].ucLastHook, 9);
}

} // namespace
} // namespace framer_test
