// The IP voice streams of the 32-channel host-port board (code 284): the
// downstream ring topped up from the library's FIFO (with silence for G.711),
// the upstream ring moved into the library's FIFO, open and close with their
// control words and messages, over the simulated board's DSPs.
#include "ch_fixture.h"

#include "hw/IpStreamWords.h"
#include "kvsysmsg.h"
#include "services/IpVoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ch_test::ChFixture;

struct IpStreams : ChFixture
{
    // Channel 5: DSP select 1, function block 1; its streams laid out as the
    // board's channel initialisation lays them: k = 1, block b = 48k + 216.
    static constexpr unsigned kCh = 5;
    static constexpr USHORT kDownRing = 128 * 1 + 3680, kDownRd = 1 + 128, kDownWr = 1 + 152,
                            kDownCtrl = 264 + 23;
    static constexpr USHORT kUpRing = 128 * 1 + 6752, kUpRd = 1 + 168, kUpWr = 1 + 164, kUpCtrl = 264 + 28;

    PCHANNEL c = nullptr;
    PFIFO_CTRL down = nullptr;
    PFIFO_CTRL up = nullptr;

    void SetUp() override
    {
        Boot(284, 8);
        c = Ch(kCh);
        down = FIFO_Create(u"VQDwnStrm5", 1024);
        up = FIFO_Create(u"VQUpStrm5", 64);
        Lay(c->IpStream[0], down, kDownRing, kDownRd, kDownWr, kDownCtrl);
        Lay(c->IpStream[1], up, kUpRing, kUpRd, kUpWr, kUpCtrl);
    }

    void TearDown() override
    {
        FIFO_Free(down);
        FIFO_Free(up);
        ChFixture::TearDown();
    }

    static void Lay(IP_STREAM& s, PFIFO_CTRL q, USHORT ring, USHORT rd, USHORT wr, USHORT ctrl)
    {
        s.pQ = q;
        s.wRingStart = ring;
        s.wRingEnd = USHORT(ring + 128);
        s.wRdPtr = s.wWrPtr = ring;
        s.wRdPtrAddr = rd;
        s.wWrPtrAddr = wr;
        s.wCtrlAddr = ctrl;
    }

    sim::dsp::Dsp& Dsp() { return DspAtSel(c->ucDspSel); }

    void Command(UCHAR code, std::vector<UCHAR> data = {})
    {
        DLLCMD_ITEM item{};
        item.Head.ucCmd = code;
        item.Head.wPara = USHORT(kCh);
        item.Head.wLen = USHORT(data.size());
        item.pMsg = data.data();
        if (code <= E_DLLCMD_OpenIPChan_DwnStrm)
            DllCmd_OpenIPChan(pB, &item);
        else
            DllCmd_CloseIPChan(pB, &item);
    }

    void Put(PFIFO_CTRL q, const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(FIFO_Append(q, ULONG(bytes.size()), bytes.data()), 1u);
    }

    // The downstream ring's bytes from word `from` on.
    std::vector<uint8_t> DownBytes(unsigned from, unsigned words)
    {
        std::vector<uint8_t> out;
        for (uint16_t w : Dsp().words(kDownRing + from, words))
        {
            out.push_back(uint8_t(w));
            out.push_back(uint8_t(w >> 8));
        }
        return out;
    }

    // The code and 16-bit value of each message.
    std::vector<std::pair<unsigned, unsigned>> Posted()
    {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (const Msg& m : Messages())
        {
            EXPECT_EQ(m.para, kCh);
            out.emplace_back(m.code, m.data.size() == 2 ? unsigned(m.data[0] | m.data[1] << 8) : 0xFFFFFFFFu);
        }
        return out;
    }
};

std::vector<uint8_t> Bytes(unsigned n, unsigned first = 1)
{
    std::vector<uint8_t> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = uint8_t(first + i);
    return v;
}

TEST_F(IpStreams, OpeningAnEmptyALawDownstreamPrefillsSilenceAndWaitsATickForTheControlWord)
{
    Dsp().set_words(kDownCtrl, {0x7777});
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {6});
    // 256 bytes free, 254 after alignment, none waiting: 126 bytes of A-law
    // silence go in, the write position word says 63.
    EXPECT_EQ(DownBytes(0, 63), std::vector<uint8_t>(126, 0xD5));
    EXPECT_EQ(Dsp().word(kDownWr), 63);
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_WriteToDSP, 126}}));
    EXPECT_EQ(c->IpStream[0].ucState, 4);
    EXPECT_EQ(c->IpStream[0].wCtrl, 2);
    EXPECT_EQ(Dsp().word(kDownCtrl), 0x7777);
    io_IPWriteDwnCtrl(c);
    EXPECT_EQ(Dsp().word(kDownCtrl), 2);
}

TEST_F(IpStreams, DownstreamFillsTheRingFromTheFifoAndWrapsAtItsEnd)
{
    Put(down, Bytes(300));
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {7});
    // 254 bytes free: 254 bytes of voice, no silence.
    EXPECT_EQ(DownBytes(0, 127), Bytes(254));
    EXPECT_EQ(Dsp().word(kDownWr), 127);
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_WriteToDSP, 254}}));
    EXPECT_EQ(FIFO_QueryBytes(down), 46u);

    // The DSP has read up to word 64: 2 + 128 bytes free, 128 after the cut;
    // the 46 waiting bytes go 2 at the ring's end and 44 from its start.
    c->IpStream[0].ucState = 1;
    Dsp().set_words(kDownRd, {64});
    ISR_IPHandler(c, 0, 0);
    const std::vector<uint8_t> rest = Bytes(46, 255);
    EXPECT_EQ(DownBytes(127, 1), std::vector<uint8_t>(rest.begin(), rest.begin() + 2));
    EXPECT_EQ(DownBytes(0, 22), std::vector<uint8_t>(rest.begin() + 2, rest.end()));
    EXPECT_EQ(Dsp().word(kDownWr), 22);
    // 82 bytes stay free: under 128, no silence.
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_WriteToDSP, 46}}));
}

TEST_F(IpStreams, G729DownstreamKeeps210BytesFreeInWholeFrames)
{
    Put(down, Bytes(200));
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {0x83});
    // (256 - 210) / 10 x 10 = 40 bytes; no silence for G.729A.
    EXPECT_EQ(DownBytes(0, 20), Bytes(40));
    EXPECT_EQ(Dsp().word(kDownWr), 20);
    EXPECT_EQ(c->IpStream[0].wCtrl, 1);
    // The DSP has played it all: nothing waiting that fits is written, and
    // the pass still reports 0.
    FIFO_Reset(down);
    c->IpStream[0].ucState = 1;
    Dsp().set_words(kDownRd, {20});
    ISR_IPHandler(c, 0, 0);
    EXPECT_EQ(Posted(),
              (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_WriteToDSP, 40}, {SYS_IP_WriteToDSP, 0}}));
}

TEST_F(IpStreams, DownstreamWritesAnEvenCountSoNoByteIsLostHalfAWord)
{
    Put(down, Bytes(5));
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {6});
    // Four bytes of voice, then 254 - 4 - 128 = 122 of silence; the fifth
    // byte waits for its partner.
    EXPECT_EQ(DownBytes(0, 2), Bytes(4));
    EXPECT_EQ(DownBytes(2, 61), std::vector<uint8_t>(122, 0xD5));
    EXPECT_EQ(FIFO_QueryBytes(down), 1u);
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_WriteToDSP, 126}}));
}

TEST_F(IpStreams, UpstreamMovesWholeG729FramesIntoTheFifo)
{
    Dsp().set_words(kUpWr, {0});
    Command(E_DLLCMD_OpenIPChan_UpStrm, {0x83});
    EXPECT_EQ(Dsp().word(kUpCtrl), 1);
    EXPECT_EQ(c->IpStream[1].ucState, 5);
    c->IpStream[1].ucState = 1;
    // 13 words (26 bytes) in the ring: two frames move, 6 bytes stay.
    std::vector<uint16_t> words;
    for (unsigned i = 0; i < 13; ++i)
        words.push_back(uint16_t(0x0201 + 0x0202 * i));
    Dsp().set_words(kUpRing, words);
    Dsp().set_words(kUpWr, {13});
    ISR_IPHandler(c, 0, 1);
    std::vector<uint8_t> got(20);
    ASSERT_EQ(FIFO_Read(up, got.data(), 64), 20u);
    EXPECT_EQ(got, Bytes(20));
    EXPECT_EQ(Dsp().word(kUpRd), 10);
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_ReadToDSP, 20}}));
}

TEST_F(IpStreams, UpstreamReadsAcrossTheRingsEnd)
{
    Command(E_DLLCMD_OpenIPChan_UpStrm, {6});
    c->IpStream[1].ucState = 1;
    c->IpStream[1].wRdPtr = USHORT(kUpRing + 120);
    std::vector<uint16_t> tail, head;
    for (unsigned i = 0; i < 8; ++i)
    {
        tail.push_back(uint16_t(0x0201 + 0x0202 * i));
        head.push_back(uint16_t(0x1211 + 0x0202 * i));
    }
    Dsp().set_words(kUpRing + 120, tail);
    Dsp().set_words(kUpRing, head);
    Dsp().set_words(kUpWr, {8});
    ISR_IPHandler(c, 0, 1);
    std::vector<uint8_t> got(64);
    ASSERT_EQ(FIFO_Read(up, got.data(), 64), 32u);
    got.resize(32);
    std::vector<uint8_t> want = Bytes(16);
    const std::vector<uint8_t> second = Bytes(16, 0x11);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(Dsp().word(kUpRd), 8);
}

TEST_F(IpStreams, AFullUpstreamFifoDropsThePassWithoutAMessage)
{
    Command(E_DLLCMD_OpenIPChan_UpStrm, {6});
    c->IpStream[1].ucState = 1;
    Put(up, Bytes(60));
    (void)Posted();
    Dsp().set_words(kUpWr, {8});
    ISR_IPHandler(c, 0, 1);
    EXPECT_EQ(FIFO_QueryBytes(up), 60u);
    // The DSP's ring was released all the same.
    EXPECT_EQ(Dsp().word(kUpRd), 8);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(IpStreams, PositionsOutsideTheRingAreNotUsed)
{
    // A read-pointer word that does not take the 0 written at open: the
    // stream reads from the ring's start, where it told the DSP it stands.
    Dsp().stick(kUpRd, 0x4000);
    Command(E_DLLCMD_OpenIPChan_UpStrm, {6});
    EXPECT_EQ(c->IpStream[1].wRdPtr, kUpRing);
    c->IpStream[1].ucState = 1;
    Dsp().set_words(kUpWr, {0x300});
    ISR_IPHandler(c, 0, 1);
    EXPECT_EQ(FIFO_QueryBytes(up), 0u);

    Command(E_DLLCMD_OpenIPChan_DwnStrm, {6});
    (void)Posted();
    Dsp().mark();
    c->IpStream[0].ucState = 1;
    Put(down, Bytes(40));
    Dsp().set_words(kDownRd, {0x9000});
    ISR_IPHandler(c, 0, 0);
    EXPECT_TRUE(Dsp().writes().empty());
    EXPECT_EQ(FIFO_QueryBytes(down), 40u);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(IpStreams, AnUnknownCodecMovesNothing)
{
    Put(down, Bytes(40));
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {9});
    EXPECT_EQ(FIFO_QueryBytes(down), 40u);
    EXPECT_EQ(c->IpStream[0].wCtrl, 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(IpStreams, CloseWritesTheControlWordOnlyOfARunningDownstream)
{
    Command(E_DLLCMD_OpenIPChan_DwnStrm, {6});
    Command(E_DLLCMD_OpenIPChan_UpStrm, {7});
    (void)Posted();
    Dsp().set_words(kDownCtrl, {0x5555});
    Command(E_DLLCMD_CloseIPChan_DwnStrm);
    EXPECT_EQ(Dsp().word(kDownCtrl), 0x5555);
    EXPECT_EQ(c->IpStream[0].ucState, 0);

    Command(E_DLLCMD_OpenIPChan_DwnStrm, {6});
    c->IpStream[0].ucState = 1;
    io_IPWriteDwnCtrl(c);
    (void)Posted();
    Command(E_DLLCMD_CloseIPChan_DwnStrm);
    EXPECT_EQ(Dsp().word(kDownCtrl), 0);
    Command(E_DLLCMD_CloseIPChan_UpStrm);
    EXPECT_EQ(Dsp().word(kUpCtrl), 0);
    EXPECT_EQ(c->IpStream[1].ucState, 0);
    EXPECT_EQ(Posted(), (std::vector<std::pair<unsigned, unsigned>>{{SYS_IP_StopWriteToDSP, 0xFFFFFFFFu},
                                                                    {SYS_IP_StopReadToDSP, 0xFFFFFFFFu}}));
}

TEST_F(IpStreams, AChannelWithoutStreamsIgnoresTheCommands)
{
    c = Ch(2);
    DLLCMD_ITEM item{};
    const UCHAR codec = 6;
    item.Head.ucCmd = E_DLLCMD_OpenIPChan_DwnStrm;
    item.Head.wPara = 2;
    item.Head.wLen = 1;
    item.pMsg = &codec;
    DllCmd_OpenIPChan(pB, &item);
    item.Head.ucCmd = E_DLLCMD_CloseIPChan_UpStrm;
    DllCmd_CloseIPChan(pB, &item);
    EXPECT_EQ(c->IpStream[0].ucState, 0);
    EXPECT_TRUE(Messages().empty());
}

// The alignments print their refusals: a kernel of their own.
struct IpAlign : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

TEST_F(IpAlign, TwoPieceCountsAreShortenedFromTheEnd)
{
    struct Case
    {
        ULONG mode; // 2: the downstream G.711 cut
        USHORT a, b;
        UCHAR codec;
        USHORT avail;
        BOOLEAN ok;
        USHORT wantA, wantB;
    };
    const Case cases[] = {
        {2, 200, 56, 6, 0, TRUE, 200, 54},     // even: 2 bytes off
        {2, 200, 1, 7, 0, TRUE, 200, 0},       // odd: 1 byte, from b
        {2, 198, 0, 6, 0, TRUE, 196, 0},       // b too short: the rest from a
        {2, 2, 0, 6, 0, FALSE, 2, 0},          // 2 bytes or fewer: nothing
        {2, 100, 0, 5, 0, FALSE, 100, 0},      // unknown codec
        {0, 150, 106, 0x83, 500, TRUE, 40, 0}, // keeps 210 free
        {0, 100, 100, 0x83, 500, TRUE, 0, 0},  // 210 or less: nothing
        {0, 150, 106, 0x83, 25, TRUE, 20, 0},  // no more than waits
        {1, 20, 6, 0x83, 65535, TRUE, 20, 0},  // whole G.729A frames
        {1, 100, 70, 6, 65535, TRUE, 100, 60}, // whole 80-byte frames
        {1, 10, 0, 4, 65535, FALSE, 10, 0},    // unknown codec
    };
    for (const Case& c : cases)
    {
        USHORT a = c.a, b = c.b;
        const BOOLEAN ok = c.mode == 2 ? IP_AlignDwnStrmLen(&a, &b, c.codec)
                                       : IP_AlignUpStrmLen(c.mode, &a, &b, c.codec, c.avail);
        EXPECT_EQ(ok, c.ok) << c.a << "+" << c.b;
        EXPECT_EQ(a, c.wantA) << c.a << "+" << c.b;
        EXPECT_EQ(b, c.wantB) << c.a << "+" << c.b;
    }
}

} // namespace
