#include "sim/host_voice_layout.h"

#include <array>

namespace sim::dsp
{

namespace
{

constexpr std::array<uint8_t, 30> kVoiceTimeslots = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                     11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                                     22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// The k-th voice DSP of the board in slot, or -1.
int voice_dsp_order(uint16_t code, unsigned slot)
{
    static constexpr std::array<int8_t, 10> kTwoSpans = {0, 1, -1, -1, -1, 2, 3, -1, -1, -1};
    static constexpr std::array<int8_t, 10> kFourSpans = {0, 1, 2, 3, -1, 4, 5, 6, 7, -1};
    if (slot >= 10)
        return -1;
    switch (code)
    {
    case 15:
    case 304:
        return kTwoSpans[slot];
    case 16:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 303:
        return kFourSpans[slot];
    default:
        return -1;
    }
}

} // namespace

std::vector<HostVoiceChannel> host_voice_channels(uint16_t board_code, unsigned slot)
{
    std::vector<HostVoiceChannel> out;
    const int k = voice_dsp_order(board_code, slot);
    if (k < 0)
        return out;
    for (unsigned b = 1; b <= kHostVoiceChannelsPerDsp; ++b)
    {
        HostVoiceChannel c;
        c.channel = 15 * unsigned(k) + b - 1;
        c.block = b;
        const unsigned span = unsigned(k) / 2;
        c.position = span * 128 + kVoiceTimeslots[15 * (unsigned(k) % 2) + b - 1];
        const uint32_t s = b * 32 + 128, t = b * 64 + 14320;
        c.control_word = s;
        c.tone_command = s + 1;
        c.ta_parameters = s + 4;
        c.voice_write = s + 11;
        c.mixer = s + 12;
        c.mode = s + 22;
        c.deferred_control = s + 23;
        c.fft_mode = s + 25;
        c.control_bit = s + 27;
        c.dtmf_scale = b + 128;
        c.status = t;
        c.detector = t + 1;
        c.level1 = t + 2;
        c.play_pointer = t + 10;
        c.voice_read = t + 11;
        c.event = t + 12;
        c.level0 = b * 10 + 4354;
        c.play_ring = b * 128 + 2304;
        c.record_ring = b * 128 + 4384;
        out.push_back(c);
    }
    return out;
}

} // namespace sim::dsp
