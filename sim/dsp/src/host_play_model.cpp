#include "sim/host_play_model.h"

#include "sim/voice_signal.h"

#include <array>
#include <utility>

namespace sim::dsp
{

namespace
{

constexpr uint16_t kPlayOn = 0x0008;
constexpr uint16_t kFormatBits = 0x0007;
constexpr uint16_t kALaw = 0, kMuLaw = 1, kAdpcm = 2;
constexpr uint32_t kWordsPerTick = 32, kAdpcmWordsPerTick = 16;
constexpr uint32_t kAdpcmRingWords = 128;

} // namespace

HostPlayModel::HostPlayModel(Dsp& dsp, const Channel& channel, Sink sink)
    : dsp_(dsp), ch_(channel), sink_(std::move(sink))
{
}

HostPlayModel::~HostPlayModel() = default;

void HostPlayModel::tick()
{
    const uint16_t ctrl = dsp_.word(ch_.control_word);
    const bool on = (ctrl & kPlayOn) != 0;
    if (on && !on_)
    {
        dsp_.set_word(ch_.play_pointer, uint16_t(ch_.ring_start));
        adpcm_.reset();
    }
    on_ = on;
    const uint16_t format = ctrl & kFormatBits;
    const bool adpcm = format == kAdpcm;
    if (!on || (format != kALaw && format != kMuLaw && !adpcm) || ch_.ring_words == 0)
        return;
    const uint32_t words = adpcm ? kAdpcmWordsPerTick : kWordsPerTick;
    const uint32_t end = ch_.ring_start + (adpcm ? kAdpcmRingWords : ch_.ring_words);
    uint32_t p = dsp_.word(ch_.play_pointer);
    if (p < ch_.ring_start || p >= end)
        p = ch_.ring_start;
    std::array<uint8_t, 2 * kWordsPerTick> bytes{};
    for (uint32_t i = 0; i < words; ++i)
    {
        const uint16_t w = dsp_.word(p);
        bytes[2 * i] = uint8_t(w);
        bytes[2 * i + 1] = uint8_t(w >> 8);
        if (++p == end)
            p = ch_.ring_start;
    }
    dsp_.set_word(ch_.play_pointer, uint16_t(p));
    if (adpcm)
    {
        if (!adpcm_)
            adpcm_ = std::make_unique<Adpcm>();
        std::array<uint8_t, 2 * kWordsPerTick> samples{};
        adpcm_->decode(std::span<const uint8_t>(bytes.data(), 2 * words), samples);
        sink_(samples);
    }
    else
        sink_(bytes);
    ++played_;
}

} // namespace sim::dsp
