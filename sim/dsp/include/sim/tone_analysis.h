// The voice firmware's user tones and tone analysis, shared by the host-port
// and the DSP5502 voice models. The driver hands the firmware tone indexes,
// levels and analysis frequencies; what they stand for is the firmware's:
// - a user-tone index i from 1 to 8 is the frequency 450 + 500 x (i - 1) Hz
//   (450, 950, ..., 3950 Hz); any other index is no frequency;
// - a user-tone level word n is a level of -n dBm0;
// - a level is the mean square of the 16-bit linear values of the samples
//   (the energy measure of the event words); the level of one frequency in
//   the signal is the mean square of that component (spandsp's Goertzel
//   filter), taken in units of 65536 and held at 0xFFFF;
// - the peak frequency is the 10 Hz step from 50 to 3950 Hz whose
//   component is the strongest over the last 256 samples (32 ms), reported
//   with its level, found among every third step and then the steps beside
//   the strongest of those; a signal without a component of level 1 or
//   more has the peak frequency 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim::dsp
{

int user_tone_hz(unsigned index);
int user_tone_dbm0(uint16_t level);

// A level as the tone-analysis result carries it: a 16-bit mantissa and the
// smallest shift count that makes it fit (level = mantissa << shift, the
// bits shifted out lost).
struct ShiftedLevel
{
    uint16_t shift = 0;
    uint16_t mantissa = 0;
};
ShiftedLevel shifted_level(uint32_t level);

class ToneAnalyser
{
  public:
    // One tick's A-law samples (64).
    void receive(std::span<const uint8_t> alaw);

    // The level of the last tick's samples.
    uint32_t level() const { return level_; }
    // The level of the component at hz; 0 for 0 Hz.
    uint16_t level_at(int hz) const;

    struct Peak
    {
        uint16_t hz = 0;
        uint16_t level = 0;
    };
    Peak peak() const;

  private:
    static constexpr size_t kHistory = 256;
    std::array<int16_t, kHistory> history_{}; // the oldest first
    uint32_t level_ = 0;
};

} // namespace sim::dsp
