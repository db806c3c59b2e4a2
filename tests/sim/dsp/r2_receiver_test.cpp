// The R2 receiver of the voice firmware, fed by a far end's R2 sender
// (spandsp's generator, A-law coded as the span carries it), alone and in the
// host-port voice DSP: the DSP in slot 1 of a code-16 board, whose function
// block 2 (channel 16) has its tone-command block at 193-195, its mode word
// at 214 and its detector words at 4373 and 14449.
#include "fake_sample_port.h"
#include "sim/host_voice_model.h"
#include "sim/r2_receiver.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <vector>

namespace
{

using namespace sim::dsp;
using Bytes = std::vector<uint8_t>;

// ticks x 64 A-law samples of the far end's R2 signal ('1'-'9', '0' for
// 10, 'B'-'F' for 11-15).
Bytes R2Tone(bool forward, char signal, int ticks)
{
    r2_mf_tx_state_t* tx = r2_mf_tx_init(nullptr, forward);
    r2_mf_tx_put(tx, signal);
    std::vector<int16_t> linear(size_t(ticks) * 64);
    r2_mf_tx(tx, linear.data(), int(linear.size()));
    r2_mf_tx_free(tx);
    Bytes out;
    for (int16_t v : linear)
        out.push_back(linear_to_alaw(v));
    return out;
}

// What the receiver reports after each tick of samples.
std::vector<uint8_t> Receive(R2Receiver& r, R2Direction d, const Bytes& alaw)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 64 <= alaw.size(); at += 64)
        out.push_back(r.receive(d, std::span<const uint8_t>(alaw.data() + at, 64)));
    return out;
}

TEST(R2Receiver, ReportsEachSignalAsTheDriversTableIndexesIt)
{
    struct Case
    {
        R2Direction direction;
        char signal;
        uint8_t index;
    };
    const Case cases[] = {
        {R2Direction::Forward, '1', 1},  {R2Direction::Forward, '9', 9},  {R2Direction::Forward, '0', 11},
        {R2Direction::Forward, 'B', 12}, {R2Direction::Forward, 'D', 14}, {R2Direction::Forward, 'E', 16},
        {R2Direction::Forward, 'F', 19}, {R2Direction::Backward, '1', 1}, {R2Direction::Backward, '4', 4},
        {R2Direction::Backward, '6', 6},
    };
    for (const Case& c : cases)
    {
        R2Receiver r;
        const std::vector<uint8_t> got =
            Receive(r, c.direction, R2Tone(c.direction == R2Direction::Forward, c.signal, 10));
        EXPECT_EQ(got.back(), c.index) << c.signal;
        EXPECT_EQ(got.front(), 0) << c.signal << ": not within the first 8 ms";
        const Bytes silence(64 * 5, 0xD5);
        EXPECT_EQ(Receive(r, c.direction, silence).back(), 0) << c.signal << ": the signal ended";
    }
}

TEST(R2Receiver, HearsOnlyItsOwnDirection)
{
    R2Receiver r;
    EXPECT_EQ(Receive(r, R2Direction::Forward, R2Tone(false, '1', 10)).back(), 0);
    EXPECT_EQ(Receive(r, R2Direction::Backward, R2Tone(true, '1', 10)).back(), 0);
    EXPECT_EQ(Receive(r, R2Direction::None, R2Tone(true, '1', 10)).back(), 0);
}

TEST(R2Receiver, DirectionsOfTheModeWords)
{
    EXPECT_EQ(host_r2_direction(0), R2Direction::None);
    EXPECT_EQ(host_r2_direction(1), R2Direction::Forward);
    EXPECT_EQ(host_r2_direction(2), R2Direction::Backward);
    EXPECT_EQ(host_r2_direction(0xFFFF), R2Direction::None);
    EXPECT_EQ(dsp5502_r2_direction(29), R2Direction::None);
    EXPECT_EQ(dsp5502_r2_direction(0x011E), R2Direction::Forward);
    EXPECT_EQ(dsp5502_r2_direction(0x001F), R2Direction::Backward);
}

class HostR2 : public ::testing::Test
{
  protected:
    HostR2() : dsp(DspKind::HostPort)
    {
        model = make_host_voice_model(
            ModelSite{dsp, 16, 1, [this](uint32_t p) -> SamplePort* { return p == 18 ? &port : nullptr; }});
    }
    // The channel's detector word of the tick just run (the status word
    // names which of the two words holds it).
    uint16_t Detector() { return dsp.word(dsp.word(14448) == 1 ? 4373 : 14449); }
    Dsp dsp;
    dsp_test::FakePort port;
    std::unique_ptr<FirmwareModel> model;
};

// Forward signal 15 in forward mode: 0x8000 | 19 in the detector word; the
// same signal in the normal mode is no DTMF key.
TEST_F(HostR2, DetectorWordCarriesTheSignalWhileTheModeIsR2)
{
    dsp.set_word(214, 1);
    const Bytes tone = R2Tone(true, 'F', 10);
    port.in.assign(tone.begin(), tone.end());
    for (int t = 0; t < 10; ++t)
        model->tick();
    EXPECT_EQ(Detector(), 0x8013);
    dsp.set_word(214, 0);
    port.in.assign(tone.begin(), tone.end());
    for (int t = 0; t < 10; ++t)
        model->tick();
    EXPECT_EQ(Detector(), 0);
}

// The R2 sender's tone command (0x3F3F, 1380 Hz, 1620 Hz) goes out as
// forward signal 2, in place of what the channel plays.
TEST_F(HostR2, SendsTheToneOfTheR2Form)
{
    dsp.set_words(193, {0x3F3F, 1380, 1620});
    for (int t = 0; t < 10; ++t)
        model->tick();
    ASSERT_EQ(port.sent.size(), 640u);
    R2Receiver far;
    EXPECT_EQ(Receive(far, R2Direction::Forward, port.sent).back(), 2);
}

} // namespace
