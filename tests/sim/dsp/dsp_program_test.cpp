// The DSPs' start protocols and the program marker: what a DSP runs once the
// doors' stores complete its start, read from the marker at its entry.
#include "sim/dsp.h"

#include <gtest/gtest.h>

namespace
{

using sim::dsp::Behaviour;
using sim::dsp::Dsp;
using sim::dsp::DspKind;

// "KVFW", voice, the name "fw47.dat" (8 bytes, two a word, low byte first).
const std::vector<uint16_t> kVoiceMarker = {0x564B, 0x5746, 2, 8, 0x7766, 0x3734, 0x642E, 0x7461};

TEST(DspStart, HostPortDspStartsOnItsEntryWordWithItsStartControl)
{
    Dsp d(DspKind::HostPort);
    d.set_words(0xC000, kVoiceMarker);
    d.store(0x7B, 24);
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.program().behaviour, Behaviour::None);
    d.store(0x7F, 0xC000);
    EXPECT_TRUE(d.running());
    EXPECT_EQ(d.program().behaviour, Behaviour::Voice);
    EXPECT_EQ(d.program().image, "fw47.dat");
    EXPECT_EQ(d.program().entry, 0xC000);
    EXPECT_EQ(d.program().start_control, 24);
    EXPECT_EQ(d.program().starts, 1u);
}

TEST(DspStart, Dsp5502StartsWhenItsRunWordHolds0x1000)
{
    Dsp d(DspKind::Dsp5502);
    std::vector<uint16_t> m = kVoiceMarker;
    m[2] = 4; // SS7
    d.set_words(0xE000, m);
    d.store(0xC2, 0xE000);
    d.store(0xC0, 0x0FFF);
    EXPECT_FALSE(d.running());
    d.store(0xC0, 0x1000);
    EXPECT_TRUE(d.running());
    EXPECT_EQ(d.program().behaviour, Behaviour::Ss7);
    EXPECT_EQ(d.program().image, "fw47.dat");
    EXPECT_EQ(d.program().entry, 0xE000);
}

TEST(DspStart, ARunWordThatDoesNotHoldStartsNothing)
{
    Dsp d(DspKind::Dsp5502);
    d.stick(0xC0, 0);
    d.store(0xC2, 0xE000);
    d.store(0xC0, 0x1000);
    EXPECT_FALSE(d.running());
}

TEST(DspStart, AnEntryWithoutAMarkerRunsUnknownCode)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {"nothing there", {0, 0, 0, 0}},
        {"a wrong second word", {0x564B, 0x5747, 2, 8}},
        {"a name of no byte", {0x564B, 0x5746, 2, 0}},
        {"a name longer than 32 bytes", {0x564B, 0x5746, 2, 33}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Dsp d(DspKind::HostPort);
        d.set_words(0x100, c.words);
        d.store(0x7F, 0x100);
        EXPECT_TRUE(d.running());
        EXPECT_EQ(d.program().behaviour, Behaviour::Unknown);
        EXPECT_EQ(d.program().image, "");
    }
}

TEST(DspStart, AHaltStopsTheProgramAndKeepsTheMemory)
{
    Dsp d(DspKind::HostPort);
    d.set_words(0xC000, kVoiceMarker);
    d.store(0x7F, 0xC000);
    d.halt();
    EXPECT_FALSE(d.running());
    EXPECT_EQ(d.program().behaviour, Behaviour::None);
    EXPECT_EQ(d.word(0xC000), 0x564B);
    EXPECT_EQ(d.halts(), 1u);
    d.store(0x7F, 0xC000);
    EXPECT_TRUE(d.running());
    EXPECT_EQ(d.program().starts, 2u);
}

} // namespace
