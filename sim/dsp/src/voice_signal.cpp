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

// A-law samples decoded to 16-bit linear, handed to use(amp, n) in blocks of
// at most 64.
template <class Use> void linear_blocks(std::span<const uint8_t> alaw, Use use)
{
    std::array<int16_t, 64> amp{};
    for (size_t done = 0; done < alaw.size();)
    {
        const size_t n = std::min(amp.size(), alaw.size() - done);
        for (size_t i = 0; i < n; ++i)
            amp[i] = alaw_to_linear(alaw[done + i]);
        use(amp.data(), n, done);
        done += n;
    }
}

} // namespace

DualTone::DualTone(int low_hz, int high_hz, int level_dbm0)
    : DualTone(low_hz, high_hz, level_dbm0, level_dbm0)
{
}

DualTone::DualTone(int low_hz, int high_hz, int low_dbm0, int high_dbm0) : low_(low_hz), high_(high_hz)
{
    tone_gen_descriptor_t* desc =
        tone_gen_descriptor_init(nullptr, low_hz, low_dbm0, high_hz, high_dbm0, kToneMs, 0, 0, 0, 1);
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
    linear_blocks(alaw, [this](const int16_t* amp, size_t n, size_t) { dtmf_rx(state_, amp, int(n)); });
}

namespace
{

// Block headers come only with a zero chunk size; the state carries over
// from chunk to chunk.
constexpr int kAdpcmChunk = 64;

} // namespace

Adpcm::Adpcm() : state_(ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, kAdpcmChunk)) {}

Adpcm::~Adpcm()
{
    ima_adpcm_free(state_);
}

void Adpcm::encode(std::span<const uint8_t> alaw, std::span<uint8_t> out)
{
    std::array<int16_t, 64> amp{};
    size_t done = 0;
    while (done + 1 < alaw.size() && done / 2 < out.size())
    {
        const size_t n =
            std::min({amp.size(), (alaw.size() - done) & ~size_t(1), 2 * (out.size() - done / 2)});
        for (size_t i = 0; i < n; ++i)
            amp[i] = alaw_to_linear(alaw[done + i]);
        ima_adpcm_encode(state_, out.data() + done / 2, amp.data(), int(n));
        done += n;
    }
}

void Adpcm::decode(std::span<const uint8_t> adpcm, std::span<uint8_t> out)
{
    std::array<int16_t, 64> amp{};
    for (size_t done = 0; done < adpcm.size() && 2 * done + 1 < out.size();) // done: bytes
    {
        const size_t n = std::min({amp.size() / 2, adpcm.size() - done, (out.size() - 2 * done) / 2});
        const int got = ima_adpcm_decode(state_, amp.data(), adpcm.data() + done, int(n));
        for (size_t i = 0; i < 2 * n; ++i)
            out[2 * done + i] = linear_to_alaw(int(i) < got ? amp[i] : 0);
        done += n;
    }
}

FskReceiver::FskReceiver()
{
    framer_ = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, &FskReceiver::put_byte, this);
    state_ =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V23CH1], FSK_FRAME_MODE_ASYNC, async_rx_put_bit, framer_);
}

FskReceiver::~FskReceiver()
{
    fsk_rx_free(state_);
    async_rx_free(framer_);
}

void FskReceiver::put_byte(void* self, int byte)
{
    if (byte >= 0) // not a carrier report
        static_cast<FskReceiver*>(self)->got_.push_back(uint8_t(byte));
}

std::vector<uint8_t> FskReceiver::receive(std::span<const uint8_t> alaw)
{
    linear_blocks(alaw, [this](const int16_t* amp, size_t n, size_t) { fsk_rx(state_, amp, int(n)); });
    std::vector<uint8_t> out;
    out.swap(got_);
    return out;
}

std::vector<uint8_t> fsk_burst(std::span<const uint8_t> bytes, unsigned lead_bits)
{
    struct Bits
    {
        std::vector<uint8_t> bits;
        size_t at = 0;
        static int next(void* self)
        {
            auto* b = static_cast<Bits*>(self);
            return b->at < b->bits.size() ? b->bits[b->at++] : 1;
        }
    } b;
    b.bits.assign(lead_bits, 1);
    for (uint8_t v : bytes)
    {
        b.bits.push_back(0);
        for (int i = 0; i < 8; ++i)
            b.bits.push_back(uint8_t(v >> i & 1));
        b.bits.push_back(1);
    }
    b.bits.insert(b.bits.end(), 8, 1);
    fsk_tx_state_t* tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V23CH1], &Bits::next, &b);
    // 8000 samples a second at 1200 bit/s.
    const size_t samples = (b.bits.size() * 8000 + 1199) / 1200;
    std::vector<int16_t> amp(samples);
    const int got = fsk_tx(tx, amp.data(), int(samples));
    fsk_tx_free(tx);
    std::vector<uint8_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = linear_to_alaw(int(i) < got ? amp[i] : 0);
    return out;
}

} // namespace sim::dsp
