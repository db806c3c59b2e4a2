// The signal processing of the voice firmware, on A-law samples (the line
// code of the E1 spans), by spandsp: a dual-tone generator, the energy of a
// block of samples, a DTMF detector and the FSK of caller identification
// (V.23 forward channel: 1200 bit/s, mark 1300 Hz, space 2100 Hz; bytes sent
// as start bit, eight data bits from the lowest, stop bit) and the 4-bit
// ADPCM of the voice files (IMA step table, no block headers, the first
// sample of a byte in its high nibble).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct tone_gen_state_s;
struct dtmf_rx_state_s;
struct fsk_rx_state_s;
struct async_rx_state_s;
struct ima_adpcm_state_s;

namespace sim::dsp
{

// A continuous tone of one or two frequencies (0 Hz: none), each at level
// dBm0 (or each at its own level).
class DualTone
{
  public:
    DualTone(int low_hz, int high_hz, int level_dbm0);
    DualTone(int low_hz, int high_hz, int low_dbm0, int high_dbm0);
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

// One direction of a 4-bit ADPCM stream: an encoder or a decoder that keeps
// its predictor from one block to the next; two samples to a byte.
class Adpcm
{
  public:
    Adpcm();
    ~Adpcm();
    Adpcm(const Adpcm&) = delete;
    Adpcm& operator=(const Adpcm&) = delete;

    // A-law samples (an even count) to out (half as many bytes).
    void encode(std::span<const uint8_t> alaw, std::span<uint8_t> out);
    // ADPCM bytes to A-law samples (out twice as many).
    void decode(std::span<const uint8_t> adpcm, std::span<uint8_t> out);

  private:
    ima_adpcm_state_s* state_ = nullptr;
};

// An FSK demodulator over A-law samples: the bytes it received.
class FskReceiver
{
  public:
    FskReceiver();
    ~FskReceiver();
    FskReceiver(const FskReceiver&) = delete;
    FskReceiver& operator=(const FskReceiver&) = delete;

    // The bytes demodulated from the samples, oldest first.
    std::vector<uint8_t> receive(std::span<const uint8_t> alaw);

  private:
    static void put_byte(void* self, int byte);

    async_rx_state_s* framer_ = nullptr;
    fsk_rx_state_s* state_ = nullptr;
    std::vector<uint8_t> got_;
};

// The A-law samples of an FSK burst, as a far end's caller-ID sender sends
// it: lead_bits of mark, the bytes, then eight bits of mark.
std::vector<uint8_t> fsk_burst(std::span<const uint8_t> bytes, unsigned lead_bits);

} // namespace sim::dsp
