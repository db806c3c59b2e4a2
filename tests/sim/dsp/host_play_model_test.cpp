// The play model of a host-port voice channel on a DSP's memory: the words
// the driver's side would write are set by the test, the samples sent are
// caught.
#include "sim/host_play_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using sim::dsp::Dsp;
using sim::dsp::DspKind;
using sim::dsp::HostPlayModel;
using Bytes = std::vector<uint8_t>;

// A channel whose control word is at 0x200, its pointer at 0x3800 and its
// 192-word ring at 0x900.
class PlayModel : public ::testing::Test
{
  protected:
    PlayModel()
        : dsp(DspKind::HostPort),
          model(dsp, HostPlayModel::Channel{0x200, 0x3800, 0x900, 192},
                [this](std::span<const uint8_t> s) { sent.insert(sent.end(), s.begin(), s.end()); })
    {
        for (uint32_t i = 0; i < 192; ++i)
            dsp.set_word(0x900 + i, uint16_t(((2 * i + 1) & 0xFF) << 8 | ((2 * i) & 0xFF)));
    }
    Dsp dsp;
    Bytes sent;
    HostPlayModel model;
};

TEST_F(PlayModel, PlaysThirtyTwoWordsATickFromTheRingsStartLowByteFirst)
{
    dsp.set_word(0x3800, 0x950);
    dsp.set_word(0x200, 0x0008);
    model.tick();
    ASSERT_EQ(sent.size(), 64u);
    EXPECT_EQ(sent[0], 0x00);
    EXPECT_EQ(sent[1], 0x01);
    EXPECT_EQ(sent[2], 0x02);
    EXPECT_EQ(sent[63], 0x3F);
    EXPECT_EQ(dsp.word(0x3800), 0x920);
}

TEST_F(PlayModel, WrapsAtTheRingsEnd)
{
    dsp.set_word(0x200, 0x0009);
    for (int t = 0; t < 6; ++t)
        model.tick();
    EXPECT_EQ(dsp.word(0x3800), 0x900) << "six ticks are the whole ring";
    sent.clear();
    dsp.set_word(0x3800, 0x900 + 176);
    model.tick();
    EXPECT_EQ(Bytes(sent.begin() + 30, sent.begin() + 34), (Bytes{0x7E, 0x7F, 0x00, 0x01}));
    EXPECT_EQ(dsp.word(0x3800), 0x900 + 16);
}

TEST_F(PlayModel, SendsNothingWhenOffForAnUndefinedFormatOrOutsideTheRing)
{
    model.tick();
    dsp.set_word(0x200, 0x000B);
    model.tick();
    EXPECT_TRUE(sent.empty());
    dsp.set_word(0x200, 0x0008);
    model.tick();
    dsp.set_word(0x3800, 0x2000);
    model.tick();
    EXPECT_EQ(Bytes(sent.begin() + 64, sent.begin() + 66), (Bytes{0x00, 0x01}))
        << "a stray pointer restarts the ring";
    EXPECT_EQ(model.played_ticks(), 2u);
}

// IMA ADPCM from the high nibble: 7, 0, 0, 7 from step 7 are 11, 13, 14, 37
// and three more 7s 89, 201, 444 (A-law 0xD5 0xD5 0xD5 0xD7 0xD0 0xD9
// 0xCE); 16 words a tick from the 128-word ring.
TEST_F(PlayModel, DecodesSixteenAdpcmWordsATickIntoSixtyFourSamples)
{
    dsp.set_words(0x900, {0x0770, 0x7777});
    dsp.set_word(0x200, 0x000A);
    model.tick();
    ASSERT_EQ(sent.size(), 64u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 7), (Bytes{0xD5, 0xD5, 0xD5, 0xD7, 0xD0, 0xD9, 0xCE}));
    EXPECT_EQ(dsp.word(0x3800), 0x910);
    for (int t = 0; t < 7; ++t)
        model.tick();
    EXPECT_EQ(dsp.word(0x3800), 0x900) << "eight ticks are the ADPCM ring";
}

} // namespace
