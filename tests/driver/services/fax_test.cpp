// Fax data between the library's FIFOs and the fax DSP's rings, the fax
// status poll and the fax channel commands, with the fax DSP's side played
// here.
#include "line_fixture.h"

#include "services/ChannelServices.h"
#include "services/Fax.h"

#include <utility>

namespace line_test
{
namespace
{

using ch_test::Writes;

const UCHAR kFaxReset = 85, kType16Para = 88;
const UCHAR kFaxStatus = 32, kFaxSent = 33;

// Fax channel 2 of code 368 on DSP 0, fax channel 2 of its DSP: transmit ring
// entries at 2172 + e, its pointers at 2643 (driver) and 2647 (DSP); receive
// ring entries at 2428 + e, its pointers at 2651 (DSP) and 2655 (driver);
// status bytes at 2659 and 2663; the reset word at 16126.
class Fax : public LineFixture
{
  protected:
    void SetUp() override
    {
        BootBoard(368, 12);
        c = Ch(2);
        c->ucChType = 11;
        c->wDspChFuncBlockId = 2;
        c->pFaxTxQ = tx = FIFO_Create(u"FaxTxQ2", 600);
        c->pFaxRxQ = rx = FIFO_Create(u"FaxRxQ2", 600);
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(rx, nullptr);
    }
    void TearDown() override
    {
        FIFO_Free(tx);
        FIFO_Free(rx);
        LineFixture::TearDown();
    }
    sim::dsp::Dsp& Dsp() { return DspAtSel(0); }
    void Queue(const std::vector<uint8_t>& b) { ASSERT_EQ(FIFO_Append(tx, ULONG(b.size()), b.data()), 1u); }
    std::vector<uint8_t> Received()
    {
        std::vector<uint8_t> b(600);
        b.resize(FIFO_Read(rx, b.data(), ULONG(b.size())));
        return b;
    }
    static std::vector<uint8_t> Bytes(unsigned n, unsigned first = 0)
    {
        std::vector<uint8_t> v;
        for (unsigned i = 0; i < n; ++i)
            v.push_back(uint8_t(first + i));
        return v;
    }
    static std::vector<uint8_t> Sent(USHORT n) { return {uint8_t(n), uint8_t(n >> 8)}; }
    PCHANNEL c = nullptr;
    PFIFO_CTRL tx = nullptr;
    PFIFO_CTRL rx = nullptr;
};

// Pieces of the ring written or read: first entry and count.
using Pieces = std::vector<std::pair<unsigned, unsigned>>;

struct TxCase
{
    const char* name;
    uint16_t dspRead, hostWrite;
    unsigned queued;
    Pieces written; // bytes 0, 1, ... in this order
    uint16_t newWrite;
};

void PrintTo(const TxCase& k, std::ostream* os)
{
    *os << k.name;
}

class FaxTransmit : public Fax, public ::testing::WithParamInterface<TxCase>
{
};

TEST_P(FaxTransmit, FillsTheRingUpToTheEntryBeforeTheDspsReadPointer)
{
    const TxCase& k = GetParam();
    Dsp().set_word(2647, k.dspRead);
    Dsp().set_word(2643, k.hostWrite);
    Queue(Bytes(k.queued));
    MarkAll();
    ISR_FaxTransmit(c);
    Writes want;
    unsigned n = 0;
    for (auto [entry, count] : k.written)
        for (unsigned i = 0; i < count; ++i)
            want.push_back({2172 + entry + i, uint16_t(n++)});
    if (n != 0)
        want.push_back({2643, k.newWrite});
    EXPECT_EQ(Dsp().writes(), want);
    std::vector<Message> msgs;
    if (n != 0)
        msgs.push_back({kFaxSent, 2, Sent(USHORT(n))});
    EXPECT_EQ(Posted(), msgs);
    EXPECT_EQ(FIFO_QueryBytes(tx), k.queued - n);
}

INSTANTIATE_TEST_SUITE_P(
    Pointers, FaxTransmit,
    ::testing::Values(TxCase{"an empty ring takes 63 bytes", 0, 0, 100, {{0, 63}}, 63},
                      TxCase{"a full ring takes none", 10, 9, 10, {}, 9},
                      TxCase{"across the end", 5, 60, 10, {{60, 4}, {0, 4}}, 4},
                      TxCase{"what the queue holds", 20, 10, 5, {{10, 5}}, 15},
                      TxCase{"up to the end, the pointer wraps", 10, 60, 4, {{60, 4}}, 0},
                      TxCase{"the last entry before a read pointer 0", 0, 60, 10, {{60, 3}}, 63},
                      TxCase{"nothing queued", 0, 0, 0, {}, 0}));

struct RxCase
{
    const char* name;
    uint16_t hostRead, dspWrite;
    Pieces read;
    uint16_t newRead;
};

void PrintTo(const RxCase& k, std::ostream* os)
{
    *os << k.name;
}

class FaxReceive : public Fax, public ::testing::WithParamInterface<RxCase>
{
};

TEST_P(FaxReceive, MovesTheNewEntriesIntoTheLibrarysFifo)
{
    const RxCase& k = GetParam();
    std::vector<uint16_t> ring(64);
    for (unsigned e = 0; e < 64; ++e)
        ring[e] = uint16_t(0xA500 | (e + 100));
    Dsp().set_words(2428, ring);
    Dsp().set_word(2655, k.hostRead);
    Dsp().set_word(2651, k.dspWrite);
    ISR_FaxReceive(c);
    std::vector<uint8_t> want;
    for (auto [entry, count] : k.read)
        for (unsigned i = 0; i < count; ++i)
            want.push_back(uint8_t(entry + i + 100));
    EXPECT_EQ(Received(), want);
    EXPECT_EQ(Dsp().word(2655), k.newRead);
    EXPECT_EQ(Posted(), std::vector<Message>{}) << "the library sees the bytes in its FIFO only";
}

INSTANTIATE_TEST_SUITE_P(Pointers, FaxReceive,
                         ::testing::Values(RxCase{"ahead", 3, 10, {{3, 7}}, 10},
                                           RxCase{"wrapped, in two pieces", 60, 5, {{60, 4}, {0, 5}}, 5},
                                           RxCase{"to the end", 60, 0, {{60, 4}}, 0},
                                           RxCase{"empty", 7, 7, {}, 7}));

struct BadPointerCase
{
    uint16_t word;
    void (*pass)(PCHANNEL);
};

class FaxBadPointer : public Fax, public ::testing::WithParamInterface<BadPointerCase>
{
};

TEST_P(FaxBadPointer, EndsThePassWithTheText)
{
    Queue(Bytes(10));
    Dsp().set_word(2651, 3);
    Dsp().set_word(GetParam().word, 64);
    MarkAll();
    GetParam().pass(c);
    EXPECT_EQ(Dsp().writes(), Writes{});
    EXPECT_EQ(Logged("fata error: 2# FAX Channle pointer out of range! "), 1u);
    EXPECT_EQ(Received(), std::vector<uint8_t>{});
    EXPECT_EQ(FIFO_QueryBytes(tx), 10u);
}

INSTANTIATE_TEST_SUITE_P(Words, FaxBadPointer,
                         ::testing::Values(BadPointerCase{2647, ISR_FaxTransmit},
                                           BadPointerCase{2643, ISR_FaxTransmit},
                                           BadPointerCase{2651, ISR_FaxReceive},
                                           BadPointerCase{2655, ISR_FaxReceive}));

TEST_F(Fax, AFullFifoLeavesTheRestInTheDspsRing)
{
    FIFO_Free(rx);
    c->pFaxRxQ = rx = FIFO_Create(u"FaxRxQ2", 8);
    for (unsigned e = 0; e < 20; ++e)
        Dsp().set_word(2428 + e, uint16_t(e));
    Dsp().set_word(2651, 20);
    ISR_FaxReceive(c);
    EXPECT_EQ(Dsp().word(2655), 7);
    EXPECT_EQ(Received(), Bytes(7));
    ISR_FaxReceive(c);
    EXPECT_EQ(Received(), Bytes(7, 7));
    EXPECT_EQ(Dsp().word(2655), 14);
}

TEST_F(Fax, BytesCrossBothRingsIntactOverManyTicks)
{
    std::vector<uint8_t> out(500), in(500);
    for (unsigned i = 0; i < 500; ++i)
    {
        out[i] = uint8_t(i * 7 + 3);
        in[i] = uint8_t(i * 11 + 5);
    }
    Queue(out);
    std::vector<uint8_t> dspGot;
    size_t produced = 0;
    unsigned sent = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        ISR_FaxTransmit(c);
        // The DSP sends at most 25 of the queued entries a tick.
        uint16_t r = Dsp().word(2647);
        const uint16_t w = Dsp().word(2643);
        for (int k = 0; k < 25 && r != w; ++k, r = (r + 1) % 64)
            dspGot.push_back(uint8_t(Dsp().word(2172 + r)));
        Dsp().set_word(2647, r);
        // It receives up to 40 bytes a tick, keeping one entry free.
        uint16_t dw = Dsp().word(2651);
        const uint16_t hr = Dsp().word(2655);
        for (int k = 0; k < 40 && produced < in.size() && (dw + 1) % 64 != hr; ++k, dw = (dw + 1) % 64)
            Dsp().set_word(2428 + dw, in[produced++]);
        Dsp().set_word(2651, dw);
        ISR_FaxReceive(c);
        for (const Message& m : Posted())
            sent += m.data[0] | (m.data[1] << 8);
    }
    EXPECT_EQ(dspGot, out);
    EXPECT_EQ(sent, 500u);
    EXPECT_EQ(Received(), in);
}

TEST_F(Fax, TheStatusPollPostsEachChangeOnce)
{
    Dsp().set_word(2659, 0xFF34);
    Dsp().set_word(2663, 0x0012);
    ISR_PollChDspWord(c);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kFaxStatus, 2, {0x34, 0x12}}}));
    ISR_PollChDspWord(c);
    EXPECT_EQ(Posted(), std::vector<Message>{});
    Dsp().set_word(2663, 0x0056);
    ISR_PollChDspWord(c);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kFaxStatus, 2, {0x34, 0x56}}}));
    EXPECT_EQ(c->wFaxStatus, 0x5634);
}

TEST_F(Fax, TheResetRestartsBothRingsOnAFaxChannelOnly)
{
    Dsp().set_word(2643, 17);
    Dsp().set_word(2655, 33);
    Ch(3)->ucChType = 16;
    MarkAll();
    Send(kFaxReset, 3);
    Send(kFaxReset, 12);
    EXPECT_EQ(WrittenBySlot(), (std::vector<std::pair<unsigned, Writes>>{}));
    Send(kFaxReset, 2);
    EXPECT_EQ(Dsp().writes(), (Writes{{16126, 0x5678}, {2643, 0}, {2655, 0}}));
    EXPECT_EQ(Logged("sys #2 Reset Read-0x5678"), 1u);
}

TEST_F(Fax, TheType16ParameterGoesToTheInitWordOfAType16Channel)
{
    Ch(3)->ucChType = 16;
    Ch(3)->wInitWordAddr = 611;
    Ch(4)->wInitWordAddr = 612;
    MarkAll();
    Send(kType16Para, 4, {0x34, 0x12});
    EXPECT_EQ(WrittenBySlot(), (std::vector<std::pair<unsigned, Writes>>{}));
    Send(kType16Para, 3, {0x34, 0x12});
    EXPECT_EQ(Dsp().writes(), (Writes{{611, 0x1234}}));
    EXPECT_EQ(Ch(3)->wType16Param, 0x1234);
}

} // namespace
} // namespace line_test
