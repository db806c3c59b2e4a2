#include "sim/r2_receiver.h"

#include <spandsp.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace sim::dsp
{

namespace
{

// The receiver's characters of signals 1-15.
constexpr std::string_view kSignals = "1234567890BCDEF";
// The detector index of forward signals 1-15.
constexpr std::array<uint8_t, 16> kForwardIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 19};
constexpr int kBackwardSignals = 6;

} // namespace

R2Direction host_r2_direction(uint16_t mode_word)
{
    switch (mode_word)
    {
    case 1:
        return R2Direction::Forward;
    case 2:
        return R2Direction::Backward;
    default:
        return R2Direction::None;
    }
}

R2Direction dsp5502_r2_direction(uint16_t control_word)
{
    switch (control_word & 3)
    {
    case 2:
        return R2Direction::Forward;
    case 3:
        return R2Direction::Backward;
    default:
        return R2Direction::None;
    }
}

uint8_t r2_detector_index(R2Direction direction, int signal)
{
    if (direction == R2Direction::Forward && signal >= 1 && signal <= 15)
        return kForwardIndex[size_t(signal)];
    if (direction == R2Direction::Backward && signal >= 1 && signal <= kBackwardSignals)
        return uint8_t(signal);
    return 0;
}

R2Receiver::~R2Receiver()
{
    reset();
}

void R2Receiver::reset()
{
    if (state_)
        r2_mf_rx_free(state_);
    state_ = nullptr;
}

uint8_t R2Receiver::receive(R2Direction direction, std::span<const uint8_t> alaw)
{
    if (direction != direction_)
    {
        reset();
        direction_ = direction;
        if (direction != R2Direction::None)
            state_ = r2_mf_rx_init(nullptr, direction == R2Direction::Forward, nullptr, nullptr);
    }
    if (!state_)
        return 0;
    std::array<int16_t, 256> linear{};
    for (size_t at = 0; at < alaw.size(); at += linear.size())
    {
        const size_t n = std::min(linear.size(), alaw.size() - at);
        for (size_t i = 0; i < n; ++i)
            linear[i] = alaw_to_linear(alaw[at + i]);
        r2_mf_rx(state_, linear.data(), int(n));
    }
    const int got = r2_mf_rx_get(state_);
    const size_t k = got > 0 ? kSignals.find(char(got)) : std::string_view::npos;
    return k == std::string_view::npos ? 0 : r2_detector_index(direction_, int(k) + 1);
}

} // namespace sim::dsp
