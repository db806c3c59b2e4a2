#include "sim/host_voice_model.h"

#include "sim/r2_receiver.h"
#include "sim/tone_analysis.h"

#include <spandsp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace sim::dsp
{

namespace
{

constexpr uint16_t kRecordNibble = 0x00F0;
constexpr uint16_t kRecordALaw = 0x0080, kRecordMuLaw = 0x0090, kRecordAdpcm = 0x00A0;
constexpr uint16_t kToneSendForm = 0x8000;
constexpr uint16_t kR2ToneForm = 0x3F3F;
constexpr uint16_t kDtmfPresent = 0x8000;
constexpr uint16_t kFskOn = 1;
constexpr uint16_t kFskRingBytes = 2 * kFskRingWords;
constexpr int kToneLevel = -10;
constexpr uint8_t kALawSilence = 0xD5;
constexpr unsigned kUnityGain = 16;
constexpr std::string_view kKeypad = "123A456B789C*0#D";

} // namespace

struct HostVoiceModel::Channel
{
    HostVoiceChannel words;
    SamplePort* port = nullptr;
    std::unique_ptr<HostPlayModel> play;
    std::array<uint8_t, 64> played{};
    size_t played_n = 0;
    DtmfDetector dtmf;
    R2Receiver r2;
    std::unique_ptr<DualTone> tone;
    std::array<uint16_t, 3> tone_words{}; // the tone-command block the tone was made of
    ToneAnalyser analyser;
    uint16_t recording = 0; // the record nibble
    std::unique_ptr<Adpcm> adpcm;
    std::unique_ptr<FskReceiver> fsk;
    uint16_t fsk_at = 0; // the FSK write position
};

HostVoiceModel::HostVoiceModel(const ModelSite& site) : dsp_(site.dsp)
{
    for (const HostVoiceChannel& w : host_voice_channels(site.board_code, site.dsp_index))
    {
        SamplePort* port = site.port ? site.port(w.position) : nullptr;
        if (!port)
            continue;
        auto c = std::make_unique<Channel>();
        c->words = w;
        c->port = port;
        Channel* raw = c.get();
        c->play = std::make_unique<HostPlayModel>(
            dsp_, HostPlayModel::Channel{w.control_word, w.play_pointer, w.play_ring, kHostRingWords},
            [raw](std::span<const uint8_t> s)
            {
                raw->played_n = std::min(s.size(), raw->played.size());
                std::memcpy(raw->played.data(), s.data(), raw->played_n);
            });
        channels_.push_back(std::move(c));
    }
}

HostVoiceModel::~HostVoiceModel() = default;

void HostVoiceModel::tick()
{
    status_ = status_ == 1 ? 2 : 1;
    for (auto& c : channels_)
        tick(*c);
}

void HostVoiceModel::tick(Channel& c)
{
    const HostVoiceChannel& w = c.words;
    std::array<uint8_t, 64> rx{};
    const size_t got = c.port->take(rx);

    // The DTMF detector, which hears silence for what did not come, and the
    // status word.
    std::array<uint8_t, 64> heard;
    heard.fill(kALawSilence);
    std::memcpy(heard.data(), rx.data(), got);
    c.dtmf.receive(heard);
    uint16_t detector = 0;
    if (c.dtmf.key() != 0)
        if (const size_t k = kKeypad.find(c.dtmf.key()); k != std::string_view::npos)
            detector = uint16_t(kDtmfPresent | k);
    const R2Direction r2 = host_r2_direction(dsp_.word(w.mode));
    if (const uint8_t x = c.r2.receive(r2, heard); r2 != R2Direction::None)
        detector = x ? uint16_t(kDtmfPresent | x) : 0;
    dsp_.set_word(status_ == 1 ? w.level0 - 1 : w.detector, detector);
    dsp_.set_word(w.status, status_);

    // The energy words: both values of the event block, high half first.
    const uint32_t energy = mean_square(heard);
    for (uint32_t v = 0; v < 2; ++v)
    {
        dsp_.set_word(w.event + 2 * v, uint16_t(energy >> 16));
        dsp_.set_word(w.event + 2 * v + 1, uint16_t(energy));
    }

    analyse(c, heard);

    record(c, rx, got, heard);
    receive_fsk(c, heard);

    // Play, and the tone in its place.
    play(c);
}

void HostVoiceModel::record(Channel& c, std::array<uint8_t, 64> rx, size_t got, std::array<uint8_t, 64> heard)
{
    const HostVoiceChannel& w = c.words;
    apply_record_gain(dsp_.word(w.voice_write), std::span<uint8_t>(rx.data(), got));
    apply_record_gain(dsp_.word(w.voice_write), heard);
    const uint16_t nibble = dsp_.word(w.control_word) & kRecordNibble;
    const bool on = nibble == kRecordALaw || nibble == kRecordMuLaw || nibble == kRecordAdpcm;
    const uint32_t start = w.record_ring, end = w.record_ring + kHostRingWords;
    if (on && nibble != c.recording)
    {
        dsp_.set_word(w.voice_read, uint16_t(start));
        c.adpcm.reset();
    }
    c.recording = on ? nibble : 0;
    if (on)
    {
        // ADPCM codes the whole tick, silence for what did not come.
        std::array<uint8_t, 32> coded{};
        std::span<const uint8_t> bytes(rx.data(), got);
        if (nibble == kRecordAdpcm)
        {
            if (!c.adpcm)
                c.adpcm = std::make_unique<Adpcm>();
            c.adpcm->encode(heard, coded);
            bytes = coded;
        }
        uint32_t p = dsp_.word(w.voice_read);
        if (p < start || p >= end)
            p = start;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        {
            dsp_.set_word(p, uint16_t(bytes[i] | bytes[i + 1] << 8));
            if (++p == end)
                p = start;
        }
        dsp_.set_word(w.voice_read, uint16_t(p));
    }
}

void HostVoiceModel::play(Channel& c)
{
    const HostVoiceChannel& w = c.words;
    c.played_n = 0;
    c.play->tick();
    const std::array<uint16_t, 3> t = {dsp_.word(w.tone_command), dsp_.word(w.tone_command + 1),
                                       dsp_.word(w.tone_command + 2)};
    if (t[0] == 0)
        c.tone.reset();
    else if (!c.tone || t != c.tone_words)
    {
        if ((t[0] & kToneSendForm) != 0 || t[0] == kR2ToneForm)
            c.tone = std::make_unique<DualTone>(t[1], t[2], kToneLevel);
        else
            c.tone = std::make_unique<DualTone>(user_tone_hz(t[0] & 0xFF), user_tone_hz(t[0] >> 8),
                                                user_tone_dbm0(t[1]), user_tone_dbm0(t[2]));
    }
    c.tone_words = t;
    if (c.tone)
    {
        std::array<uint8_t, 64> tone{};
        c.tone->generate(tone);
        c.port->send(tone);
    }
    else if (c.played_n)
        c.port->send(std::span<const uint8_t>(c.played.data(), c.played_n));
}

void HostVoiceModel::analyse(Channel& c, std::span<const uint8_t> heard)
{
    const HostVoiceChannel& w = c.words;
    c.analyser.receive(heard);
    std::vector<uint16_t> result(8);
    const ShiftedLevel level = shifted_level(c.analyser.level());
    result[0] = level.shift;
    result[1] = level.mantissa;
    for (uint32_t k = 0; k < 4; ++k)
        result[2 + k] = c.analyser.level_at(dsp_.word(w.ta_parameters + k));
    if (dsp_.word(w.ta_parameters + 6) != 0)
    {
        const ToneAnalyser::Peak peak = c.analyser.peak();
        result[6] = peak.hz;
        result[7] = peak.level;
    }
    dsp_.set_words(status_ == 1 ? w.level0 : w.level1, result);
}

void HostVoiceModel::apply_record_gain(uint16_t gain_word, std::span<uint8_t> samples)
{
    const unsigned g = gain_word & 0xFF;
    if (g == 0 || g == kUnityGain)
        return;
    for (uint8_t& b : samples)
        b = linear_to_alaw(
            int16_t(std::clamp(int(alaw_to_linear(b)) * int(g) / int(kUnityGain), -32768, 32767)));
}

void HostVoiceModel::receive_fsk(Channel& c, std::span<const uint8_t> heard)
{
    const HostVoiceChannel& w = c.words;
    if (dsp_.word(w.fft_mode) != kFskOn)
    {
        // A stopped receiver leaves the write position at 0, where the
        // driver's next start expects it before the DSP has run again.
        if (c.fsk)
            dsp_.set_word(w.fsk_pointer, 0);
        c.fsk.reset();
        return;
    }
    if (!c.fsk)
    {
        c.fsk = std::make_unique<FskReceiver>();
        c.fsk_at = 0;
    }
    for (uint8_t b : c.fsk->receive(heard))
    {
        const uint32_t at = w.fsk_ring + c.fsk_at / 2;
        const uint16_t old = dsp_.word(at);
        dsp_.set_word(at, c.fsk_at % 2 ? uint16_t((old & 0x00FF) | b << 8) : uint16_t((old & 0xFF00) | b));
        c.fsk_at = uint16_t((c.fsk_at + 1) % kFskRingBytes);
    }
    dsp_.set_word(w.fsk_pointer, c.fsk_at);
}

std::unique_ptr<FirmwareModel> make_host_voice_model(const ModelSite& site)
{
    if (site.dsp.kind() != DspKind::HostPort || host_voice_channels(site.board_code, site.dsp_index).empty())
        return nullptr;
    return std::make_unique<HostVoiceModel>(site);
}

} // namespace sim::dsp
