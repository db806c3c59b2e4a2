#include "sim/tone_analysis.h"

#include "sim/voice_signal.h"

#include <spandsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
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

// The power of each bin below half the rate of samples (a power of two
// long), by an in-place radix-2 transform.
template <size_t N> std::array<double, N / 2> spectrum(const std::array<int16_t, N>& samples)
{
    static_assert((N & (N - 1)) == 0, "a power of two");
    std::array<std::complex<double>, N> x;
    for (size_t i = 0, j = 0; i < N; ++i)
    {
        x[j] = double(samples[i]);
        // j: i with its bits reversed, for the next i.
        size_t bit = N >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    for (size_t len = 2; len <= N; len <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < N; i += len)
        {
            std::complex<double> t = 1.0;
            for (size_t k = 0; k < len / 2; ++k, t *= w)
            {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * t;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    std::array<double, N / 2> power;
    for (size_t k = 0; k < N / 2; ++k)
        power[k] = std::norm(x[k]);
    return power;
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
    // The strongest bin of one transform of the history first (bins 31.25 Hz
    // apart), then the 10 Hz steps within a bin of it by Goertzel filters:
    // one transform costs a tenth of a filter at every coarse step, which
    // counts on a board polled for its peak on every channel.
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
    const std::array<double, kHistory / 2> power = spectrum(history_);
    constexpr double kBinHz = 8000.0 / double(kHistory);
    size_t bin = 0;
    for (size_t k = size_t(std::ceil(kPeakFrom / kBinHz)); k <= size_t(kPeakTo / kBinHz); ++k)
        if (power[k] > power[bin] || bin == 0)
            bin = k;
    const double centre = kBinHz * double(bin);
    size_t best = 0;
    double strongest = 0;
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const double hz = double(kPeakFrom + kPeakStep * int(k));
        if (std::abs(hz - centre) > kBinHz)
            continue;
        const double c = component(history_, steps[k]);
        if (c > strongest)
        {
            strongest = c;
            best = k;
        }
    }
    Peak out;
    out.level = in_units(strongest);
    if (out.level != 0)
        out.hz = uint16_t(kPeakFrom + kPeakStep * int(best));
    return out;
}

} // namespace sim::dsp
