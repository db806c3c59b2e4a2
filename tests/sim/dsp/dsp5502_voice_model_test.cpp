// The voice model of a DSP5502 span DSP on a bare DSP's memory: the words and
// blocks the driver's side would write are set by the test, the samples of
// the TDM positions (stream 8) are a queue per position.
#include "fake_sample_port.h"
#include "sim/dsp5502_voice_model.h"
#include "sim/voice_signal.h"

#include <spandsp.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{

using sim::dsp::Dsp;
using sim::dsp::Dsp5502VoiceModel;
using sim::dsp::DspKind;
using Bytes = std::vector<uint8_t>;

using dsp_test::FakePort;

class SpanVoiceDsp : public ::testing::Test
{
  protected:
    SpanVoiceDsp() : dsp(DspKind::Dsp5502) {}

    void Start()
    {
        model =
            std::make_unique<Dsp5502VoiceModel>(dsp, 8 * 128, [this](uint32_t pos) { return &ports[pos]; });
    }

    // What each position sent, the positions that sent nothing left out.
    std::map<uint32_t, Bytes> Sent()
    {
        std::map<uint32_t, Bytes> out;
        for (auto& [pos, p] : ports)
            if (!p.sent.empty())
                out[pos] = p.sent;
        return out;
    }
    void ClearSent()
    {
        for (auto& [pos, p] : ports)
            p.sent.clear();
    }

    // Bytes into DSP memory from an even byte address, two to a word.
    void SetBytes(uint32_t at, const Bytes& b)
    {
        for (size_t i = 0; i < b.size(); i += 2)
            dsp.set_word(at + uint32_t(i), uint16_t(b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0)));
    }
    static Bytes Run(uint8_t first, size_t n)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t(first + i);
        return b;
    }
    // The entries of the status queue from ring word `from` up to the write
    // index: the status word and the data words its flags announce.
    std::vector<std::vector<uint16_t>> Entries(uint16_t from = 0)
    {
        std::vector<std::vector<uint16_t>> out;
        const uint16_t end = dsp.word(0xDCE4);
        uint16_t k = from;
        const auto next = [&]
        {
            const uint16_t w = dsp.word(0xA760 + 2u * k);
            k = uint16_t((k + 1) % 640);
            return w;
        };
        while (k != end)
        {
            std::vector<uint16_t> e{next()};
            const unsigned f = (e[0] >> 11) & 3;
            const int n = ((e[0] >> 6) & 1) + 2 * ((e[0] >> 7) & 1) + 2 * ((e[0] >> 8) & 1) +
                          2 * ((e[0] >> 9) & 1) + ((e[0] >> 10) & 1) +
                          int(f == 3   ? 2
                              : f != 0 ? 1
                                       : 0) +
                          ((e[0] >> 13) & 1) + ((e[0] >> 14) & 1) + ((e[0] >> 15) & 1);
            for (int i = 0; i < n; ++i)
                e.push_back(next());
            out.push_back(e);
        }
        return out;
    }
    // The DTMF detector bytes reported for a timeslot, in order.
    std::vector<uint16_t> DtmfBytes(unsigned ts, uint16_t from = 0)
    {
        std::vector<uint16_t> out;
        for (const auto& e : Entries(from))
            if ((e[0] & 0x3F) == ts - 1 && (e[0] & 0x400) != 0)
                out.push_back(e[1]);
        return out;
    }
    void Hear(uint32_t pos, const Bytes& b) { ports[pos].in.insert(ports[pos].in.end(), b.begin(), b.end()); }

    Dsp dsp;
    std::map<uint32_t, FakePort> ports;
    std::unique_ptr<Dsp5502VoiceModel> model;
};

TEST_F(SpanVoiceDsp, AtItsStartThePointersStandAtTheRingsStartsAndNoBlockIsOutstanding)
{
    dsp.set_words(0xDCE0, {1, 2, 3, 4, 5, 6, 7});
    Start();
    EXPECT_EQ(dsp.words(0xDCE0, 7), (std::vector<uint16_t>{0x605C, 0x5820, 0, 0, 0, 0, 0}));
    model->tick();
    EXPECT_TRUE(Sent().empty()) << "nothing to play";
}

TEST_F(SpanVoiceDsp, PlaysTwoBlocksATickEachTimeslotFromItsChunk)
{
    Start();
    dsp.set_word(0x96CC, 0x0001); // timeslot 1 plays A-law
    dsp.set_word(0x9784, 0x0003); // timeslot 5 plays mu-law
    // Block 0: timeslots 1 and 5, 96 bytes; block 1: timeslot 1, 64 bytes.
    Bytes b0(32, 0);
    b0[0] = 0x80 | 6;
    b0[5] = 4;
    SetBytes(0xC0B8, b0);
    SetBytes(0xC0B8 + 32, Run(0x10, 32));
    SetBytes(0xC0B8 + 64, Run(0x50, 32));
    Bytes b1(32, 0);
    b1[0] = 0x80 | 4;
    b1[1] = 1;
    SetBytes(0xC0B8 + 96, b1);
    SetBytes(0xC0B8 + 128, Run(0x30, 32));
    dsp.set_words(0xDCEA, {80, 2});
    model->tick();
    Bytes ts1 = Run(0x10, 32), ts5 = Run(0x50, 32);
    const Bytes second = Run(0x30, 32);
    ts1.insert(ts1.end(), second.begin(), second.end());
    ts5.insert(ts5.end(), 32, 0xFF);
    EXPECT_EQ(ports[1025].sent, ts1);
    EXPECT_EQ(ports[1029].sent, ts5) << "a block without its chunk is 32 idle samples";
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(dsp.word(0xDCE0), 0x60AC);
    EXPECT_EQ(dsp.word(0xDCE6), 2);
    ClearSent();
    model->tick();
    EXPECT_TRUE(Sent().empty()) << "no block outstanding";
}

TEST_F(SpanVoiceDsp, TakesAtMostTwoBlocksATickAndFollowsTheRingAcrossItsEnd)
{
    Start();
    dsp.set_word(0x96CC, 0x0001);
    // Three blocks of timeslot 1, 64 bytes each, the first at ring offset
    // 7104: the second's header ends the ring, its data begins it.
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint32_t at = (7104 + 64 * k) % 7200;
        Bytes h(32, 0);
        h[0] = 0x80 | 4;
        SetBytes(0xC0B8 + at, h);
        SetBytes(0xC0B8 + (at + 32) % 7200, Run(uint8_t(0x20 * (k + 1)), 32));
    }
    dsp.set_words(0xDCE0, {0x6E3C, 0x5820, 0, 7});
    dsp.set_words(0xDCEA, {64, 10});
    model->tick();
    ASSERT_EQ(ports[1025].sent.size(), 64u);
    EXPECT_EQ(Bytes(ports[1025].sent.begin() + 32, ports[1025].sent.end()), Run(0x40, 32))
        << "data across the end";
    EXPECT_EQ(dsp.word(0xDCE0), 0x605C + 16);
    EXPECT_EQ(dsp.word(0xDCE6), 9);
    ClearSent();
    model->tick();
    Bytes last = Run(0x60, 32);
    last.insert(last.end(), 32, 0xFF);
    EXPECT_EQ(ports[1025].sent, last) << "one block left";
    EXPECT_EQ(dsp.word(0xDCE0), 0x605C + 48);
    EXPECT_EQ(dsp.word(0xDCE6), 10);
}

TEST_F(SpanVoiceDsp, ABlockWithoutLengthMakesTheDspTakeTheDriversPosition)
{
    Start();
    dsp.set_word(0x96CC, 0x0001);
    dsp.set_words(0xDCEA, {100, 3});
    model->tick();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(dsp.word(0xDCE0), 0x605C + 100);
    EXPECT_EQ(dsp.word(0xDCE6), 3);
}

// The tone bit takes the timeslot's play away even when the tone block
// names no frequency (a user tone of indexes beyond 8).
TEST_F(SpanVoiceDsp, TheToneBitSilencesThePlayWithoutAFrequency)
{
    Start();
    dsp.set_word(0x96CC, 0x0001); // timeslot 1 plays A-law
    dsp.set_words(0x96DC, {8, 8, 0x0909});
    dsp.set_word(0x96C8, 0x0101);
    Bytes h(32, 0);
    h[0] = 0x80 | 4;
    SetBytes(0xC0B8, h);
    SetBytes(0xC0B8 + 32, Run(0x10, 32));
    dsp.set_words(0xDCEA, {32, 1});
    model->tick();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(dsp.word(0xDCE6), 1) << "the block is consumed";
}

// An ADPCM chunk: its data word count (8, or 10 with a second prefix pair),
// then the coded bytes, two samples to a byte; 72 samples in two blocks go
// out 64 in the tick and the 8 left in the next.
TEST_F(SpanVoiceDsp, PlaysAdpcmChunksOfSixteenAndTwentyBytes)
{
    Start();
    dsp.set_word(0x96CC, 0x0005); // timeslot 1 plays ADPCM
    Bytes tone(72);
    sim::dsp::DualTone(852, 1209, -10).generate(tone);
    Bytes coded(36);
    sim::dsp::Adpcm().encode(tone, coded);
    Bytes h(32, 0);
    h[0] = 0x80 | 4;
    SetBytes(0xC0B8, h);
    Bytes c0 = {8, 0};
    c0.insert(c0.end(), coded.begin(), coded.begin() + 16);
    c0.resize(32, 0xA5);
    SetBytes(0xC0B8 + 32, c0);
    SetBytes(0xC0B8 + 64, h);
    Bytes c1 = {10, 0, 3, 0};
    c1.insert(c1.end(), coded.begin() + 16, coded.end());
    c1.resize(32, 0xA5);
    SetBytes(0xC0B8 + 96, c1);
    dsp.set_words(0xDCEA, {64, 2});
    model->tick();
    Bytes heard(72);
    sim::dsp::Adpcm().decode(coded, heard);
    EXPECT_EQ(ports[1025].sent, Bytes(heard.begin(), heard.begin() + 64));
    EXPECT_EQ(dsp.word(0xDCE6), 2);
    ClearSent();
    model->tick();
    EXPECT_EQ(ports[1025].sent, Bytes(heard.begin() + 64, heard.end())) << "the rest in the next tick";
    ClearSent();
    model->tick();
    EXPECT_TRUE(Sent().empty());
}

// A-law 0xD7 is 40: IMA ADPCM from step 7 codes 40, 40, 40, 40 as 7, 7, 8,
// 0, the first of a byte in its high nibble; the tick's 64 samples make one
// record, and the frame counter counts the records from 0 (also after an
// A-law record of four records).
TEST_F(SpanVoiceDsp, RecordsAdpcmOneRecordATick)
{
    Start();
    dsp.set_word(0x9728, 0x0010); // timeslot 3 records A-law
    model->tick();
    model->tick();
    dsp.set_word(0x9728, 0x0050); // then ADPCM
    dsp.set_word(0xDCE2, 0x5820);
    Hear(1027, Bytes(64, 0xD7));
    model->tick();
    EXPECT_EQ(dsp.words(0xB040, 3), (std::vector<uint16_t>{0x0002, 0x8077, 0x0808}));
    EXPECT_EQ(dsp.word(0xDCE2), 0x5820 + 17);
    Hear(1027, Bytes(64, 0xD7));
    model->tick();
    EXPECT_EQ(dsp.word(0xB062), 0x2002);
    EXPECT_EQ(dsp.word(0xDCE2), 0x5820 + 34);
}

TEST_F(SpanVoiceDsp, RecordsTwoRecordsATickForEachRecordingTimeslot)
{
    Start();
    dsp.set_word(0x9728, 0x0010); // timeslot 3 records A-law
    dsp.set_word(0x9756, 0x0030); // timeslot 4 records mu-law
    dsp.set_word(0x97B2, 0x0070); // timeslot 6 records format 3: nothing
    Hear(1027, Run(0x00, 64));
    Hear(1028, Run(0x80, 10));
    Hear(1030, Run(0x40, 64));
    model->tick();
    EXPECT_EQ(dsp.word(0xB040), 0x0002);
    EXPECT_EQ(dsp.words(0xB042, 2), (std::vector<uint16_t>{0x0100, 0x0302}));
    EXPECT_EQ(dsp.word(0xB062), 0x0003);
    EXPECT_EQ(dsp.words(0xB062 + 10, 2), (std::vector<uint16_t>{0x8988, 0xFFFF}))
        << "idle where nothing came";
    EXPECT_EQ(dsp.word(0xB084), 0x2002);
    EXPECT_EQ(dsp.word(0xB086), 0x2120);
    EXPECT_EQ(dsp.word(0xB0A6), 0x2003);
    EXPECT_EQ(dsp.word(0xDCE2), 0x5864);
    Hear(1027, Run(0x00, 64));
    model->tick();
    EXPECT_EQ(dsp.word(0xB0C8), 0x4002);
    EXPECT_EQ(dsp.word(0xB0EA), 0x4003);
    EXPECT_EQ(dsp.word(0xB10C), 0x6002);
    EXPECT_EQ(dsp.word(0xDCE2), 0x58A8);
}

TEST_F(SpanVoiceDsp, TheRecordRingWrapsAfterItsLastRecord)
{
    Start();
    dsp.set_word(0x96CC, 0x0010);
    dsp.set_word(0xDCE2, 0x5820 + 2091);
    Hear(1025, Run(0x00, 64));
    model->tick();
    EXPECT_EQ(dsp.word(0xC096), 0x0000);
    EXPECT_EQ(dsp.word(0xB040), 0x2000);
    EXPECT_EQ(dsp.word(0xB042), 0x2120);
    EXPECT_EQ(dsp.word(0xDCE2), 0x5831);
}

// A-law samples of a DTMF digit: on_ms of tone, then off_ms of silence.
Bytes Dtmf(const char* digit, int on_ms, int off_ms)
{
    dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_timing(tx, on_ms, off_ms);
    dtmf_tx_put(tx, digit, -1);
    std::vector<int16_t> lin(size_t(8 * (on_ms + off_ms)));
    const int n = dtmf_tx(tx, lin.data(), int(lin.size()));
    dtmf_tx_free(tx);
    Bytes out(lin.size(), 0xD5);
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = linear_to_alaw(lin[size_t(i)]);
    return out;
}

TEST_F(SpanVoiceDsp, ReportsADigitAndItsEndThroughTheStatusQueue)
{
    Start();
    dsp.set_word(0x96F6, 13); // timeslot 2 in mode 1
    const Bytes five = Dtmf("5", 120, 120);
    Hear(1026, five);
    Hear(1027, five); // timeslot 3, mode 0: not reported
    for (size_t i = 0; i < five.size() / 64 + 2; ++i)
        model->tick();
    EXPECT_EQ(DtmfBytes(2), (std::vector<uint16_t>{0x0045, 0x0000}));
    for (const auto& e : Entries())
        EXPECT_EQ(e[0] & 0x3F, 1) << "timeslot 2's entries only";
}

TEST_F(SpanVoiceDsp, ReportsTheEnergyWhenItChanges)
{
    Start();
    dsp.set_word(0x96C8, 13);
    Hear(1025, Bytes(128, 0xAA)); // A-law 0xAA is 32256
    model->tick();
    model->tick();
    model->tick(); // nothing heard: idle, 0xFF is 848
    EXPECT_EQ(Entries(),
              (std::vector<std::vector<uint16_t>>{{0x6000, 0x3E04, 0x3E04}, {0x6000, 0x000A, 0x000A}}));
}

TEST_F(SpanVoiceDsp, TheStatusQueueWrapsAtSixHundredAndFortyWords)
{
    Start();
    dsp.set_word(0x96C8, 13);
    dsp.set_word(0xDCE4, 639);
    const Bytes star = Dtmf("*", 120, 0);
    Hear(1025, star);
    model->tick();
    EXPECT_EQ(dsp.word(0xAC5E), 0x6000) << "the first tick's energy, in the ring's last word";
    EXPECT_EQ(dsp.word(0xDCE4), 2) << "its data words at the ring's start";
    EXPECT_EQ(dsp.word(0xA760), dsp.word(0xA762));
    for (size_t i = 1; i < star.size() / 64; ++i)
        model->tick();
    EXPECT_EQ(DtmfBytes(1, 639), (std::vector<uint16_t>{0x004C}));
    dsp.set_word(0x96C8, 0x000C); // mode 0 while the digit is on
    model->tick();
    EXPECT_EQ(DtmfBytes(1, 639), (std::vector<uint16_t>{0x004C, 0x0000})) << "its end is reported";
}

// The last entry data of a timeslot under a flag of one or two words: the
// words of that flag, found by walking the entry in flag order.
std::vector<uint16_t> LastOf(const std::vector<std::vector<uint16_t>>& entries, unsigned ts, uint16_t flag)
{
    std::vector<uint16_t> out;
    for (const auto& e : entries)
    {
        if ((e[0] & 0x3F) != ts - 1 || (e[0] & flag) == 0)
            continue;
        size_t k = 1;
        const std::pair<uint16_t, size_t> order[] = {{0x40, 1}, {0x80, 2}, {0x100, 2}, {0x200, 2}};
        for (const auto& [f, n] : order)
        {
            if ((e[0] & f) == 0)
                continue;
            if (f == flag)
                out.assign(e.begin() + long(k), e.begin() + long(k + n));
            k += n;
        }
    }
    return out;
}

// A-law 0xAA is 32256: with measurement on (bit 4) the level word, the high
// half of the mean square, comes first in the entry, before the energy and
// the noise; it is reported again only when it changes.
TEST_F(SpanVoiceDsp, ReportsTheLevelWhileTheMeasurementIsOn)
{
    Start();
    dsp.set_word(0x96C8, 0x0011);
    Hear(1025, Bytes(128, 0xAA));
    model->tick();
    model->tick();
    dsp.set_word(0x96C8, 0x0001);
    Hear(1025, Bytes(64, 0xD5));
    model->tick();
    EXPECT_EQ(Entries(),
              (std::vector<std::vector<uint16_t>>{{0x6040, 0x3E04, 0x3E04, 0x3E04}, {0x6000, 0, 0}}));
}

// A user tone of index 1 (450 Hz) at -8 dBm0 looped back to timeslot 1,
// whose tone analysis measures 450 and 950 Hz (pair A), 1450 Hz and 0 Hz
// (pair B) and the peak (pair C: its level, then its frequency); the
// frequencies are the low 12 bits of the parameter words. About 631 is a
// mean square of 41.4 million in units of 65536.
TEST_F(SpanVoiceDsp, ReportsTheToneAnalysisPairsOfAUserTone)
{
    Start();
    ports[1025].loopback = true;
    dsp.set_words(0x96D2, {0x1000 | 450, 0x2000 | 950, 1450, 0});
    dsp.set_words(0x96DC, {8, 8, 0x0001});
    dsp.set_word(0x96C8, 0x01F1);
    for (int t = 0; t < 8; ++t)
        model->tick();
    const auto entries = Entries();
    const std::vector<uint16_t> c = LastOf(entries, 1, 0x80), a = LastOf(entries, 1, 0x100),
                                b = LastOf(entries, 1, 0x200);
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(c[0], 631, 45);
    EXPECT_EQ(c[1], 450);
    EXPECT_NEAR(a[0], 631, 45);
    EXPECT_LT(a[1], 10);
    EXPECT_LT(b[0], 10);
    EXPECT_EQ(b[1], 0);

    // Without parameters A and B only pair A; without the report bit none.
    const uint16_t at = dsp.word(0xDCE4);
    dsp.set_word(0x96C8, 0x0131);
    dsp.set_word(0x96DC + 4, 0x0002); // 950 Hz now
    for (int t = 0; t < 8; ++t)
        model->tick();
    const auto later = Entries(at);
    EXPECT_TRUE(LastOf(later, 1, 0x80).empty());
    EXPECT_TRUE(LastOf(later, 1, 0x200).empty());
    ASSERT_EQ(LastOf(later, 1, 0x100).size(), 2u);
    EXPECT_NEAR(LastOf(later, 1, 0x100)[1], 631, 45);
    const uint16_t end = dsp.word(0xDCE4);
    dsp.set_word(0x96C8, 0x0111);
    for (int t = 0; t < 4; ++t)
        model->tick();
    for (const auto& e : Entries(end))
        EXPECT_EQ(e[0] & 0x0380, 0) << std::hex << e[0];
}

// A caller-ID burst on a timeslot whose channel is in mode 0 (control word
// 0x000C): its bytes in entries of up to three, packed two to a word, low
// byte first; a timeslot whose control word is 0 (no channel) reports
// nothing.
TEST_F(SpanVoiceDsp, ReportsFskBytesInModeZero)
{
    Start();
    dsp.set_word(0x96F6, 0x000C);
    const Bytes cid = {0x04, 0x12, 0x30, 0x39, 0x31, 0x35, 0x33};
    const Bytes burst = sim::dsp::fsk_burst(cid, 80);
    Hear(1026, burst);
    Hear(1027, burst);
    const uint16_t from = dsp.word(0xDCE4);
    for (size_t t = 0; t < burst.size() / 64 + 4; ++t)
        model->tick();
    Bytes got;
    for (const auto& e : Entries(from))
    {
        ASSERT_EQ(e[0] & 0x3F, 1) << "timeslot 2 only";
        ASSERT_EQ(e[0] & ~0x183F, 0) << "FSK bytes only";
        const unsigned n = (e[0] >> 11) & 3;
        for (unsigned i = 0; i < n; ++i)
            got.push_back(uint8_t(e[1 + i / 2] >> (8 * (i % 2))));
    }
    EXPECT_EQ(got, cid);
}

// The digit a detector finds in the samples of a timeslot of the law.
std::string Digits(const Bytes& samples, bool mu)
{
    std::vector<int16_t> lin;
    for (uint8_t b : samples)
        lin.push_back(mu ? ulaw_to_linear(b) : alaw_to_linear(b));
    lin.insert(lin.end(), 800, 0);
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx(rx, lin.data(), int(lin.size()));
    char got[8] = {};
    dtmf_rx_get(rx, got, 7);
    dtmf_rx_free(rx);
    return got;
}

TEST_F(SpanVoiceDsp, SendsTheToneOfItsToneBlockWhileTheToneBitIsOnInItsLaw)
{
    Start();
    dsp.set_words(0x96DC, {852, 1633, 0x3F3F}); // timeslot 1, A-law
    dsp.set_word(0x96C8, 0x0101);
    dsp.set_words(0x970A, {941, 1477, 0x3F3F}); // timeslot 2, mu-law
    dsp.set_word(0x96FA, 0x0002);
    dsp.set_word(0x96F6, 0x0101);
    for (int i = 0; i < 10; ++i)
        model->tick();
    dsp.set_word(0x96C8, 0x0001);
    dsp.set_word(0x96F6, 0x0001);
    model->tick();
    ASSERT_EQ(ports[1025].sent.size(), 640u) << "nothing once the bit is off";
    EXPECT_EQ(Digits(ports[1025].sent, false), "C");
    EXPECT_EQ(Digits(ports[1026].sent, true), "#");
}

} // namespace

namespace
{

struct BaseCase
{
    uint16_t code;
    unsigned dsp;
    std::optional<uint32_t> base;
};

TEST(SpanVoiceLayout, EachVoiceDspSitsOnTheStreamOfItsSpan)
{
    const BaseCase cases[] = {
        {290, 12, 1024},        {290, 19, 1920},        {290, 10, 1024},        {290, 11, 1152},
        {32, 15, 1408},         {310, 12, 1024},        {321, 4, 512},          {322, 11, 1408},
        {337, 19, 2432},        {300, 12, 1024},        {300, 4, 512},          {300, 5, 544},
        {300, 6, 640},          {300, 11, 928},         {290, 3, std::nullopt}, {321, 2, std::nullopt},
        {278, 4, std::nullopt}, {384, 4, 2304},         {325, 4, 512},          {325, 7, 896},
        {325, 8, std::nullopt}, {325, 3, std::nullopt}, {384, 19, 4224},        {384, 3, std::nullopt},
        {341, 4, std::nullopt},
    };
    for (const BaseCase& c : cases)
        EXPECT_EQ(sim::dsp::dsp5502_voice_base(c.code, c.dsp), c.base) << c.code << " DSP " << c.dsp;
}

} // namespace

// Forward signal 14 (1740 and 1980 Hz) heard by timeslot 2 in channel mode 2
// is reported as 0x40 | 16, and its end as 0; the same signal in backward
// mode (3) is not reported.
TEST_F(SpanVoiceDsp, ReportsAnR2SignalInItsDirectionThroughTheStatusQueue)
{
    r2_mf_tx_state_t* tx = r2_mf_tx_init(nullptr, 1);
    r2_mf_tx_put(tx, 'E');
    std::vector<int16_t> lin(64 * 10);
    r2_mf_tx(tx, lin.data(), int(lin.size()));
    r2_mf_tx_free(tx);
    Bytes tone(lin.size() + 64 * 5, 0xD5);
    for (size_t i = 0; i < lin.size(); ++i)
        tone[i] = linear_to_alaw(lin[i]);
    Start();
    dsp.set_word(0x96F6, 0x000E); // timeslot 2 in mode 2
    dsp.set_word(0x9724, 0x000F); // timeslot 3 in mode 3
    Hear(1026, tone);
    Hear(1027, tone);
    for (size_t i = 0; i < tone.size() / 64; ++i)
        model->tick();
    EXPECT_EQ(DtmfBytes(2), (std::vector<uint16_t>{0x0050, 0x0000}));
    EXPECT_EQ(DtmfBytes(3), (std::vector<uint16_t>{}));
}
