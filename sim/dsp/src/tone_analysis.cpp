#include "sim/tone_analysis.h"

#include "sim/voice_signal.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sim::dsp
{

namespace
{

constexpr unsigned kUserTones = 8;
constexpr int kPeakFrom = 50, kPeakTo = 3950, kPeakStep = 10;

// The mean square of the component at hz of samples, by spandsp's Goertzel
// filter, whose result for a sine of amplitude a over n samples is
// (n x a / sqrt 2) squared.
double component(std::span<const int16_t> samples, goertzel_descriptor_t desc)
{
    goertzel_state_t s;
    goertzel_init(&s, &desc);
    goertzel_update(&s, samples.data(), int(samples.size()));
    const double n = double(samples.size());
    return double(goertzel_result(&s)) / (n * n);
}

uint16_t in_units(double mean_square)
{
    return uint16_t(std::clamp(mean_square / 65536.0, 0.0, 65535.0));
}

} // namespace

int user_tone_hz(unsigned index)
{
    return index >= 1 && index <= kUserTones ? int(450 + 500 * (index - 1)) : 0;
}

int user_tone_dbm0(uint16_t level)
{
    return -int(level);
}

ShiftedLevel shifted_level(uint32_t level)
{
    ShiftedLevel out;
    while ((level >> out.shift) > 0xFFFF)
        ++out.shift;
    out.mantissa = uint16_t(level >> out.shift);
    return out;
}

void ToneAnalyser::receive(std::span<const uint8_t> alaw)
{
    const size_t n = std::min(alaw.size(), kHistory);
    std::move(history_.begin() + long(n), history_.end(), history_.begin());
    for (size_t i = 0; i < n; ++i)
        history_[kHistory - n + i] = alaw_to_linear(alaw[i]);
    level_ = mean_square(alaw.first(n));
}

uint16_t ToneAnalyser::level_at(int hz) const
{
    if (hz <= 0)
        return 0;
    goertzel_descriptor_t desc;
    make_goertzel_descriptor(&desc, float(hz), int(kHistory));
    return in_units(component(history_, desc));
}

ToneAnalyser::Peak ToneAnalyser::peak() const
{
    // Every third step first, then the steps beside the strongest of them:
    // a component lies within 15 Hz of a coarse step, where the filter over
    // 256 samples has lost little of it.
    static const std::vector<goertzel_descriptor_t> steps = []
    {
        std::vector<goertzel_descriptor_t> d;
        for (int hz = kPeakFrom; hz <= kPeakTo; hz += kPeakStep)
        {
            d.emplace_back();
            make_goertzel_descriptor(&d.back(), float(hz), int(kHistory));
        }
        return d;
    }();
    size_t best = 0;
    double strongest = 0;
    const auto consider = [&](size_t k)
    {
        const double c = component(history_, steps[k]);
        if (c > strongest)
        {
            strongest = c;
            best = k;
        }
    };
    for (size_t k = 0; k < steps.size(); k += 3)
        consider(k);
    const size_t coarse = best;
    for (size_t k = coarse >= 2 ? coarse - 2 : 0; k <= coarse + 2 && k < steps.size(); ++k)
        if (k != coarse)
            consider(k);
    Peak out;
    out.level = in_units(strongest);
    if (out.level != 0)
        out.hz = uint16_t(kPeakFrom + kPeakStep * int(best));
    return out;
}

} // namespace sim::dsp
