// The R2 register-signal receiver of the voice firmware (both DSP families):
// while the driver sets a channel's mode to an R2 direction, the channel's
// received samples go through an R2 multifrequency detector of that
// direction instead of the DTMF detector, and the detector word reports the
// signal being received as its detector index (bits 0-4) with the family's
// tone-present bit.
//
// Contract:
// - host-port DSPs: the mode word (written by the driver, the mode less 1)
//   1 receives forward signals, 2 backward; the detector word is
//   0x8000 | index while a signal is received, else 0;
// - DSP5502 DSPs: bits 0-1 of the channel control word 2 receive forward
//   signals, 3 backward; the detector byte of the status queue is
//   0x40 | index while a signal is received, 0 when it ends;
// - forward signals 1-15 are the two-out-of-six combinations of 1380, 1500,
//   1620, 1740, 1860 and 1980 Hz, backward signals 1-6 those of 1140, 1020,
//   900 and 780 Hz, in the order of the international R2 tables.
//
// Choices left to the firmware, made here:
// - the detector index of a forward signal is the index at which the
//   driver's signal table lists it: signals 1-9 are indexes 1-9, 10-13 are
//   11-14, 14 is 16 and 15 is 19; a backward signal's index is the signal;
// - the detector is spandsp's R2 receiver with its default settings, over
//   the samples decoded from A-law; a change of direction (or leaving R2)
//   starts it afresh.
#pragma once

#include <cstdint>
#include <span>

struct r2_mf_rx_state_s;

namespace sim::dsp
{

enum class R2Direction
{
    None,
    Forward,
    Backward,
};

// The direction a host-port channel's mode word selects.
R2Direction host_r2_direction(uint16_t mode_word);
// The direction a DSP5502 channel control word selects.
R2Direction dsp5502_r2_direction(uint16_t control_word);

// The detector index the firmware reports for an R2 signal (1-15 forward,
// 1-6 backward); 0 for any other.
uint8_t r2_detector_index(R2Direction direction, int signal);

class R2Receiver
{
  public:
    R2Receiver() = default;
    ~R2Receiver();
    R2Receiver(const R2Receiver&) = delete;
    R2Receiver& operator=(const R2Receiver&) = delete;

    // Runs the receiver of that direction over A-law samples; returns the
    // detector index of the signal being received, 0 for none (always 0 for
    // R2Direction::None).
    uint8_t receive(R2Direction direction, std::span<const uint8_t> alaw);

  private:
    void reset();

    R2Direction direction_ = R2Direction::None;
    r2_mf_rx_state_s* state_ = nullptr;
};

} // namespace sim::dsp
