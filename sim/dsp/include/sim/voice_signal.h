// The signal processing of the voice firmware, on A-law samples (the line
// code of the E1 spans), by spandsp: a dual-tone generator, the energy of a
// block of samples and a DTMF detector.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

struct tone_gen_state_s;
struct dtmf_rx_state_s;

namespace sim::dsp
{

// A continuous tone of one or two frequencies (0 Hz: none), each at level
// dBm0.
class DualTone
{
  public:
    DualTone(int low_hz, int high_hz, int level_dbm0);
    ~DualTone();
    DualTone(const DualTone&) = delete;
    DualTone& operator=(const DualTone&) = delete;

    int low() const { return low_; }
    int high() const { return high_; }
    // The next samples of the tone, A-law coded.
    void generate(std::span<uint8_t> out);

  private:
    int low_, high_;
    tone_gen_state_s* state_ = nullptr;
};

// The mean square of A-law samples, decoded to 16-bit linear (0 for none).
uint32_t mean_square(std::span<const uint8_t> alaw);

// A DTMF detector over A-law samples: which keypad key is being received.
class DtmfDetector
{
  public:
    DtmfDetector();
    ~DtmfDetector();
    DtmfDetector(const DtmfDetector&) = delete;
    DtmfDetector& operator=(const DtmfDetector&) = delete;

    void receive(std::span<const uint8_t> alaw);
    // The key being received ('0'-'9', '*', '#', 'A'-'D'), or 0 for none.
    char key() const { return key_; }

  private:
    static void report(void* self, int code, int level, int delay);

    dtmf_rx_state_s* state_ = nullptr;
    char key_ = 0;
};

} // namespace sim::dsp
