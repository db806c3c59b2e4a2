#include "sim/voice_signal.h"

#include <spandsp.h>

#include <algorithm>
#include <array>

namespace sim::dsp
{

namespace
{

// Long enough never to end within a tone's life; the cadence repeats.
constexpr int kToneMs = 60000;

} // namespace

DualTone::DualTone(int low_hz, int high_hz, int level_dbm0) : low_(low_hz), high_(high_hz)
{
    tone_gen_descriptor_t* desc =
        tone_gen_descriptor_init(nullptr, low_hz, level_dbm0, high_hz, level_dbm0, kToneMs, 0, 0, 0, 1);
    state_ = tone_gen_init(nullptr, desc); // copies what it needs
    tone_gen_descriptor_free(desc);
}

DualTone::~DualTone()
{
    tone_gen_free(state_);
}

void DualTone::generate(std::span<uint8_t> out)
{
    std::array<int16_t, 64> amp{};
    size_t done = 0;
    while (done < out.size())
    {
        const int n = int(std::min(amp.size(), out.size() - done));
        const int got = tone_gen(state_, amp.data(), n);
        for (int i = 0; i < n; ++i)
            out[done + size_t(i)] = linear_to_alaw(i < got ? amp[size_t(i)] : 0);
        done += size_t(n);
    }
}

uint32_t mean_square(std::span<const uint8_t> alaw)
{
    if (alaw.empty())
        return 0;
    uint64_t sum = 0;
    for (uint8_t b : alaw)
    {
        const int64_t v = alaw_to_linear(b);
        sum += uint64_t(v * v);
    }
    return uint32_t(sum / alaw.size());
}

DtmfDetector::DtmfDetector()
{
    state_ = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx_set_realtime_callback(state_, &DtmfDetector::report, this);
}

DtmfDetector::~DtmfDetector()
{
    dtmf_rx_free(state_);
}

void DtmfDetector::report(void* self, int code, int, int)
{
    static_cast<DtmfDetector*>(self)->key_ = char(code);
}

void DtmfDetector::receive(std::span<const uint8_t> alaw)
{
    std::array<int16_t, 64> amp{};
    size_t done = 0;
    while (done < alaw.size())
    {
        const size_t n = std::min(amp.size(), alaw.size() - done);
        for (size_t i = 0; i < n; ++i)
            amp[i] = alaw_to_linear(alaw[done + i]);
        dtmf_rx(state_, amp.data(), int(n));
        done += n;
    }
}

} // namespace sim::dsp
