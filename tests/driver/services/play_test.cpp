// The play commands and the play service of the host-port boards, through the
// command ring and the board's own tick, on the simulated DSPs: the test plays
// the DSP's side by moving the DSP play pointer and reads the play ring.
#include "line_fixture.h"

#include "services/IsrCore.h"
#include "services/Play.h"
#include "services/ServiceCores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace play_test
{
namespace
{

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// Command and message codes.
const UCHAR kCtrlHi = 0, kStopOnDigit = 1, kStopOnBargeIn = 2, kStart = 3, kStop = 4, kDataEnd = 5,
            kStopDigits = 53;
const UCHAR kDataLen = 11, kEnd = 12, kByDtmf = 13, kByBargeIn = 14, kByCmd = 35, kByMix = 37;

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 7 * i);
    return b;
}

// The ring words that bytes make, two to a word, the first byte low.
Words AsWords(const Bytes& b)
{
    Words w;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        w.push_back(uint16_t(b[i] | (b[i + 1] << 8)));
    return w;
}

Bytes Slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

class PlayHpi : public line_test::LineFixture
{
  protected:
    // The board with its channels' play rings where channel initialisation
    // puts them, each channel with a play FIFO of its own.
    void Boot(uint16_t code, unsigned nChannels = 2)
    {
        BootBoard(code, nChannels);
        // No span: the tick polls no framer.
        pB->ucMaxPcm = 0;
        for (unsigned n = 0; n < nChannels; ++n)
        {
            PCHANNEL c = Ch(n);
            const unsigned id = c->wDspChFuncBlockId;
            switch (Kind())
            {
            case Placement::Vesxtk:
                c->Play.wRingStart = USHORT(id * 192 + 2048);
                break;
            case Placement::Code284:
                c->Play.wRingStart = USHORT(id * 128 + 1792);
                break;
            default:
                c->Play.wRingStart = USHORT(id * 128 + 2304);
                break;
            }
            c->Play.pQ = FIFO_Create(u"VQDllToSys", 4096);
            ASSERT_NE(c->Play.pQ, nullptr);
        }
        (void)Posted();
    }

    void TearDown() override
    {
        if (pB != nullptr && pB->pBCh != nullptr)
            for (unsigned n = 0; n < pB->wMaxBCh; ++n)
                FIFO_Free(Ch(n)->Play.pQ);
        LineFixture::TearDown();
    }

    sim::dsp::Dsp& Dsp(unsigned n) { return DspAtSel(Ch(n)->ucDspSel); }
    USHORT Start(unsigned n) { return Ch(n)->Play.wRingStart; }
    Words Ring(unsigned n, size_t words, size_t from = 0) { return Dsp(n).words(Start(n) + from, words); }
    void Pointer(unsigned n, USHORT p) { Dsp(n).set_word(Ch(n)->wPlayPntrAddr, p); }
    USHORT CtrlWord(unsigned n) { return Dsp(n).word(Ch(n)->wCtrlWordAddr); }
    void Feed(unsigned n, const Bytes& b)
    {
        ASSERT_EQ(FIFO_Append(Ch(n)->Play.pQ, ULONG(b.size()), b.data()), 1u);
    }
    ULONG Left(unsigned n) { return FIFO_QueryBytes(Ch(n)->Play.pQ); }

    // One tick of the board's own tick core. The line scan of the VESXTK
    // boards reads line registers that the simulated board does not model.
    void Tick(unsigned times = 1)
    {
        for (unsigned i = 0; i < times; ++i)
            ASSERT_EQ(HwIsr(pdx), 1);
        if (Kind() == Placement::Vesxtk)
            board->window->take_unmodelled();
    }

    // The play messages posted since the last call: code, channel, payload.
    std::vector<line_test::Message> Plays()
    {
        std::vector<line_test::Message> out;
        for (const auto& m : Posted())
            if (m.code == kDataLen || m.code == kEnd || m.code == kByDtmf || m.code == kByBargeIn ||
                m.code == kByCmd || m.code == kByMix)
                out.push_back(m);
        return out;
    }

    static line_test::Message Msg(UCHAR code, USHORT ch, Bytes data = {})
    {
        return {code, ch, std::move(data)};
    }
    static line_test::Message DataLen(USHORT ch, unsigned bytes)
    {
        return {kDataLen, ch, {uint8_t(bytes), uint8_t(bytes >> 8)}};
    }

    // A play of channel n started and its control word applied: state 1.
    void Running(unsigned n, UCHAR format, const Bytes& data)
    {
        Feed(n, data);
        Send(kStart, USHORT(n), {format});
        Tick(2);
        ASSERT_EQ(Ch(n)->ucPlayState, 1);
    }
};

// ---- start and prefill -------------------------------------------------------

struct StartCase
{
    const char* name;
    uint16_t code;
    UCHAR format;
    USHORT ringStart; // of channel 1, from the address table
    unsigned ringWords;
    USHORT playNibble; // of the control word once applied
    const char* text;  // debug text of the start, or null
};

class PlayStart : public PlayHpi, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(PlayStart, PrefillsTheRingByteForByteAndAppliesThePlayBitsTwoTicksLater)
{
    const StartCase& c = GetParam();
    Boot(c.code);
    ASSERT_EQ(Start(1), c.ringStart);
    const Bytes data = Pattern(1000, 3);
    Feed(1, data);
    kernel::clear_debug_log();
    Send(kStart, 1, {c.format});
    EXPECT_EQ(Ring(1, c.ringWords), AsWords(Slice(data, 0, 2 * c.ringWords)));
    EXPECT_EQ(Ring(1, 1, c.ringWords), Words{0}) << "nothing beyond the ring";
    EXPECT_EQ(Left(1), 1000 - 2 * c.ringWords);
    EXPECT_EQ(Ch(1)->Play.wRingEnd, c.ringStart + c.ringWords);
    EXPECT_EQ(Logged("CH[1] DLLCMD_STARTPLAY"), 1u);
    if (c.text != nullptr)
    {
        EXPECT_EQ(Logged(c.text), 1u);
    }
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{DataLen(1, 2 * c.ringWords)}));
    EXPECT_EQ(Ch(1)->ucPlayState, 6);
    EXPECT_EQ(CtrlWord(1) & 15, 0);
    Tick();
    EXPECT_EQ(Ch(1)->ucPlayState, 5);
    EXPECT_EQ(CtrlWord(1) & 15, 0) << "not yet";
    Tick();
    EXPECT_EQ(Ch(1)->ucPlayState, 1);
    EXPECT_EQ(CtrlWord(1) & 15, c.playNibble);
    EXPECT_EQ(Ch(0)->ucPlayState, 0) << "the other channel stays idle";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlayStart,
    ::testing::Values(
        StartCase{"ALawOn192WordRing", 320, 6, 2240, 192, 8, nullptr},
        StartCase{"MuLawOn192WordRing", 320, 7, 2240, 192, 9, nullptr},
        StartCase{"AdpcmOn128WordRing", 320, 17, 2240, 128, 10, nullptr},
        StartCase{
            "InvalidFormatPlaysALaw", 320, 23, 2240, 192, 8,
            "fatal error @ISR_PlayHandler(): Play format = 23 invalid, driver will be using A_LAW to play!"},
        StartCase{"ALawOnClass1Board", 15, 6, 2560, 128, 8, nullptr},
        StartCase{"InvalidFormatOnClass1BoardHasNoPlayBits", 15, 9, 2560, 128, 0,
                  "fatal error @ISR_PlayHandler(): Play format = 9 invalid!"},
        StartCase{"AdpcmOnRecorder", 293, 17, 2432, 128, 10, nullptr},
        StartCase{"MuLawOnRecorder", 293, 7, 2432, 128, 9, nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

// The 32-channel board: a 128-word ring for G.711, the handler called by the
// command itself, and no deferral byte.
TEST_F(PlayHpi, ThirtyTwoChannelBoardPlaysA128WordRingAndIgnoresTheDeferralByte)
{
    Boot(284);
    ASSERT_EQ(Start(1), 1920);
    const Bytes data = Pattern(600, 11);
    Feed(1, data);
    Send(kStart, 1, {6});
    EXPECT_EQ(Ch(1)->Play.wRingEnd, 1920 + 128);
    EXPECT_EQ(Ring(1, 128), AsWords(Slice(data, 0, 256)));
    EXPECT_EQ(Ch(1)->ucPlayState, 6);
    Tick(2);
    EXPECT_EQ(Ch(1)->ucPlayState, 1);
    EXPECT_EQ(CtrlWord(1) & 15, 8);
    Pointer(1, 1920 + 64);
    Tick();
    EXPECT_EQ(Ring(1, 64), AsWords(Slice(data, 256, 128)));
    Send(kDataEnd, 1, {1});
    EXPECT_EQ(Ch(1)->bKeepPlaying, 0u);
    EXPECT_EQ(Ch(1)->ucPlayState, 2);
}

// ---- running -----------------------------------------------------------------

// The ring follows the DSP's pointer: up to it, around the ring's end, and an
// odd pointer counts as the word below it.
TEST_F(PlayHpi, TransferFollowsTheDspPointerAroundTheRing)
{
    Boot(320);
    const USHORT S = 2240;
    const Bytes data = Pattern(1200, 5);
    Running(1, 6, data);
    (void)Plays();
    Pointer(1, S + 101);
    Tick();
    EXPECT_EQ(Ring(1, 100), AsWords(Slice(data, 384, 200)));
    EXPECT_EQ(Ch(1)->Play.wWritePtr, S + 100);
    Pointer(1, S + 40);
    Tick();
    EXPECT_EQ(Ring(1, 92, 100), AsWords(Slice(data, 584, 184)));
    EXPECT_EQ(Ring(1, 40), AsWords(Slice(data, 768, 80)));
    EXPECT_EQ(Ch(1)->Play.wWritePtr, S + 40);
    Tick();
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{DataLen(1, 200), DataLen(1, 264)}))
        << "a pointer equal to the write position is a full ring";
    EXPECT_EQ(Left(1), 1200u - 848u);
}

// An odd byte waits for its partner while more data can come; the last byte
// of a draining play goes down with a silence byte.
TEST_F(PlayHpi, AnOddLastByteIsPlayedWithASilencePartner)
{
    Boot(320);
    const Bytes data = Pattern(101, 9);
    Running(1, 17, data);
    EXPECT_EQ(Left(1), 1u);
    EXPECT_EQ(Ring(1, 50), AsWords(Slice(data, 0, 100)));
    Pointer(1, 2240 + 60);
    Tick();
    EXPECT_EQ(Left(1), 1u);
    (void)Plays();
    Send(kDataEnd, 1);
    Tick();
    EXPECT_EQ(Ring(1, 1, 50), Words{uint16_t(data[100] | 0xFF00)});
    EXPECT_EQ(Left(1), 0u);
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{DataLen(1, 2)}));
}

struct BadPointerCase
{
    const char* name;
    USHORT pointer;
    const char* text;
};

class PlayBadPointer : public PlayHpi, public ::testing::WithParamInterface<BadPointerCase>
{
};

// A pointer outside the ring is reported and taken as the ring's start; no
// word outside the ring is written.
TEST_P(PlayBadPointer, IsReportedAndTakenAsTheRingStart)
{
    Boot(320);
    const Bytes data = Pattern(1200, 1);
    Running(1, 6, data);
    Pointer(1, 2240 + 100);
    Tick();
    (void)Plays();
    kernel::clear_debug_log();
    Pointer(1, GetParam().pointer);
    Tick();
    EXPECT_EQ(Logged(GetParam().text), 1u);
    EXPECT_EQ(Ring(1, 92, 100), AsWords(Slice(data, 584, 184)));
    EXPECT_EQ(Dsp(1).word(2240 - 1), 0);
    EXPECT_EQ(Dsp(1).word(2240 + 192), 0);
    EXPECT_EQ(Ch(1)->Play.wWritePtr, 2240);
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{DataLen(1, 184)}));
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, PlayBadPointer,
    ::testing::Values(
        BadPointerCase{
            "BelowTheRing", 2238,
            "fata error @io_ReadDspPlayPointer(): DSP play-pointer 08be out of range [08c0,0980]!"},
        BadPointerCase{
            "PastTheRing", 2434,
            "fata error @io_ReadDspPlayPointer(): DSP play-pointer 0982 out of range [08c0,0980]!"},
        BadPointerCase{
            "AllOnes", 0xFFFF,
            "fata error @io_ReadDspPlayPointer(): DSP play-pointer ffff out of range [08c0,0980]!"}),
    [](const auto& i) { return std::string(i.param.name); });

// A play FIFO whose header user mode broke moves nothing into the ring; the
// play goes on.
TEST_F(PlayHpi, BrokenFifoHeaderMovesNothing)
{
    Boot(320);
    Running(1, 6, Pattern(1000, 2));
    (void)Plays();
    const Words before = Ring(1, 193);
    Ch(1)->Play.pQ->pFifo->dwWrite = 5000;
    Pointer(1, 2240 + 50);
    Tick();
    EXPECT_EQ(Ring(1, 193), before);
    EXPECT_TRUE(Plays().empty());
    EXPECT_EQ(Ch(1)->ucPlayState, 1);
}

// ---- end of play ---------------------------------------------------------------

struct EndCase
{
    const char* name;
    UCHAR format;
    unsigned padBytes;
    uint16_t padWord;
    unsigned drainTicks;
};

class PlayEnd : public PlayHpi, public ::testing::WithParamInterface<EndCase>
{
};

// 100 bytes of data prefilled; the DSP has played 20 words when the end is
// announced: the pad (if any) follows the data, the ring drains and
// SYS_PLAY_END follows with the play bit off.
TEST_P(PlayEnd, PadsDrainsAndReportsTheEnd)
{
    const EndCase& c = GetParam();
    Boot(320);
    const USHORT S = 2240;
    Running(1, c.format, Pattern(100, 4));
    (void)Plays();
    Send(kDataEnd, 1);
    EXPECT_EQ(Ch(1)->ucPlayState, c.padBytes ? 2 : 3);
    Pointer(1, S + 20);
    Tick();
    EXPECT_EQ(Ring(1, c.padBytes / 2, 50), Words(c.padBytes / 2, c.padWord));
    EXPECT_EQ(Ring(1, 1, 50 + c.padBytes / 2), Words{0});
    EXPECT_EQ(Ch(1)->ucPlayState, 4);
    EXPECT_EQ(Ch(1)->Play.ucDrainTicks, c.drainTicks);
    for (unsigned t = 1; t < c.drainTicks; ++t)
        Tick();
    EXPECT_EQ(Ch(1)->ucPlayState, 4);
    std::vector<line_test::Message> want;
    if (c.padBytes)
        want.push_back(DataLen(1, c.padBytes));
    EXPECT_EQ(Plays(), want);
    Tick();
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{Msg(kEnd, 1)}));
    EXPECT_EQ(CtrlWord(1) & 8, 0);
}

// Backlog: A-law 50 + 64 - 20 = 94 words, 94 >> 5 = 2 ticks; ADPCM 30 words,
// (30 + 15) >> 4 = 2 ticks.
INSTANTIATE_TEST_SUITE_P(Formats, PlayEnd,
                         ::testing::Values(EndCase{"ALawPadsD5", 6, 128, 0xD5D5, 2},
                                           EndCase{"MuLawPadsFF", 7, 128, 0xFFFF, 2},
                                           EndCase{"AdpcmHasNoPad", 17, 0, 0, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

struct FullRingCase
{
    const char* name;
    UCHAR format;
    unsigned dataBytes;
    USHORT pointer; // offset from the ring start when the end comes
    unsigned drainTicks;
};

class PlayFullRing : public PlayHpi, public ::testing::WithParamInterface<FullRingCase>
{
};

// A full ring (write position equal to the DSP pointer) drains for the whole
// ring: 6 ticks for 192 G.711 words, 8 for 128 ADPCM words.
TEST_P(PlayFullRing, DrainsForTheWholeRing)
{
    const FullRingCase& c = GetParam();
    Boot(320);
    Running(1, c.format, Pattern(c.dataBytes, 6));
    Send(kDataEnd, 1);
    Pointer(1, USHORT(2240 + c.pointer));
    Tick();
    EXPECT_EQ(Ch(1)->Play.wWritePtr, 2240 + c.pointer);
    EXPECT_EQ(Ch(1)->ucPlayState, 4);
    EXPECT_EQ(Ch(1)->Play.ucDrainTicks, c.drainTicks);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayFullRing,
                         ::testing::Values(FullRingCase{"ALaw", 6, 384, 64, 6},
                                           FullRingCase{"Adpcm", 17, 256, 0, 8}),
                         [](const auto& i) { return std::string(i.param.name); });

class PlayDeferral : public PlayHpi, public ::testing::WithParamInterface<bool>
{
};

// Data that fits the ring: without the deferral byte the end comes in state 6
// and the play ends by the drain count with the play bit never written; with
// it the control word is applied first.
TEST_P(PlayDeferral, EndInTheStartingStateAppliesThePlayBitsOnlyWithTheDeferralByte)
{
    const bool deferral = GetParam();
    Boot(320);
    Feed(1, Pattern(200, 8));
    Send(kStart, 1, {6});
    Send(kDataEnd, 1, deferral ? Bytes{1} : Bytes{});
    EXPECT_EQ(Ch(1)->ucPlayState, deferral ? 6 : 2);
    EXPECT_EQ(Ch(1)->bKeepPlaying, deferral ? 1u : 0u);
    bool applied = false;
    unsigned ticks = 0;
    while (Ch(1)->ucPlayState != 0 && ticks < 20)
    {
        Pointer(1, USHORT(2240 + 8 * ticks));
        Tick();
        ++ticks;
        applied = applied || (CtrlWord(1) & 15) == 8;
    }
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    EXPECT_EQ(applied, deferral);
    EXPECT_EQ(Ch(1)->bKeepPlaying, 0u);
    std::vector<line_test::Message> plays = Plays();
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back(), Msg(kEnd, 1));
}

INSTANTIATE_TEST_SUITE_P(EndOfData, PlayDeferral, ::testing::Bool());

// The end of data on an idle channel: the pad goes in and the ring drains
// from its last position.
TEST_F(PlayHpi, EndOfDataOnAnIdleChannelStillPadsAndEnds)
{
    Boot(320);
    Ch(1)->Play.ucFormat = 6;
    Ch(1)->Play.wRingEnd = 2240 + 192;
    Ch(1)->Play.wWritePtr = 2240 + 10;
    Send(kDataEnd, 1);
    EXPECT_EQ(Ch(1)->ucPlayState, 2);
    Pointer(1, 2240);
    Tick();
    EXPECT_EQ(Ring(1, 64, 10), Words(64, 0xD5D5));
    EXPECT_EQ(Ch(1)->ucPlayState, 4);
    Tick(2);
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    std::vector<line_test::Message> plays = Plays();
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.front(), DataLen(1, 128));
    EXPECT_EQ(plays.back(), Msg(kEnd, 1));
}

// ---- stops ---------------------------------------------------------------------

class PlayStopByCommand : public PlayHpi, public ::testing::WithParamInterface<UCHAR>
{
};

// Stop by command in every state, idle included: SYS_PLAY_STOPBYCMD, the
// play bit off in the DSP, and the deferred control value 2 in two ticks.
TEST_P(PlayStopByCommand, PostsStopByCommandAndSwitchesThePlayOff)
{
    Boot(15);
    Ch(1)->ucPlayState = GetParam();
    Ch(1)->wCtrlWord = 0x123A;
    Send(kStop, 1);
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    EXPECT_EQ(CtrlWord(1), 0x1232);
    EXPECT_EQ(Ch(1)->ucDeferCtrlPending, 2);
    EXPECT_EQ(Ch(1)->dwDeferCount, 2u);
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{Msg(kByCmd, 1)}));
}

INSTANTIATE_TEST_SUITE_P(States, PlayStopByCommand, ::testing::Values(0, 1, 2, 3, 4, 5, 6));

struct StopEventCase
{
    const char* name;
    USHORT event;
    UCHAR digit;
    UCHAR state;
    UCHAR stopOnBargeIn, stopOnDigit;
    int code; // the message, -1 none
};

class PlayStopEvent : public PlayHpi, public ::testing::WithParamInterface<StopEventCase>
{
};

TEST_P(PlayStopEvent, StopsOnlyUnderItsConditions)
{
    const StopEventCase& c = GetParam();
    Boot(15);
    Send(kStopOnBargeIn, 1, {c.stopOnBargeIn});
    Send(kStopOnDigit, 1, {c.stopOnDigit});
    Send(kStopDigits, 1, {'1', '5', '#'});
    Ch(1)->ucPlayState = c.state;
    Ch(1)->wCtrlWord = 0x0008;
    pB->ops.PlayHandler(Ch(1), c.event, c.digit);
    if (c.code < 0)
    {
        EXPECT_EQ(Ch(1)->ucPlayState, c.state);
        EXPECT_TRUE(Plays().empty());
        return;
    }
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    EXPECT_EQ(CtrlWord(1), 0);
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{Msg(UCHAR(c.code), 1)}));
}

INSTANTIATE_TEST_SUITE_P(Events, PlayStopEvent,
                         ::testing::Values(StopEventCase{"BargeIn", 15, 0, 1, 1, 0, 14},
                                           StopEventCase{"BargeInWhileStarting", 15, 0, 6, 1, 0, 14},
                                           StopEventCase{"BargeInNotEnabled", 15, 0, 1, 0, 1, -1},
                                           StopEventCase{"BargeInWhenIdle", 15, 0, 0, 1, 0, -1},
                                           StopEventCase{"StopDigit", 16, '5', 1, 0, 1, 13},
                                           StopEventCase{"StopDigitHash", 16, '#', 3, 0, 1, 13},
                                           StopEventCase{"DigitNotInTheSet", 16, '2', 1, 0, 1, -1},
                                           StopEventCase{"DigitStopNotEnabled", 16, '5', 1, 1, 0, -1},
                                           StopEventCase{"NulDigit", 16, 0, 1, 0, 1, -1},
                                           StopEventCase{"Mixing", 17, 0, 4, 0, 0, 37},
                                           StopEventCase{"MixingWhenIdle", 17, 0, 0, 0, 0, -1},
                                           StopEventCase{"UnknownEvent", 9, 0, 1, 1, 1, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

// A start while the channel is in barge-in with stop-on-barge-in on is
// refused: SYS_PLAY_STOPBYBARGEIN, nothing else moves.
TEST_F(PlayHpi, StartDuringBargeInIsRefused)
{
    Boot(15);
    Feed(1, Pattern(300, 1));
    Send(kStopOnBargeIn, 1, {1});
    Ch(1)->BiCtrl.bIsBargeIn = 1;
    Ch(1)->ucPlayState = 1;
    Ch(1)->Play.ucFormat = 7;
    Send(kStart, 1, {6});
    EXPECT_EQ(Plays(), (std::vector<line_test::Message>{Msg(kByBargeIn, 1)}));
    EXPECT_EQ(Ch(1)->ucPlayState, 1);
    EXPECT_EQ(Ch(1)->Play.ucFormat, 7);
    EXPECT_EQ(Left(1), 300u);
}

// ---- parameter commands --------------------------------------------------------

struct DigitsCase
{
    const char* name;
    std::string sent;
    std::string kept;
};

class PlayStopDigits : public PlayHpi, public ::testing::WithParamInterface<DigitsCase>
{
};

TEST_P(PlayStopDigits, KeepAtMostSixteenCharacters)
{
    Boot(15);
    Send(kStopDigits, 0, Bytes(20, '9'));
    Send(kStopDigits, 0, Bytes(GetParam().sent.begin(), GetParam().sent.end()));
    EXPECT_STREQ(Ch(0)->Play.szStopDigits, GetParam().kept.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sets, PlayStopDigits,
                         ::testing::Values(DigitsCase{"Some", "*0#", "*0#"}, DigitsCase{"None", "", ""},
                                           DigitsCase{"Sixteen", "0123456789ABCD*#", "0123456789ABCD*#"},
                                           DigitsCase{"Twenty", "0123456789ABCD*#5678", "0123456789ABCD*#"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlayHpi, ControlHighByteKeepsTheLowByteAndGoesToTheDspAtOnce)
{
    Boot(15);
    Ch(1)->wCtrlWord = 0x34A9;
    Send(kCtrlHi, 1, {0x5C});
    EXPECT_EQ(Ch(1)->wCtrlWord, 0x5CA9);
    EXPECT_EQ(CtrlWord(1), 0x5CA9);
}

// A command shorter than what it carries is consumed without effect.
TEST_F(PlayHpi, StartWithoutItsFormatByteIsConsumedWithoutEffect)
{
    Boot(15);
    Feed(1, Pattern(300, 1));
    Send(kStart, 1);
    EXPECT_EQ(Ch(1)->ucPlayState, 0);
    EXPECT_EQ(Left(1), 300u);
    EXPECT_TRUE(Plays().empty());
}

} // namespace
} // namespace play_test
