// The DSP5502 channel command words: command word 0 kept as a copy in the
// channel record and written whole, through the board's write method, to the
// channel's voice DSP; the tone and tone-analysis blocks; the link
// parameters; the two messages from the cached results.
#include "ch_fixture.h"
#include "hw/HdcCtrlWords.h"

#include <functional>

namespace
{

using ch_test::ChFixture;
using ch_test::Writes;

// Channel 0 of a DSP5502 board on voice DSP 3, its command block for
// timeslot 1 at 0x96C8: command word 0 at 0x96C8, tone block at + 20,
// tone-analysis block at + 10.
class HdcWords : public ChFixture
{
  protected:
    void SetUp() override
    {
        Boot(321, 1);
        c = Ch(0);
        c->ucVoxDspSel = 3;
        c->wHdcCmdAddr = 0x96C8;
        c->wHdcToneAddr = 0x96DC;
        c->wHdcTaParaAddr = 0x96D2;
        board->dsp5502s[3]->mark();
    }
    const Writes& Written() { return board->dsp5502s[3]->writes(); }
    PCHANNEL c = nullptr;
};

struct CmdCase
{
    const char* name;
    USHORT before;
    ULONG dtmfMinLevel;
    std::function<void(PCHANNEL)> op;
    USHORT after; // the copy, and the word written whole
};

void PrintTo(const CmdCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandWord : public HdcWords, public ::testing::WithParamInterface<CmdCase>
{
};

TEST_P(CommandWord, ChangesTheCopyAndWritesItWhole)
{
    const CmdCase& k = GetParam();
    c->wHdcCmdWord = k.before;
    pB->dwDtmfMinLevel = k.dtmfMinLevel;
    k.op(c);
    EXPECT_EQ(c->wHdcCmdWord, k.after);
    EXPECT_EQ(Written(), (Writes{{0x96C8, k.after}}));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, CommandWord,
    ::testing::Values(
        CmdCase{"mode 6 as 2", 0xF0F1, 0, [](PCHANNEL ch) { EXPECT_EQ(io_HDCSetChMode(ch, 6), 1u); }, 0xF0F2},
        CmdCase{"tone off", 0x0171, 0, [](PCHANNEL ch) { io_HDCToneOff(ch); }, 0x0071},
        CmdCase{"parameter A high bits", 0x5123, 0, [](PCHANNEL ch) { io_HDCSetChCtrlHigh(ch, 0x00A0); },
                0xA123},
        CmdCase{"reports on", 0x8001, 0, [](PCHANNEL ch) { io_HDCSetCtrlBits30(ch); }, 0x8031},
        CmdCase{"reports off", 0x8031, 0, [](PCHANNEL ch) { io_HDCClearCtrlBits30(ch); }, 0x8001},
        CmdCase{"reports off, measure kept", 0x8031, 40, [](PCHANNEL ch) { io_HDCClearCtrlBits30(ch); },
                0x8011}));

TEST_F(HdcWords, ToneOnStoresItsWordsRotatedThenTheCommandWord)
{
    c->wHdcCmdWord = 0x0002;
    io_HDCToneOn(c, 0x3F3F, 1000, 1400);
    EXPECT_EQ(Written(), (Writes{{0x96DC, 1000}, {0x96DE, 1400}, {0x96E0, 0x3F3F}, {0x96C8, 0x0102}}));
}

TEST_F(HdcWords, TaParameterBlockIsPackedIntoFourWords)
{
    const USHORT p[6] = {0x1234, 0x0567, 0x089A, 0x0BCD, 0xF0E0, 0x1020};
    io_HDCWriteTAParaBlock(c, p);
    EXPECT_EQ(Written(), (Writes{{0x96D2, 0xE234}, {0x96D4, 0xF567}, {0x96D6, 0x289A}, {0x96D8, 0x1BCD}}));
}

TEST_F(HdcWords, LinkParametersGoToTheLinksDsp)
{
    PPCM pcm = static_cast<PPCM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PCM), BOARD_POOL_TAG));
    ASSERT_NE(pcm, nullptr);
    std::memset(static_cast<void*>(pcm), 0, sizeof(PCM));
    pcm->pBoard = pB;
    pcm->pDevExt = pdx;
    pcm->pDspWin = &pB->DspWin;
    pcm->ucLinkDspSel[0] = 3;
    pcm->Ss7Link[0].wParaAddr = 0x1000;
    pcm->ucLinkDspSel[2] = 3;
    pcm->Ss7Link[2].wParaAddr = 0x2000;
    const USHORT w[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(io_HDCSS7SetLinkPara(pcm, w), 1u);
    Writes single;
    for (uint16_t i = 0; i < 7; ++i)
        single.push_back({uint32_t(0x1000 + 2 * i), uint16_t(i + 1)});
    EXPECT_EQ(Written(), single);
    board->dsp5502s[3]->mark();
    io_HDCSS7_31SetLinkPara(pcm, 1, w); // record 2 not in use
    io_HDCSS7_31SetLinkPara(pcm, 255, w);
    EXPECT_TRUE(Written().empty());
    pcm->Ss7Link[2].wEnabled = 1;
    io_HDCSS7_31SetLinkPara(pcm, 1, w);
    EXPECT_EQ(Written().size(), 7u);
    EXPECT_EQ(Written().front(), (sim::dsp::Dsp::Write{0x2000, 1}));
    ExFreePoolWithTag(pcm, BOARD_POOL_TAG);
}

TEST_F(HdcWords, TaMessageFromTheCachedWords)
{
    struct
    {
        UCHAR a, b, noGate, dtmf;
        std::vector<uint16_t> payload;
    } cases[] = {
        {1, 0, 1, 0, {16, 0x100, 0x201, 0x302, 0x403, 0x504, 0x706, 0x605}},
        {0, 1, 1, 0, {16, 0x100, 0x201, 0x302, 0x403, 0x504, 0, 0}},
        {0, 0, 0, 0x40, {16, 0, 0x201, 0x302, 0, 0, 0, 0}},
    };
    for (const auto& k : cases)
    {
        const USHORT cache[7] = {0x100, 0x201, 0x302, 0x403, 0x504, 0x605, 0x706};
        std::memcpy(c->wHdcTaCache, cache, sizeof(cache));
        c->bTaParaA = k.a;
        c->bTaParaB = k.b;
        c->bNoEnergyGate = k.noGate;
        c->ucHdcDtmf = k.dtmf;
        io_HDCGetTAPara(c);
        EXPECT_EQ(c->dwLevel, 0x1000000u);
        const auto msgs = Messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].code, 9);
        std::vector<uint16_t> words(msgs[0].data.size() / 2);
        std::memcpy(words.data(), msgs[0].data.data(), words.size() * 2);
        EXPECT_EQ(words, k.payload);
    }
    EXPECT_TRUE(Written().empty());
}

TEST_F(HdcWords, EventPostsBothWordsInTheHighHalves)
{
    io_HDCPostChEvent(c, 5, 7);
    const auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, 36);
    EXPECT_EQ(msgs[0].data, (std::vector<uint8_t>{0, 0, 7, 0, 0, 0, 5, 0}));
}

} // namespace
