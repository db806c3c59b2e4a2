// Where a host-port voice DSP's channels sit: which channels a DSP slot
// serves on the host-port digital boards, their timeslots, and the words of
// function block 15.
#include "sim/host_voice_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using sim::dsp::host_voice_channels;

struct SlotCase
{
    uint16_t code;
    unsigned slot;
    unsigned first_channel;  // of function block 1
    uint32_t first_position; // of function block 1; block 15 at + 14
};

class VoiceLayout : public ::testing::TestWithParam<SlotCase>
{
};

TEST_P(VoiceLayout, ADspServesFifteenChannelsOnHalfASpan)
{
    const SlotCase c = GetParam();
    const auto chs = host_voice_channels(c.code, c.slot);
    ASSERT_EQ(chs.size(), 15u);
    for (unsigned i = 0; i < 15; ++i)
    {
        EXPECT_EQ(chs[i].block, i + 1);
        EXPECT_EQ(chs[i].channel, c.first_channel + i);
        EXPECT_EQ(chs[i].position, c.first_position + i);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, VoiceLayout,
                         ::testing::Values(SlotCase{15, 0, 0, 1}, SlotCase{15, 1, 15, 17},
                                           SlotCase{15, 5, 30, 129}, SlotCase{15, 6, 45, 145},
                                           SlotCase{304, 6, 45, 145}, SlotCase{16, 3, 45, 145},
                                           SlotCase{16, 5, 60, 257}, SlotCase{16, 8, 105, 401},
                                           SlotCase{303, 7, 90, 385}));

TEST(VoiceLayoutSlots, SignallingSlotsAndOtherBoardsServeNoVoice)
{
    EXPECT_TRUE(host_voice_channels(16, 4).empty());
    EXPECT_TRUE(host_voice_channels(16, 9).empty());
    EXPECT_TRUE(host_voice_channels(15, 2).empty());
    EXPECT_TRUE(host_voice_channels(15, 7).empty());
    EXPECT_TRUE(host_voice_channels(320, 0).empty());
    EXPECT_TRUE(host_voice_channels(290, 0).empty());
}

TEST(VoiceLayoutSlots, TheWordsOfFunctionBlock15)
{
    const auto b = host_voice_channels(16, 0).at(14);
    EXPECT_EQ(b.control_word, 608u);
    EXPECT_EQ(b.tone_command, 609u);
    EXPECT_EQ(b.mixer, 620u);
    EXPECT_EQ(b.deferred_control, 631u);
    EXPECT_EQ(b.dtmf_scale, 143u);
    EXPECT_EQ(b.status, 15280u);
    EXPECT_EQ(b.detector, 15281u);
    EXPECT_EQ(b.level1, 15282u);
    EXPECT_EQ(b.play_pointer, 15290u);
    EXPECT_EQ(b.voice_read, 15291u);
    EXPECT_EQ(b.event, 15292u);
    EXPECT_EQ(b.level0, 4504u);
    EXPECT_EQ(b.play_ring, 4224u);
    EXPECT_EQ(b.record_ring, 6304u);
}

} // namespace
