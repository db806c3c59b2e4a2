// FSK receive and caller ID: the start and stop commands through the command
// ring, the receivers run on the interrupt core's schedule, and the DSP's
// side played here by writing its FSK ring, byte count, status bytes and
// caller-ID words.
#include "line_fixture.h"

#include "services/ChannelServices.h"
#include "services/FskRcv.h"

#include <numeric>

namespace line_test
{
namespace
{

const UCHAR kStartFsk = 13, kStopFsk = 14, kStartCid = 111, kStopCid = 112, kCidReset = 62, kCidClose = 63;
const UCHAR kRcvData = 1, kRcvEnd = 2, kCallerId = 31;

std::vector<uint8_t> Bytes(unsigned n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Byte `at` of a DSP buffer of bytes packed two a word from word `base`, the
// first in the low half.
void PutByte(sim::dsp::Dsp& d, unsigned base, unsigned at, uint8_t v)
{
    const unsigned word = base + at / 2;
    const uint16_t w = d.word(word);
    d.set_word(word, at % 2 ? uint16_t((w & 0x00FF) | (v << 8)) : uint16_t((w & 0xFF00) | v));
}

// The DSP demodulates bytes into a 16-byte FSK ring from its write position
// and then shows the new position.
void DeliverToRing(sim::dsp::Dsp& d, unsigned ring, unsigned posWord, unsigned& pos,
                   const std::vector<uint8_t>& b)
{
    for (uint8_t v : b)
    {
        PutByte(d, ring, pos, v);
        pos = (pos + 1) % 16;
    }
    d.set_word(posWord, uint16_t(pos));
}

// A channel whose FSK receive the interrupt core ticks every fourth tick
// while it is on.
class FskTicks : public LineFixture
{
  protected:
    // The ticks up to and including tick `to`.
    void TicksTo(ULONG to)
    {
        while (pB->dwIntCount < to)
        {
            pB->dwIntCount += 1;
            if (c->ucFskState != 0 && pB->dwIntCount % 4 == 0)
                ISR_FskRcvTick(pB, c, 0);
        }
    }
    PCHANNEL c = nullptr;
};

// A host-port digital board (code 16): channel 1 on DSP 0, function block 2,
// its FSK ring at words 2320..2327, the DSP's write position at word 6464,
// the FFT mode word at 217.
class HpiFsk : public FskTicks
{
  protected:
    void SetUp() override
    {
        BootBoard(16, 4);
        c = Ch(1);
        c->ucChType = 1;
    }
    sim::dsp::Dsp& Dsp() { return DspAtSel(0); }
    void Deliver(const std::vector<uint8_t>& b) { DeliverToRing(Dsp(), 2320, 6464, dspPos, b); }
    unsigned dspPos = 0;
};

TEST_F(HpiFsk, StreamModePostsEachBatchAndTheEndAfterTheQuietGap)
{
    pB->dwIntCount = 100;
    Send(kStartFsk, 1);
    EXPECT_EQ(Dsp().word(217), 1) << "the demodulator is on";
    Deliver(Bytes(6, 0x41));
    TicksTo(104);
    EXPECT_EQ(Posted(), std::vector<Message>{}) << "the first bytes only arm the receiver";
    TicksTo(108);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 1, Bytes(6, 0x41)}}));
    Deliver(Bytes(4, 0x47));
    TicksTo(112);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 1, Bytes(4, 0x47)}}));
    TicksTo(124);
    EXPECT_EQ(Posted(), std::vector<Message>{}) << "12 quiet ticks are not yet the end";
    EXPECT_EQ(c->ucFskState, 2);
    TicksTo(128);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvEnd, 1, {}}}));
    EXPECT_EQ(Dsp().word(217), 0);
    EXPECT_EQ(c->ucFskState, 0);
}

TEST_F(HpiFsk, ASingleByteWaitsForItsPartner)
{
    Send(kStartFsk, 1);
    Deliver(Bytes(1, 0x30));
    TicksTo(4); // armed
    TicksTo(8);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Deliver(Bytes(1, 0x31));
    TicksTo(12);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 1, {0x30, 0x31}}}));
}

TEST_F(HpiFsk, CallerIdModeKeeps44BytesAndPostsThemAfterMoreThan50QuietTicks)
{
    Send(kStartCid, 1);
    Deliver(Bytes(10, 1));
    TicksTo(4);
    for (unsigned k = 0; k < 5; ++k)
    {
        TicksTo(8 + 4 * k);
        if (k < 4)
            Deliver(Bytes(10, uint8_t(11 + 10 * k)));
    }
    EXPECT_EQ(Posted(), std::vector<Message>{});
    EXPECT_EQ(c->dwCidCount, 44u);
    TicksTo(72);
    EXPECT_EQ(Posted(), std::vector<Message>{}) << "48 quiet ticks";
    TicksTo(76);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 1, Bytes(44, 1)}}));
    EXPECT_EQ(c->ucFskState, 0);
    EXPECT_EQ(c->bCallerIdMode, 0u) << "the next message needs a new start";
}

TEST_F(HpiFsk, BytesPastTheLimitStayInTheRingAndDoNotHoldTheMessageOpen)
{
    Send(kStartCid, 1);
    Deliver(Bytes(14, 1));
    TicksTo(8);
    for (uint8_t k = 0; k < 3; ++k)
    {
        Deliver(Bytes(14, uint8_t(15 + 14 * k)));
        TicksTo(12 + 4 * k);
    }
    ASSERT_EQ(c->dwCidCount, 44u);
    Deliver(Bytes(6, 0xA0));
    const USHORT readPos = c->wFskRcvCount;
    TicksTo(72);
    EXPECT_EQ(c->wFskRcvCount, readPos) << "the new bytes are not read";
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 1, Bytes(44, 1)}}));
}

struct StopCase
{
    UCHAR start, stop;
    std::vector<Message> posted;
};

class HpiFskStop : public HpiFsk, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(HpiFskStop, PostsTheCollectedCallerIdOnlyInCallerIdMode)
{
    Send(GetParam().start, 1);
    Deliver(Bytes(10, 0x61));
    TicksTo(8);
    Send(GetParam().stop, 1);
    const std::vector<Message> posted = Posted();
    EXPECT_EQ(posted, GetParam().posted);
    EXPECT_EQ(c->ucFskState, 0);
    EXPECT_EQ(c->bCallerIdMode, 0u);
    EXPECT_EQ(Dsp().word(217), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, HpiFskStop,
                         ::testing::Values(StopCase{kStartCid, kStopCid, {{kCallerId, 1, Bytes(10, 0x61)}}},
                                           StopCase{kStartCid, kStopFsk, {{kCallerId, 1, Bytes(10, 0x61)}}},
                                           StopCase{kStartFsk, kStopFsk, {{kRcvData, 1, Bytes(10, 0x61)}}}));

TEST_F(HpiFsk, ABatchAcrossTheRingEndIsReadInTwoPieces)
{
    Send(kStartFsk, 1);
    c->ucFskState = 2;
    c->wFskRcvCount = 14;
    const std::vector<uint16_t> ring = {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B, 0x0E0D, 0x100F};
    Dsp().set_words(2320, ring);
    Dsp().set_word(6464, 4);
    TicksTo(4);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 1, {0x0F, 0x10, 0x01, 0x02, 0x03, 0x04}}}));
    EXPECT_EQ(c->wFskRcvCount, 4);
}

TEST_F(HpiFsk, AWritePositionOutsideTheRingIsNotUsed)
{
    Send(kStartFsk, 1);
    c->ucFskState = 2;
    c->wFskRcvCount = 2;
    Dsp().set_word(6464, 16);
    TicksTo(40);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    EXPECT_EQ(c->wFskRcvCount, 2);
    EXPECT_EQ(Logged("Ch=1 FSK ring position 16 out of range\n"), 10u);
}

TEST_F(HpiFsk, TheCallerIdReceiverOfAChannelWithoutAnFskStatusWordReadsNothing)
{
    Dsp().set_word(0, 30);
    Send(kCidReset, 1);
    for (ULONG n = 1; n <= 40; ++n)
    {
        pB->dwIntCount = n;
        ISR_DspFskRcvHandler(c);
    }
    EXPECT_EQ(c->ucDspCidState, 1);
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

TEST_F(HpiFsk, IgnoredBoardsTakeNoReceiveCommand)
{
    pB->wBoardMode = 352;
    Send(kStartCid, 1);
    EXPECT_EQ(c->ucFskState, 0);
    EXPECT_EQ(c->bCallerIdMode, 0u);
}

// The class-8 receiver: code 320, channel 9 on DSP 1, function block 1, the
// DSP's byte count at word 583, its bytes from word 15816, the FFT mode word
// at 188.
class Class8Fsk : public FskTicks
{
  protected:
    void SetUp() override
    {
        BootBoard(320, 12);
        c = Ch(9);
        c->ucChType = 7;
        c->wFskStatusAddr = 583;
    }
    sim::dsp::Dsp& Dsp() { return DspAtSel(1); }
    void PutBytes(unsigned at, const std::vector<uint8_t>& b)
    {
        for (unsigned i = 0; i < b.size(); ++i)
            PutByte(Dsp(), 15816, at + i, b[i]);
    }
};

TEST_F(Class8Fsk, CountsFiveThenNinePostFiveBytesThenFourFromTheOddByte)
{
    pB->dwIntCount = 100;
    Send(kStartFsk, 9);
    EXPECT_EQ(c->ucFskState, 3);
    EXPECT_EQ(c->ucDspCidState, 2);
    EXPECT_EQ(Dsp().word(188), 0);
    TicksTo(104);
    EXPECT_EQ(Dsp().word(188), 2) << "FFT mode 2 after the restart delay";
    EXPECT_EQ(c->ucFskState, 1);
    PutBytes(0, Bytes(5, 0x10));
    Dsp().set_word(583, 5);
    TicksTo(112);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 9, Bytes(5, 0x10)}}));
    PutBytes(5, Bytes(4, 0x15));
    Dsp().set_word(583, 9);
    TicksTo(116);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 9, Bytes(4, 0x15)}}));
    TicksTo(128);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    TicksTo(132);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvEnd, 9, {}}}));
    EXPECT_EQ(c->ucFskState, 0);
    EXPECT_EQ(c->ucDspCidState, 0);
    EXPECT_EQ(c->ucFskFftMode, 0);
    EXPECT_EQ(Dsp().word(188), 0);
}

TEST_F(Class8Fsk, TheThirdModeIsTakenWhenConfigured)
{
    c->bFskAltMode = 1;
    Send(kStartFsk, 9);
    TicksTo(4);
    EXPECT_EQ(Dsp().word(188), 3);
}

struct CountCase
{
    const char* name;
    USHORT count;
};

void PrintTo(const CountCase& k, std::ostream* os)
{
    *os << k.name;
}

class Class8BadCount : public Class8Fsk, public ::testing::WithParamInterface<CountCase>
{
};

TEST_P(Class8BadCount, IsNotReadAndTheReadPositionFollowsIt)
{
    Send(kStartFsk, 9);
    c->ucFskState = 2;
    c->wFskRcvCount = 100;
    Dsp().set_word(583, GetParam().count);
    TicksTo(4);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    EXPECT_EQ(c->wFskRcvCount, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Counts, Class8BadCount,
                         ::testing::Values(CountCase{"below the read position", 40},
                                           CountCase{"321 bytes in one batch", 421}));

// The DSP5502 receiver: code 321, channel 0, its command word 0 at 0x96C8 on
// voice DSP 3, fed with the bytes of the tick's status words.
class HdcFsk : public LineFixture
{
  protected:
    void SetUp() override
    {
        BootBoard(321, 2);
        c = Ch(0);
        c->ucVoxDspSel = 3;
        c->wHdcCmdAddr = 0x96C8;
        c->wHdcCmdWord = 0x0001;
    }
    uint16_t CmdWord() { return board->dsp5502s[3]->word(0x96C8); }
    // One tick with the bytes the status words brought.
    void Tick(const std::vector<uint8_t>& b = {})
    {
        pB->dwIntCount += 1;
        if (c->ucFskState != 0)
            ISR_HDCFskRcvHandler(c, 0, UCHAR(b.size()), b.data());
    }
    PCHANNEL c = nullptr;
};

TEST_F(HdcFsk, StreamModePostsEveryPacketAndTheEndAfter12QuietTicks)
{
    Send(kStartFsk, 0);
    EXPECT_EQ(CmdWord(), 0x0000) << "FSK receive mode";
    EXPECT_EQ(Logged("\n Ch[0] start Rcv CallID \n"), 1u);
    Tick(Bytes(3, 1));
    Tick(Bytes(2, 4));
    for (int i = 0; i < 12; ++i)
        Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvData, 0, Bytes(3, 1)}, {kRcvData, 0, Bytes(2, 4)}}));
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRcvEnd, 0, {}}}));
    EXPECT_EQ(CmdWord(), 0x0001) << "normal mode";
    EXPECT_EQ(c->ucFskState, 0);
}

TEST_F(HdcFsk, CallerIdModeCollects44BytesAndPostsAfter50QuietTicks)
{
    Send(kStartCid, 0);
    for (uint8_t k = 0; k < 9; ++k)
        Tick(Bytes(6, uint8_t(1 + 6 * k)));
    EXPECT_EQ(c->dwCidCount, 44u);
    EXPECT_EQ(c->ucFskBuf[44], 0) << "the collected bytes end with a 0";
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 0, Bytes(44, 1)}}));
    EXPECT_EQ(c->bCallerIdMode, 0u);
}

TEST_F(HdcFsk, TheCallerIdReceiverStopsAt50BytesAndPostsAfter12QuietTicks)
{
    Send(kCidReset, 0);
    ASSERT_EQ(c->ucFskState, 4);
    Tick();
    EXPECT_EQ(c->ucFskState, 4) << "waits for the first bytes";
    Tick(Bytes(3, 1));
    EXPECT_EQ(c->ucFskState, 5);
    for (uint8_t k = 0; k < 8; ++k)
        Tick(Bytes(6, uint8_t(4 + 6 * k)));
    Tick({0xEE});
    EXPECT_EQ(c->dwCidCount, 50u);
    for (int i = 0; i < 12; ++i)
        Tick();
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 0, Bytes(50, 1)}}));
    EXPECT_EQ(c->ucFskState, 0);
    EXPECT_EQ(CmdWord(), 0x0001);
}

// The DSP caller-ID receiver of the host-port analog channels, one step per
// tick while it is on and the FSK receive is off.
class DspCid : public LineFixture
{
  protected:
    void Tick()
    {
        pB->dwIntCount += 1;
        if (c->ucDspCidState != 0 && c->ucFskState == 0)
            ISR_DspFskRcvHandler(c);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    PCHANNEL c = nullptr;
};

// Mode 1 on an R-series board (code 293): channel 3 on DSP 0, function block
// 3, its message length at word 14928, the message at words 15336..15359, the
// FFT mode word at 261.
class DecodedCid : public DspCid
{
  protected:
    void SetUp() override
    {
        BootBoard(293, 4);
        c = Ch(3);
        c->wFskStatusAddr = 14928;
        c->wCallerIdAddr = 15336;
        c->CidRcv.wEndTicks = 12;
        std::vector<uint16_t> words(24);
        for (unsigned i = 0; i < 24; ++i)
            words[i] = uint16_t((2 * i + 1) | ((2 * i + 2) << 8));
        Dsp().set_words(15336, words);
        pB->dwIntCount = 50;
        Send(kCidReset, 3);
        Ticks(4);
    }
    sim::dsp::Dsp& Dsp() { return DspAtSel(0); }
};

TEST_F(DecodedCid, AMessageEnds13TicksAfterItsLengthLastChangedAndTheReceiverRearms)
{
    ASSERT_EQ(c->ucDspCidState, 1);
    EXPECT_EQ(Dsp().word(261), 1);
    for (uint16_t len : {10, 20, 30})
    {
        Dsp().set_word(14928, len);
        Tick();
    }
    Ticks(12);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 3, Bytes(30, 1)}}));
    EXPECT_EQ(Logged("CH[3] io_ReadDspFCID Get fsk data length=30\n"), 1u);
    EXPECT_EQ(Dsp().word(261), 0) << "the demodulator stops";
    EXPECT_EQ(c->ucDspCidState, 3);
    Ticks(3);
    EXPECT_EQ(c->ucDspCidState, 3);
    Tick();
    EXPECT_EQ(c->ucDspCidState, 1);
    EXPECT_EQ(Dsp().word(261), 1);
}

struct LenCase
{
    uint16_t len;
    unsigned posted;
};

class DecodedCidLength : public DecodedCid, public ::testing::WithParamInterface<LenCase>
{
};

TEST_P(DecodedCidLength, AWholeMessageIsPostedAtOnceAndNeverBeyond48Bytes)
{
    Dsp().set_word(14928, GetParam().len);
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 3, Bytes(GetParam().posted, 1)}}));
    EXPECT_EQ(c->ucDspCidState, 3);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DecodedCidLength, ::testing::Values(LenCase{46, 46}, LenCase{60, 48}));

TEST_F(DecodedCid, ACloseWhileDecodingStopsTheReceiverAtOnce)
{
    Send(kCidClose, 3);
    EXPECT_EQ(c->ucDspCidState, 0);
    Dsp().set_word(14928, 46);
    Ticks(20);
    EXPECT_EQ(Posted(), std::vector<Message>{});
}

// Mode 2 on code 320: channel 2 on DSP 0, function block 2, its ring at
// words 15824..15831, the DSP's write position at word 631, the FFT mode
// word at 236.
class StreamCid : public DspCid
{
  protected:
    void SetUp() override
    {
        BootBoard(320, 4);
        c = Ch(2);
        c->wFskStatusAddr = 631;
        Send(kCidReset, 2);
        Ticks(4);
    }
    sim::dsp::Dsp& Dsp() { return DspAtSel(0); }
    void Deliver(const std::vector<uint8_t>& b) { DeliverToRing(Dsp(), 15824, 631, dspPos, b); }
    unsigned dspPos = 0;
};

TEST_F(StreamCid, ABatchThatWouldPass44BytesEndsTheMessageWithoutIt)
{
    ASSERT_EQ(c->ucDspCidState, 2);
    EXPECT_EQ(Dsp().word(236), 2);
    for (uint8_t k = 0; k < 3; ++k)
    {
        Deliver(Bytes(14, uint8_t(1 + 14 * k)));
        Tick();
    }
    EXPECT_EQ(c->wDspCidLen, 42);
    Deliver(Bytes(14, 0x80));
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 2, Bytes(42, 1)}}));
    EXPECT_EQ(c->ucDspCidState, 3);
    EXPECT_EQ(c->ucFskFftMode, 2);
    EXPECT_EQ(Dsp().word(236), 0);
    Ticks(4);
    EXPECT_EQ(c->ucDspCidState, 2) << "rearmed in the same mode";
}

TEST_F(StreamCid, FiveZeroBytesAfterMoreThan20EndTheMessageAtOnce)
{
    std::vector<uint8_t> msg = Bytes(19, 1);
    msg.insert(msg.end(), 5, 0);
    Deliver({msg.begin(), msg.begin() + 12});
    Tick();
    Deliver({msg.begin() + 12, msg.end()});
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 2, msg}}));
}

TEST_F(StreamCid, AQuietGapEndsTheMessageWithTheOddByteWaiting)
{
    Deliver(Bytes(7, 1));
    Tick();
    Ticks(12);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Tick();
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 2, Bytes(7, 1)}}));
}

TEST_F(StreamCid, ACloseLetsTheMessageEndAndThenTheReceiverStops)
{
    Deliver(Bytes(6, 1));
    Tick();
    Send(kCidClose, 2);
    EXPECT_EQ(c->ucDspCidState, 2) << "a close does not stop the byte stream";
    Ticks(13);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kCallerId, 2, Bytes(6, 1)}}));
    Ticks(4);
    EXPECT_EQ(c->ucDspCidState, 2) << "the message end sets the next mode back to 2";
}

} // namespace
} // namespace line_test
