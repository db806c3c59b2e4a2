// The voice firmware of a host-port DSP on its memory and a sample port that
// the test feeds and reads: the DSP in slot 1 of a code-16 board, whose
// function block 2 is channel 16 (control word 192, tone-command block
// 193-195, status word 14448, detector words 4373 and 14449, record
// pointer 14459, record ring 4640-4767, event block 14460-14463, FFT mode
// word 217, FSK ring 2320-2327 and FSK write position 6464; tone-analysis
// parameters 196-201 with parameter A at 202, result blocks 4374-4381
// (status 1) and 14450-14457 (status 2); record gain word 203).
#include "fake_sample_port.h"
#include "sim/host_voice_model.h"
#include "sim/voice_signal.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{

using namespace sim::dsp;
using Bytes = std::vector<uint8_t>;

using dsp_test::FakePort;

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
        port.in.push_back(uint8_t(i * 7));
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "the record starts at the ring's first word";
    EXPECT_EQ(dsp.word(4640), 0x0700);
    EXPECT_EQ(dsp.word(4671), uint16_t((63 * 7 & 0xFF) << 8 | (62 * 7 & 0xFF)));
    for (int t = 0; t < 4; ++t)
        model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "five ticks of 32 words wrap the 128-word ring";
    EXPECT_EQ(dsp.word(4640), uint16_t((257 * 7 & 0xFF) << 8 | (256 * 7 & 0xFF)));
    dsp.set_word(192, 0x0000);
    port.in.assign(64, 0x55);
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "the nibble off: nothing recorded";
}

// A-law 0xD7 is 40: IMA ADPCM from step 7 codes 40, 40, 40, 40 as 7, 7, 8,
// 0, the first of a byte in its high nibble.
TEST_F(VoiceModel, RecordsAdpcmSixteenWordsATick)
{
    dsp.set_word(192, 0x00A0);
    port.in.assign(64, 0xD7);
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 16);
    EXPECT_EQ(dsp.words(4640, 2), (std::vector<uint16_t>{0x8077, 0x0808}));
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "nothing received is coded as silence";
    dsp.set_word(192, 0x0080);
    port.in.assign(64, 0xD7);
    model->tick();
    EXPECT_EQ(dsp.word(14459), 4640 + 32) << "a new format starts at the ring's first word";
    EXPECT_EQ(dsp.word(4640), 0xD7D7);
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

// The detector word of each keypad key the tone-send form sends, with the
// channel's tone looped back to it: the key's index in "123a456b789c*0#d".
TEST_F(VoiceModel, EveryKeyIsDetectedUnderItsIndex)
{
    struct Key
    {
        char key;
        uint16_t low, high, word;
    };
    const Key keys[] = {{'1', 697, 1209, 0x8000}, {'a', 697, 1633, 0x8003}, {'5', 770, 1336, 0x8005},
                        {'9', 852, 1477, 0x800A}, {'*', 941, 1209, 0x800C}, {'#', 941, 1477, 0x800E},
                        {'d', 941, 1633, 0x800F}};
    port.loopback = true;
    for (const Key& k : keys)
    {
        dsp.set_words(193, {35190, k.low, k.high});
        for (int t = 0; t < 10; ++t)
            model->tick();
        EXPECT_EQ(dsp.word(dsp.word(14448) == 1 ? 4373 : 14449), k.word) << k.key;
        dsp.set_word(193, 0);
        for (int t = 0; t < 10; ++t)
            model->tick();
    }
}

// A-law 0xAA is the largest positive value, 32256; 0xD5 is 8.
TEST_F(VoiceModel, TheEventBlockCarriesTheTicksEnergyHighHalfFirst)
{
    port.in.assign(64, 0xAA);
    model->tick();
    EXPECT_EQ(dsp.words(14460, 4), (std::vector<uint16_t>{0x3E04, 0x0000, 0x3E04, 0x0000}));
    model->tick();
    EXPECT_EQ(dsp.words(14460, 4), (std::vector<uint16_t>{0, 64, 0, 64})) << "nothing received is silence";
}

// An FSK burst on the line while the FFT mode word is 1: its bytes in the
// FSK ring, two to a word, the first low; the write position past them and
// wrapping at 16 bytes; nothing while the word is 0.
TEST_F(VoiceModel, FskBytesGoIntoTheFskRingWhileTheFftModeIsOne)
{
    const auto send = [&](const Bytes& bytes)
    {
        const Bytes burst = fsk_burst(bytes, 80);
        port.in.insert(port.in.end(), burst.begin(), burst.end());
        port.in.insert(port.in.end(), 128, 0xD5);
        while (!port.in.empty())
            model->tick();
    };
    dsp.set_word(6464, 7);
    send({0x04, 0x12, 0x30});
    EXPECT_EQ(dsp.word(6464), 7) << "FFT mode 0: no FSK receive";
    EXPECT_EQ(dsp.words(2320, 2), (std::vector<uint16_t>{0, 0}));

    dsp.set_word(217, 1);
    send({0x04, 0x12, 0x30, 0x39, 0x31, 0x35, 0x33, 0x30, 0x36, 0x31});
    EXPECT_EQ(dsp.word(6464), 10) << "the write position starts at 0";
    EXPECT_EQ(dsp.words(2320, 5), (std::vector<uint16_t>{0x1204, 0x3930, 0x3531, 0x3033, 0x3136}));
    send({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49});
    EXPECT_EQ(dsp.word(6464), 3) << "19 bytes wrap the 16-byte ring";
    EXPECT_EQ(dsp.words(2320, 8),
              (std::vector<uint16_t>{0x4847, 0x3949, 0x3531, 0x3033, 0x3136, 0x4241, 0x4443, 0x4645}));

    dsp.set_word(217, 0);
    model->tick();
    EXPECT_EQ(dsp.word(6464), 0) << "stopped: back to 0";
    dsp.set_word(217, 1);
    send({0x55, 0x66});
    EXPECT_EQ(dsp.word(6464), 2) << "the receive starts afresh";
    EXPECT_EQ(dsp.word(2320), 0x6655);
}

// The tone-analysis result block that the status word names: eight words.
std::vector<uint16_t> Results(const Dsp& dsp)
{
    return dsp.words(dsp.word(14448) == 1 ? 4374 : 14450, 8);
}

// A user tone (indexes 1 and 2: 450 and 950 Hz, each at -8 dBm0, a sine of
// amplitude 9097 and mean square 41.4 million, 631 units of 65536) looped
// back to the channel's tone analysis set to 450, 950, 1450 and 0 Hz.
TEST_F(VoiceModel, AUserToneIsSentAndMeasuredAtItsFrequencies)
{
    port.loopback = true;
    dsp.set_words(196, {450, 950, 1450, 0});
    dsp.set_words(193, {0x0201, 8, 8});
    for (int t = 0; t < 6; ++t)
        model->tick();
    EXPECT_EQ(port.sent.size(), 6u * 64);
    for (int t = 0; t < 2; ++t) // both result blocks, by the status word
    {
        model->tick();
        const std::vector<uint16_t> r = Results(dsp);
        // About twice 41.4 million: mantissa x 2^11.
        EXPECT_EQ(r[0], 11);
        EXPECT_NEAR(r[1], 40400, 2500);
        EXPECT_NEAR(r[2], 631, 40) << "450 Hz";
        EXPECT_NEAR(r[3], 631, 40) << "950 Hz";
        EXPECT_LT(r[4], 10) << "1450 Hz";
        EXPECT_EQ(r[5], 0) << "0 Hz";
        EXPECT_EQ(r[6], 0) << "no peak without parameter A";
        EXPECT_EQ(r[7], 0);
    }
    dsp.set_word(193, 0);
    for (int t = 0; t < 5; ++t)
        model->tick();
    EXPECT_EQ(Results(dsp)[2], 0) << "the tone is off, and out of the last 32 ms";
}

// The tone's levels and indexes: a level word n is -n dBm0; index 7 is
// 3450 Hz; an index beyond 8 is no frequency.
TEST_F(VoiceModel, UserToneLevelsAndIndexes)
{
    struct Case
    {
        uint16_t word, level1, level2;
        uint16_t peak_hz, peak_min, peak_max;
    };
    const Case cases[] = {
        {0x0001, 8, 8, 450, 590, 670},  // -8 dBm0
        {0x0001, 28, 8, 450, 5, 7},     // -28 dBm0: a hundredth of it
        {0x0007, 8, 8, 3450, 590, 670}, // index 7
        {0x0903, 8, 8, 1450, 590, 670}, // index 9 is none
        {0x0902, 8, 60, 950, 590, 670}, // the second at -60 dBm0 is below
        {0x0009, 8, 8, 0, 0, 0},        // nothing at all
    };
    port.loopback = true;
    dsp.set_word(202, 0x10); // parameter A: the peak frequency
    for (const Case& c : cases)
    {
        dsp.set_words(193, {c.word, c.level1, c.level2});
        for (int t = 0; t < 8; ++t)
            model->tick();
        const std::vector<uint16_t> r = Results(dsp);
        EXPECT_EQ(r[6], c.peak_hz) << std::hex << c.word << " " << c.level1;
        EXPECT_GE(r[7], c.peak_min) << std::hex << c.word << " " << c.level1;
        EXPECT_LE(r[7], c.peak_max) << std::hex << c.word << " " << c.level1;
        dsp.set_word(193, 0);
        for (int t = 0; t < 8; ++t)
            model->tick();
    }
}

// A-law 0xD7 is 40 and 0x2A is -32256: the low byte of the gain word over
// 16 scales what is recorded (0 and 16 record it unchanged), held at full
// scale; the detectors hear the samples as they came.
TEST_F(VoiceModel, TheRecordGainScalesWhatIsRecorded)
{
    struct Case
    {
        uint16_t gain;
        uint16_t word; // the first record word: 0xD7 then 0x2A
    };
    const Case cases[] = {
        {0x0000, 0x2AD7}, {0x0010, 0x2AD7}, {0x0020, 0x2AD0}, {0x0008, 0x3AD4}, {0xFF10, 0x2AD7},
    };
    for (const Case& c : cases)
    {
        dsp.set_word(192, 0);
        model->tick();
        dsp.set_word(203, c.gain);
        dsp.set_word(192, 0x0080);
        for (int i = 0; i < 32; ++i)
        {
            port.in.push_back(0xD7);
            port.in.push_back(0x2A);
        }
        model->tick();
        EXPECT_EQ(dsp.word(4640), c.word) << std::hex << c.gain;
        EXPECT_EQ(dsp.words(14460, 2), (std::vector<uint16_t>{0x1F02, 0x0320}))
            << "the energy without the gain";
    }
}

} // namespace
