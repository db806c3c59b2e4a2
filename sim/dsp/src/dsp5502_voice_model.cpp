#include "sim/dsp5502_voice_model.h"

#include "sim/r2_receiver.h"
#include "sim/tone_analysis.h"
#include "sim/voice_signal.h"

#include <spandsp.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace sim::dsp
{

namespace
{

constexpr uint32_t kStatusBlock = 0xDCE0;
constexpr uint32_t kPlayPointer = kStatusBlock;
constexpr uint32_t kRecordPointer = kStatusBlock + 2;
constexpr uint32_t kQueueIndex = kStatusBlock + 4;
constexpr uint32_t kConsumed = kStatusBlock + 6;
constexpr uint32_t kHostWritePos = kStatusBlock + 10;
constexpr uint32_t kHostBlocks = kStatusBlock + 12;

constexpr uint32_t kPlayRing = 0xC0B8;
constexpr uint32_t kPlayBytes = 7200;
constexpr uint32_t kRecordRing = 0xB040;
constexpr uint32_t kRecordBytes = 4216;
constexpr uint32_t kRecordSize = 34;
constexpr uint32_t kStatusRing = 0xA760;
constexpr uint16_t kStatusWords = 640;

constexpr uint32_t kCommandBase = 0x96C8;
constexpr uint32_t kCommandBytes = 46;
constexpr uint32_t kVoxCtrl = 4;
constexpr uint32_t kTaBlock = 10;
constexpr uint32_t kToneBlock = 20;
constexpr uint16_t kToneSendForm = 0x3F3F;

constexpr uint16_t kModeBits = 0x0003;
constexpr uint16_t kModeNormal = 1;
constexpr uint16_t kModeFsk = 0;
constexpr uint16_t kToneOn = 0x0100;
constexpr uint16_t kMeasureOn = 0x0010;
constexpr uint16_t kReportOn = 0x0020;
constexpr uint16_t kParamB = 0x0040;
constexpr uint16_t kParamA = 0x0080;
constexpr uint16_t kRecordOn = 0x0010;
constexpr uint16_t kRecordField = 0x00F0;
constexpr uint16_t kLevelFlag = 0x0040;
constexpr uint16_t kPairCFlag = 0x0080;
constexpr uint16_t kPairAFlag = 0x0100;
constexpr uint16_t kPairBFlag = 0x0200;
constexpr uint16_t kDtmfFlag = 0x0400;
constexpr unsigned kFskShift = 11;
constexpr size_t kFskPerEntry = 3;
constexpr uint16_t kEnergyFlag = 0x2000;
constexpr uint16_t kNoiseFlag = 0x4000;
constexpr uint16_t kDigitPresent = 0x40;

constexpr unsigned kTickSamples = 64;
constexpr unsigned kChunk = 32;
constexpr uint8_t kIdle = 0xFF;
constexpr int kToneLevel = -10;
constexpr uint32_t kAdpcmLongChunk = 10; // data words of the chunk with the second prefix pair
constexpr size_t kAdpcmBacklog = 4 * kTickSamples;

// The play format (bits 1-2) or the record format (bits 5-6).
enum class Law
{
    A,
    Mu,
    Adpcm,
    Other,
};
Law law_of(unsigned bits)
{
    return bits == 0 ? Law::A : bits == 1 ? Law::Mu : bits == 2 ? Law::Adpcm : Law::Other;
}

// A-law to the timeslot's law and back (the tone generator and the DTMF
// detector work on A-law).
uint8_t from_alaw(Law law, uint8_t b)
{
    return law == Law::Mu ? alaw_to_ulaw(b) : b;
}
uint8_t to_alaw(Law law, uint8_t b)
{
    return law == Law::Mu ? ulaw_to_alaw(b) : b;
}

// The keypad index of a digit, as the detector byte carries it.
int keypad_index(int digit)
{
    static constexpr char kKeypad[] = "123A456B789C*0#D";
    for (int i = 0; i < 16; ++i)
        if (kKeypad[i] == digit)
            return i;
    return -1;
}

uint32_t command(unsigned ts)
{
    return kCommandBase + (ts - 1) * kCommandBytes;
}

} // namespace

std::optional<uint32_t> dsp5502_voice_base(uint16_t board_code, unsigned dsp_index)
{
    const unsigned v = dsp_index;
    switch (board_code)
    {
    case 32:
    case 290:
    case 310:
        if (v >= 12 && v <= 19)
            return (v - 4) * 128;
        if (v >= 10 && v <= 11)
            return (v - 2) * 128;
        return std::nullopt;
    case 321:
    case 322:
    case 337:
        if (v >= 4 && v <= 19)
            return v * 128;
        return std::nullopt;
    case 325:
        if (v >= 4 && v <= 7)
            return v * 128;
        return std::nullopt;
    case 384:
        if (v >= 4 && v <= 19)
            return 2304 + (v - 4) * 128;
        return std::nullopt;
    case 300:
        if (v >= 12 && v <= 19)
            return (v - 4) * 128;
        if (v >= 4 && v <= 11)
            return (4 + (v - 4) / 2) * 128 + 32 * ((v - 4) & 1);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

struct Dsp5502VoiceModel::Slot
{
    SamplePort* port = nullptr;
    bool looked_up = false;
    std::unique_ptr<DtmfDetector> dtmf = std::make_unique<DtmfDetector>();
    R2Receiver r2;
    uint16_t reported = 0;     // the detector byte last reported
    uint16_t energy = 0;       // the energy word last reported
    uint16_t frame = 0;        // the record frame counter
    uint16_t record_field = 0; // the record field it counts for (0: not recording)
    std::unique_ptr<DualTone> tone;
    std::array<uint16_t, 3> tone_words{}; // the tone block the tone was made of
    std::array<uint8_t, kTickSamples> received{};
    // ADPCM play: the decoder and the samples decoded but not yet sent.
    std::unique_ptr<Adpcm> decoder;
    std::deque<uint8_t> decoded;
    // ADPCM record: the encoder, made afresh when the record field turns to
    // ADPCM.
    std::unique_ptr<Adpcm> encoder;
    // Tone analysis: what was last reported of the level and the three pairs
    // (none: not reported since its bit came on).
    ToneAnalyser analyser;
    std::optional<uint16_t> level;
    std::array<std::optional<std::array<uint16_t, 2>>, 3> pairs;
    std::unique_ptr<FskReceiver> fsk;
};

struct Dsp5502VoiceModel::Block
{
    bool taken = false;
    uint32_t start = 0; // ring offset of the block
    uint32_t length = 0;
    std::array<uint8_t, 32> header{};
};

Dsp5502VoiceModel::Dsp5502VoiceModel(Dsp& dsp, uint32_t base, PortAt port)
    : dsp_(dsp), base_(base), port_(std::move(port))
{
    for (unsigned ts = 1; ts <= kTimeslots; ++ts)
        slots_[ts] = std::make_unique<Slot>();
    dsp_.set_words(kStatusBlock, {uint16_t(kPlayRing / 2), uint16_t(kRecordRing / 2), 0, 0, 0, 0, 0});
}

Dsp5502VoiceModel::~Dsp5502VoiceModel() = default;

namespace
{

uint8_t ring_byte(const Dsp& dsp, uint32_t offset)
{
    const uint32_t a = kPlayRing + offset % kPlayBytes;
    const uint16_t w = dsp.word(a & ~1u);
    return uint8_t((a & 1) != 0 ? w >> 8 : w);
}

} // namespace

SamplePort* Dsp5502VoiceModel::port(unsigned ts)
{
    Slot& s = *slots_[ts];
    if (!s.looked_up && port_)
        s.port = port_(base_ + ts);
    s.looked_up = true;
    return s.port;
}

void Dsp5502VoiceModel::send(unsigned ts, std::span<const uint8_t> samples)
{
    if (SamplePort* p = port(ts))
        p->send(samples);
}

bool Dsp5502VoiceModel::take_block(Block& b)
{
    const uint16_t consumed = dsp_.word(kConsumed);
    const uint16_t host = dsp_.word(kHostBlocks);
    if (consumed == host)
        return false;
    const uint32_t p = uint32_t(dsp_.word(kPlayPointer)) * 2;
    const auto resync = [this, host]
    {
        dsp_.set_word(kPlayPointer,
                      uint16_t((kPlayRing + (uint32_t(dsp_.word(kHostWritePos)) * 2) % kPlayBytes) / 2));
        dsp_.set_word(kConsumed, host);
        return false;
    };
    if (p < kPlayRing || p >= kPlayRing + kPlayBytes)
        return resync();
    b.start = p - kPlayRing;
    for (uint32_t i = 0; i < b.header.size(); ++i)
        b.header[i] = ring_byte(dsp_, b.start + i);
    b.length = uint32_t(b.header[0] & 0x3F) * 16;
    if (b.length < b.header.size())
        return resync();
    b.taken = true;
    dsp_.set_word(kPlayPointer, uint16_t((kPlayRing + (b.start + b.length) % kPlayBytes) / 2));
    dsp_.set_word(kConsumed, uint16_t(consumed + 1));
    return true;
}

void Dsp5502VoiceModel::send_samples(const std::array<Block, 2>& blocks, unsigned n)
{
    std::array<uint8_t, kTickSamples> out{};
    for (unsigned ts = 1; ts <= kTimeslots; ++ts)
    {
        Slot& s = *slots_[ts];
        const uint16_t ctrl = dsp_.word(command(ts));
        const uint16_t vox = dsp_.word(command(ts) + kVoxCtrl);
        const Law law = law_of((vox >> 1) & 3);
        if (law != Law::Adpcm)
        {
            s.decoder.reset();
            s.decoded.clear();
        }
        if ((ctrl & kToneOn) != 0)
        {
            // The tone in place of the play, silence without a frequency.
            send_tone(ts, law == Law::Mu);
            continue;
        }
        s.tone.reset();
        if (law == Law::Adpcm)
        {
            play_adpcm(ts, blocks, n);
            continue;
        }
        if (law == Law::Other)
            continue;
        bool any = false;
        out.fill(kIdle);
        for (unsigned k = 0; k < n; ++k)
        {
            const Block& b = blocks[k];
            const uint32_t off = chunk_offset(b, ts);
            if (off == 0)
                continue;
            for (uint32_t i = 0; i < kChunk; ++i)
                out[k * kChunk + i] = ring_byte(dsp_, b.start + off + i);
            any = true;
        }
        if (any)
            send(ts, out);
    }
}

uint32_t Dsp5502VoiceModel::chunk_offset(const Block& b, unsigned ts)
{
    const uint32_t off = uint32_t(ts == 1 ? b.header[0] >> 6 : b.header[ts]) * 16;
    return off == 0 || off + kChunk > b.length ? 0 : off;
}

void Dsp5502VoiceModel::send_tone(unsigned ts, bool mu)
{
    Slot& s = *slots_[ts];
    const std::array<uint16_t, 3> t = {dsp_.word(command(ts) + kToneBlock),
                                       dsp_.word(command(ts) + kToneBlock + 2),
                                       dsp_.word(command(ts) + kToneBlock + 4)};
    int low = t[0], high = t[1], low_dbm0 = kToneLevel, high_dbm0 = kToneLevel;
    if (t[2] != kToneSendForm)
    {
        low = user_tone_hz(t[2] & 0xFF);
        high = user_tone_hz(t[2] >> 8);
        low_dbm0 = user_tone_dbm0(t[0]);
        high_dbm0 = user_tone_dbm0(t[1]);
    }
    if (low == 0 && high == 0)
    {
        s.tone.reset();
        return;
    }
    if (!s.tone || t != s.tone_words)
        s.tone = std::make_unique<DualTone>(low, high, low_dbm0, high_dbm0);
    s.tone_words = t;
    std::array<uint8_t, kTickSamples> out{};
    s.tone->generate(out);
    for (uint8_t& b : out)
        b = from_alaw(mu ? Law::Mu : Law::A, b);
    send(ts, out);
}

void Dsp5502VoiceModel::play_adpcm(unsigned ts, const std::array<Block, 2>& blocks, unsigned n)
{
    Slot& s = *slots_[ts];
    if (!s.decoder)
        s.decoder = std::make_unique<Adpcm>();
    for (unsigned k = 0; k < n; ++k)
    {
        const Block& b = blocks[k];
        const uint32_t off = chunk_offset(b, ts);
        if (off == 0)
            continue;
        const uint32_t words = ring_byte(dsp_, b.start + off);
        const uint32_t data = words == kAdpcmLongChunk ? 4 : 2;
        if (words == 0 || data + 2 * words > kChunk)
            continue;
        std::vector<uint8_t> coded(2 * words), samples(4 * words);
        for (uint32_t i = 0; i < coded.size(); ++i)
            coded[i] = ring_byte(dsp_, b.start + off + data + i);
        s.decoder->decode(coded, samples);
        s.decoded.insert(s.decoded.end(), samples.begin(), samples.end());
    }
    while (s.decoded.size() > kAdpcmBacklog)
        s.decoded.pop_front();
    std::array<uint8_t, kTickSamples> out{};
    const size_t m = std::min(out.size(), s.decoded.size());
    if (m == 0)
        return;
    std::copy_n(s.decoded.begin(), m, out.begin());
    s.decoded.erase(s.decoded.begin(), s.decoded.begin() + long(m));
    send(ts, std::span<const uint8_t>(out.data(), m));
}

void Dsp5502VoiceModel::report(unsigned ts, uint16_t flags, std::span<const uint16_t> data)
{
    uint16_t w = dsp_.word(kQueueIndex);
    if (w >= kStatusWords)
        w = 0;
    const auto put = [&](uint16_t e)
    {
        dsp_.set_word(kStatusRing + 2u * w, e);
        w = uint16_t((w + 1) % kStatusWords);
    };
    put(uint16_t((ts - 1) | flags));
    for (uint16_t e : data)
        put(e);
    dsp_.set_word(kQueueIndex, w);
}

void Dsp5502VoiceModel::receive_samples()
{
    std::vector<unsigned> recording;
    for (unsigned ts = 1; ts <= kTimeslots; ++ts)
    {
        Slot& s = *slots_[ts];
        s.received.fill(kIdle);
        if (SamplePort* p = port(ts))
            p->take(s.received);
        const uint16_t vox = dsp_.word(command(ts) + kVoxCtrl);
        const Law rec_law = law_of((vox >> 5) & 3);
        if ((vox & kRecordOn) == 0 || rec_law != Law::Adpcm)
            s.encoder.reset();
        const uint16_t field = (vox & kRecordOn) != 0 ? uint16_t(vox & kRecordField) : 0;
        if (field != s.record_field)
            s.frame = 0;
        s.record_field = field;
        if ((vox & kRecordOn) != 0 && rec_law != Law::Other)
            recording.push_back(ts);
        detect(ts);
    }
    uint32_t pos = uint32_t(dsp_.word(kRecordPointer)) * 2;
    pos = pos >= kRecordRing && pos < kRecordRing + kRecordBytes ? pos - kRecordRing : 0;
    pos -= pos % kRecordSize;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned ts : recording)
        {
            Slot& s = *slots_[ts];
            std::array<uint8_t, kChunk> data{};
            const uint16_t vox = dsp_.word(command(ts) + kVoxCtrl);
            if (law_of((vox >> 5) & 3) == Law::Adpcm)
            {
                // The tick's 64 samples in one record.
                if (half == 1)
                    continue;
                if (!s.encoder)
                    s.encoder = std::make_unique<Adpcm>();
                s.encoder->encode(s.received, data);
            }
            else
                std::copy_n(s.received.begin() + half * kChunk, kChunk, data.begin());
            std::vector<uint16_t> record(kRecordSize / 2);
            record[0] = uint16_t((ts - 1) | (s.frame << 13));
            s.frame = uint16_t((s.frame + 1) & 7);
            for (unsigned i = 0; i < kChunk / 2; ++i)
                record[1 + i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
            dsp_.set_words(kRecordRing + pos, record);
            pos = (pos + kRecordSize) % kRecordBytes;
        }
    dsp_.set_word(kRecordPointer, uint16_t((kRecordRing + pos) / 2));
}

void Dsp5502VoiceModel::detect(unsigned ts)
{
    Slot& s = *slots_[ts];
    const uint32_t c = command(ts);
    const uint16_t ctrl = dsp_.word(c);
    const uint16_t vox = dsp_.word(c + kVoxCtrl);
    const Law law = law_of((vox >> 1) & 3);
    std::array<uint8_t, kTickSamples> alaw{};
    for (unsigned i = 0; i < kTickSamples; ++i)
        alaw[i] = to_alaw(law, s.received[i]);
    const uint16_t mode = ctrl & kModeBits;
    if (mode != kModeFsk)
        s.fsk.reset();
    if (mode != kModeNormal && mode != kModeFsk)
    {
        // The R2 receiver in place of the DTMF detector.
        s.level.reset();
        s.pairs = {};
        const uint8_t x = s.r2.receive(dsp5502_r2_direction(ctrl), alaw);
        const uint16_t r2 = x ? uint16_t(kDigitPresent | x) : 0;
        if (s.reported != r2)
        {
            const uint16_t byte[] = {r2};
            report(ts, kDtmfFlag, byte);
            s.reported = r2;
            s.dtmf = std::make_unique<DtmfDetector>();
        }
        return;
    }
    if (mode != kModeNormal)
    {
        s.level.reset();
        s.pairs = {};
        if (s.reported != 0)
        {
            const uint16_t none[] = {0};
            report(ts, kDtmfFlag, none);
            s.reported = 0;
            s.dtmf = std::make_unique<DtmfDetector>();
        }
        if (mode == kModeFsk && ctrl != 0)
            receive_fsk(ts, alaw);
        return;
    }
    s.dtmf->receive(alaw);
    s.analyser.receive(alaw);
    // The data words in the order of their flags: level, pair C, pair A,
    // pair B, DTMF, energy, noise.
    uint16_t flags = 0;
    std::vector<uint16_t> data;
    const uint16_t level = uint16_t(s.analyser.level() >> 16);
    if ((ctrl & kMeasureOn) == 0)
        s.level.reset();
    else if (s.level != level)
    {
        flags |= kLevelFlag;
        data.push_back(level);
        s.level = level;
    }
    const auto freq = [&](uint32_t k) { return int(dsp_.word(c + kTaBlock + 2 * k) & 0x0FFF); };
    std::array<std::array<uint16_t, 2>, 3> now{};
    const std::array<bool, 3> on = {(ctrl & kReportOn) != 0 && (ctrl & kParamA) != 0, (ctrl & kReportOn) != 0,
                                    (ctrl & kReportOn) != 0 && (ctrl & kParamB) != 0};
    if (on[0])
    {
        const ToneAnalyser::Peak peak = s.analyser.peak();
        now[0] = {peak.level, peak.hz};
    }
    if (on[1])
        now[1] = {s.analyser.level_at(freq(0)), s.analyser.level_at(freq(1))};
    if (on[2])
        now[2] = {s.analyser.level_at(freq(2)), s.analyser.level_at(freq(3))};
    const uint16_t pair_flags[] = {kPairCFlag, kPairAFlag, kPairBFlag};
    for (size_t k = 0; k < 3; ++k)
    {
        if (!on[k])
            s.pairs[k].reset();
        else if (s.pairs[k] != now[k])
        {
            flags |= pair_flags[k];
            data.insert(data.end(), now[k].begin(), now[k].end());
            s.pairs[k] = now[k];
        }
    }
    const int index = keypad_index(s.dtmf->key());
    const uint16_t byte = index < 0 ? 0 : uint16_t(kDigitPresent | index);
    if (byte != s.reported)
    {
        flags |= kDtmfFlag;
        data.push_back(byte);
        s.reported = byte;
    }
    const uint16_t energy = uint16_t(mean_square(alaw) >> 16);
    if (energy != s.energy)
    {
        flags |= kEnergyFlag | kNoiseFlag;
        data.push_back(energy);
        data.push_back(energy);
        s.energy = energy;
    }
    if (flags != 0)
        report(ts, flags, data);
}

void Dsp5502VoiceModel::receive_fsk(unsigned ts, std::span<const uint8_t> alaw)
{
    Slot& s = *slots_[ts];
    if (!s.fsk)
        s.fsk = std::make_unique<FskReceiver>();
    const std::vector<uint8_t> bytes = s.fsk->receive(alaw);
    for (size_t at = 0; at < bytes.size(); at += kFskPerEntry)
    {
        const size_t n = std::min(kFskPerEntry, bytes.size() - at);
        std::vector<uint16_t> data;
        for (size_t i = 0; i < n; i += 2)
            data.push_back(uint16_t(bytes[at + i] | (i + 1 < n ? bytes[at + i + 1] << 8 : 0)));
        report(ts, uint16_t(n << kFskShift), data);
    }
}

void Dsp5502VoiceModel::tick()
{
    std::array<Block, 2> blocks{};
    unsigned n = 0;
    while (n < blocks.size() && take_block(blocks[n]))
        ++n;
    send_samples(blocks, n);
    receive_samples();
}

std::unique_ptr<FirmwareModel> make_dsp5502_voice_model(const ModelSite& site)
{
    const std::optional<uint32_t> base = dsp5502_voice_base(site.board_code, site.dsp_index);
    if (site.dsp.kind() != DspKind::Dsp5502 || !base)
        return nullptr;
    return std::make_unique<Dsp5502VoiceModel>(site.dsp, *base, site.port);
}

} // namespace sim::dsp
