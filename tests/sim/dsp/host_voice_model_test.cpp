// The voice firmware of a host-port DSP on its memory and a sample port that
// the test feeds and reads: the DSP in slot 1 of a code-16 board, whose
// function block 2 is channel 16 (control word 192, tone-command block
// 193-195, status word 14448, detector words 4373 and 14449, record
// pointer 14459, record ring 4640-4767, event block 14460-14463).
#include "sim/host_voice_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{

using namespace sim::dsp;
using Bytes = std::vector<uint8_t>;

// Records what the channel sends; gives what the test queued, or with
// loopback what the channel sent.
struct FakePort : SamplePort
{
    void send(std::span<const uint8_t> s) override
    {
        sent.insert(sent.end(), s.begin(), s.end());
        if (loopback)
            rx.insert(rx.end(), s.begin(), s.end());
    }
    size_t take(std::span<uint8_t> out) override
    {
        size_t n = 0;
        for (; n < out.size() && !rx.empty(); ++n)
        {
            out[n] = rx.front();
            rx.pop_front();
        }
        return n;
    }
    Bytes sent;
    std::deque<uint8_t> rx;
    bool loopback = false;
};

class VoiceModel : public ::testing::Test
{
  protected:
    VoiceModel() : dsp(DspKind::HostPort)
    {
        ModelSite site{dsp, 16, 1,
                       [this](uint32_t position) -> SamplePort*
                       {
                           positions.push_back(position);
                           return position == 18 ? &port : nullptr;
                       }};
        model = make_host_voice_model(site);
    }
    Dsp dsp;
    FakePort port;
    std::vector<uint32_t> positions;
    std::unique_ptr<FirmwareModel> model;
};

TEST_F(VoiceModel, ServesFifteenChannelsOnTheSecondHalfOfSpanZero)
{
    EXPECT_EQ(positions, (std::vector<uint32_t>{17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
    Dsp other(DspKind::HostPort);
    EXPECT_EQ(make_host_voice_model(ModelSite{other, 16, 4, [](uint32_t) { return nullptr; }}), nullptr)
        << "slot 4 serves no voice";
    EXPECT_EQ(make_host_voice_model(ModelSite{other, 290, 0, [](uint32_t) { return nullptr; }}), nullptr);
}

TEST_F(VoiceModel, RecordsTheReceivedSamplesFromTheRingsStartAndAdvancesItsPointer)
{
    dsp.set_word(14459, 4700);
    dsp.set_word(192, 0x0080);
    for (unsigned i = 0; i < 5 * 64; ++i)
        port.rx.push_back(uint8_t(i * 7));
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "the record starts at the ring's first word";
    EXPECT_EQ(dsp.word(4640), 0x0700);
    EXPECT_EQ(dsp.word(4671), uint16_t((63 * 7 & 0xFF) << 8 | (62 * 7 & 0xFF)));
    for (int t = 0; t < 4; ++t)
        model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "five ticks of 32 words wrap the 128-word ring";
    EXPECT_EQ(dsp.word(4640), uint16_t((257 * 7 & 0xFF) << 8 | (256 * 7 & 0xFF)));
    dsp.set_word(192, 0x0000);
    port.rx.assign(64, 0x55);
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "the nibble off: nothing recorded";
}

TEST_F(VoiceModel, TheStatusWordAlternatesAndNamesTheWordOfTheDetectedKey)
{
    port.loopback = true;
    dsp.set_words(193, {35190, 941, 1336}); // the key 0
    std::vector<uint16_t> status;
    for (int t = 0; t < 12; ++t)
    {
        model->tick();
        status.push_back(dsp.word(14448));
    }
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[1], 2);
    EXPECT_EQ(status[2], 1);
    EXPECT_EQ(port.sent.size(), 12u * 64) << "the tone goes out every tick";
    const uint32_t at = status.back() == 1 ? 4373 : 14449;
    EXPECT_EQ(dsp.word(at), 0x800D) << "key 0 is index 13";
    dsp.set_word(193, 0);
    for (int t = 0; t < 12; ++t)
        model->tick();
    EXPECT_EQ(dsp.word(dsp.word(14448) == 1 ? 4373 : 14449), 0x0000);
}

// A-law 0xAA is the largest positive value, 32256; 0xD5 is 8.
TEST_F(VoiceModel, TheEventBlockCarriesTheTicksEnergyHighHalfFirst)
{
    port.rx.assign(64, 0xAA);
    model->tick();
    EXPECT_EQ(dsp.words(14460, 4), (std::vector<uint16_t>{0x3E04, 0x0000, 0x3E04, 0x0000}));
    model->tick();
    EXPECT_EQ(dsp.words(14460, 4), (std::vector<uint16_t>{0, 64, 0, 64})) << "nothing received is silence";
}

} // namespace
