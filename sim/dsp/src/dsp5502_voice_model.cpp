#include "sim/dsp5502_voice_model.h"

#include <spandsp.h>

#include <algorithm>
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
constexpr uint32_t kToneBlock = 20;

constexpr uint16_t kModeBits = 0x0003;
constexpr uint16_t kModeNormal = 1;
constexpr uint16_t kToneOn = 0x0100;
constexpr uint16_t kRecordOn = 0x0010;
constexpr uint16_t kDtmfFlag = 0x0400;
constexpr uint16_t kDigitPresent = 0x40;

constexpr unsigned kTickSamples = 64;
constexpr unsigned kChunk = 32;
constexpr uint8_t kIdle = 0xFF;
constexpr int kToneLevel = -10;

// The play format (bits 1-2) or the record format (bits 5-6).
enum class Law
{
    A,
    Mu,
    Other,
};
Law law_of(unsigned bits)
{
    return bits == 0 ? Law::A : bits == 1 ? Law::Mu : Law::Other;
}

int16_t to_linear(Law law, uint8_t b)
{
    return law == Law::Mu ? ulaw_to_linear(b) : alaw_to_linear(b);
}
uint8_t to_code(Law law, int16_t s)
{
    return law == Law::Mu ? linear_to_ulaw(s) : linear_to_alaw(s);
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

struct Dsp5502VoiceModel::Slot
{
    Slot()
    {
        dtmf = dtmf_rx_init(nullptr, nullptr, nullptr);
        dtmf_rx_set_realtime_callback(dtmf, &Slot::on_digit, this);
    }
    ~Slot()
    {
        dtmf_rx_free(dtmf);
        stop_tone();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    static void on_digit(void* user, int code, int, int) { static_cast<Slot*>(user)->digit = code; }

    void stop_tone()
    {
        if (tone != nullptr)
            tone_gen_free(tone);
        if (tone_desc != nullptr)
            tone_gen_descriptor_free(tone_desc);
        tone = nullptr;
        tone_desc = nullptr;
        tone_low = tone_high = 0;
    }
    void start_tone(uint16_t low, uint16_t high)
    {
        if (tone != nullptr && low == tone_low && high == tone_high)
            return;
        stop_tone();
        const int f1 = low != 0 ? low : high;
        const int f2 = low != 0 ? high : 0;
        tone_desc = tone_gen_descriptor_init(nullptr, f1, kToneLevel, f2, kToneLevel, 1000, 0, 0, 0, 1);
        tone = tone_gen_init(nullptr, tone_desc);
        tone_low = low;
        tone_high = high;
    }

    dtmf_rx_state_t* dtmf = nullptr;
    int digit = 0;         // what the detector last confirmed, 0 for none
    uint16_t reported = 0; // the detector byte last reported
    uint16_t frame = 0;    // the record frame counter
    tone_gen_descriptor_t* tone_desc = nullptr;
    tone_gen_state_t* tone = nullptr;
    uint16_t tone_low = 0, tone_high = 0;
    std::array<uint8_t, kTickSamples> received{};
};

struct Dsp5502VoiceModel::Block
{
    bool taken = false;
    uint32_t start = 0; // ring offset of the block
    uint32_t length = 0;
    std::array<uint8_t, 32> header{};
};

Dsp5502VoiceModel::Dsp5502VoiceModel(Dsp& dsp, unsigned stream, Ports ports)
    : dsp_(dsp), stream_(stream), ports_(std::move(ports))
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
    std::array<int16_t, kTickSamples> linear{};
    for (unsigned ts = 1; ts <= kTimeslots; ++ts)
    {
        Slot& s = *slots_[ts];
        const uint16_t ctrl = dsp_.word(command(ts));
        const uint16_t vox = dsp_.word(command(ts) + kVoxCtrl);
        const Law law = law_of((vox >> 1) & 3);
        if ((ctrl & kToneOn) != 0)
        {
            const uint16_t low = dsp_.word(command(ts) + kToneBlock);
            const uint16_t high = dsp_.word(command(ts) + kToneBlock + 2);
            if (low == 0 && high == 0)
                continue;
            s.start_tone(low, high);
            const int got = tone_gen(s.tone, linear.data(), int(kTickSamples));
            std::fill(linear.begin() + std::max(got, 0), linear.end(), int16_t(0));
            for (unsigned i = 0; i < kTickSamples; ++i)
                out[i] = to_code(law == Law::Mu ? Law::Mu : Law::A, linear[i]);
            ports_.send(stream_ * 128 + ts, out);
            continue;
        }
        s.stop_tone();
        if (law == Law::Other)
            continue;
        bool any = false;
        out.fill(kIdle);
        for (unsigned k = 0; k < n; ++k)
        {
            const Block& b = blocks[k];
            const uint32_t off = uint32_t(ts == 1 ? b.header[0] >> 6 : b.header[ts]) * 16;
            if (off == 0 || off + kChunk > b.length)
                continue;
            for (uint32_t i = 0; i < kChunk; ++i)
                out[k * kChunk + i] = ring_byte(dsp_, b.start + off + i);
            any = true;
        }
        if (any)
            ports_.send(stream_ * 128 + ts, out);
    }
}

void Dsp5502VoiceModel::report(unsigned ts, uint16_t byte)
{
    uint16_t w = dsp_.word(kQueueIndex);
    if (w >= kStatusWords)
        w = 0;
    const uint16_t entry[2] = {uint16_t((ts - 1) | kDtmfFlag), byte};
    for (uint16_t e : entry)
    {
        dsp_.set_word(kStatusRing + 2u * w, e);
        w = uint16_t((w + 1) % kStatusWords);
    }
    dsp_.set_word(kQueueIndex, w);
    slots_[ts]->reported = byte;
}

void Dsp5502VoiceModel::receive_samples()
{
    std::array<int16_t, kTickSamples> linear{};
    std::vector<unsigned> recording;
    for (unsigned ts = 1; ts <= kTimeslots; ++ts)
    {
        Slot& s = *slots_[ts];
        s.received.fill(kIdle);
        ports_.take(stream_ * 128 + ts, s.received);
        const uint16_t vox = dsp_.word(command(ts) + kVoxCtrl);
        if ((vox & kRecordOn) != 0 && law_of((vox >> 5) & 3) != Law::Other)
            recording.push_back(ts);
        const uint16_t ctrl = dsp_.word(command(ts));
        if ((ctrl & kModeBits) != kModeNormal)
        {
            if (s.reported != 0)
                report(ts, 0);
            s.digit = 0;
            continue;
        }
        const Law law = law_of((vox >> 1) & 3) == Law::Mu ? Law::Mu : Law::A;
        for (unsigned i = 0; i < kTickSamples; ++i)
            linear[i] = to_linear(law, s.received[i]);
        dtmf_rx(s.dtmf, linear.data(), int(kTickSamples));
        const int index = keypad_index(s.digit);
        const uint16_t byte = index < 0 ? 0 : uint16_t(kDigitPresent | index);
        if (byte != s.reported)
            report(ts, byte);
    }
    uint32_t pos = uint32_t(dsp_.word(kRecordPointer)) * 2;
    pos = pos >= kRecordRing && pos < kRecordRing + kRecordBytes ? pos - kRecordRing : 0;
    pos -= pos % kRecordSize;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned ts : recording)
        {
            Slot& s = *slots_[ts];
            std::vector<uint16_t> record(kRecordSize / 2);
            record[0] = uint16_t((ts - 1) | (s.frame << 13));
            s.frame = uint16_t((s.frame + 1) & 7);
            for (unsigned i = 0; i < kChunk / 2; ++i)
                record[1 + i] =
                    uint16_t(s.received[half * kChunk + 2 * i] | s.received[half * kChunk + 2 * i + 1] << 8);
            dsp_.set_words(kRecordRing + pos, record);
            pos = (pos + kRecordSize) % kRecordBytes;
        }
    dsp_.set_word(kRecordPointer, uint16_t((kRecordRing + pos) / 2));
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

} // namespace sim::dsp
