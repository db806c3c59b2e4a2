// The MTP2 model of a host-port signalling DSP on bare DSP memories: two
// models joined back to back through sample ports that carry what one sends
// to the other a tick later, the driver's side of the rings played by the
// test with the link block, descriptor and data addresses of the links.
#include "sim/ss7_link_model.h"

#include "hdlc_test_line.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{

using sim::dsp::Dsp;
using sim::dsp::DspKind;
using sim::dsp::Ss7LinkModel;
using State = Ss7LinkModel::State;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;
using hdlc_test::FakePort;
using hdlc_test::Frames;

// Link 0 of each DSP: link block 0x1180, transmit descriptors 0xA00 and
// data 0x600, receive descriptors 0x580 and data 0x180, error codes 0x18F0;
// link 1 32 words further for the block, 64 for descriptors and error codes,
// 512 for data.
class Ss7Model : public ::testing::Test
{
  protected:
    Ss7Model()
        : a(DspKind::HostPort), b(DspKind::HostPort), ma(a, {{0, &pa0}, {1, &pa1}}),
          mb(b, {{0, &pb0}, {1, &pb1}})
    {
    }

    // One tick of both DSPs, then the line carries a tick each way.
    void Tick()
    {
        ma.tick();
        mb.tick();
        if (joined)
        {
            Carry(pa0, pb0);
            Carry(pa1, pb1);
        }
        else
            pa0.sent.clear(), pa1.sent.clear(), pb0.sent.clear(), pb1.sent.clear();
    }
    static void Carry(FakePort& x, FakePort& y)
    {
        y.in.insert(y.in.end(), x.sent.begin(), x.sent.end());
        x.in.insert(x.in.end(), y.sent.begin(), y.sent.end());
        x.sent.clear();
        y.sent.clear();
    }
    // Ticks until the link of index i is in service on both, at most n.
    bool UpWithin(unsigned i, unsigned n)
    {
        for (unsigned t = 0; t < n; ++t)
        {
            Tick();
            if (ma.state(i) == State::InService && mb.state(i) == State::InService)
                return true;
        }
        return false;
    }
    void Start(Dsp& d, unsigned i, bool on = true) { d.set_word(0x1180 + 32 * i, on ? 1 : 0); }

    Dsp a, b;
    FakePort pa0, pa1, pb0, pb1;
    Ss7LinkModel ma, mb;
    bool joined = true;
};

TEST_F(Ss7Model, AStoppedLinkSendsSiosAndReportsOutOfService)
{
    joined = false;
    a.set_word(0x1180 + 13, 0x5555);
    ma.tick();
    const std::vector<Bytes> f = Frames(pa0.sent);
    ASSERT_FALSE(f.empty());
    for (const Bytes& su : f)
        EXPECT_EQ(su, (Bytes{0xFF, 0xFF, 0x01, 0x03}));
    EXPECT_EQ(a.words(0x1180 + 10, 7), (Words{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pa0.sent.size(), 64u) << "one octet a frame";
}

TEST_F(Ss7Model, TwoStartedLinksAlignProveAndComeInService)
{
    Start(a, 0);
    Start(b, 0);
    std::vector<uint16_t> seen;
    for (unsigned t = 0; t < 40 && mb.state(0) != State::InService; ++t)
    {
        Tick();
        const uint16_t s = b.word(0x1180 + 13);
        if (seen.empty() || seen.back() != s)
            seen.push_back(s);
    }
    EXPECT_EQ(seen, (Words{1, 2, 3})) << "alignment, proving, in service";
    Tick();
    EXPECT_EQ(a.word(0x1180 + 13), 3);
    EXPECT_EQ(ma.state(1), State::OutOfService) << "link 1 was not started";
    EXPECT_EQ(a.word(0x11A0 + 13), 0);
    EXPECT_EQ(a.word(0x1180 + 23), 0) << "no error code";

    // Link 1 on its own block.
    Start(a, 1);
    Start(b, 1);
    EXPECT_TRUE(UpWithin(1, 40));
    EXPECT_EQ(b.word(0x11A0 + 13), 3);
}

TEST_F(Ss7Model, AStartedLinkWaitsAlignedForAFarEndThatIsStopped)
{
    Start(a, 0);
    for (int t = 0; t < 60; ++t)
        Tick();
    EXPECT_EQ(ma.state(0), State::NotAligned);
    EXPECT_EQ(a.word(0x1180 + 13), 1);
    EXPECT_EQ(a.word(0x1180 + 23), 0);
}

TEST_F(Ss7Model, AnMsuOfTheTransmitRingReachesTheFarReceiveRing)
{
    Start(a, 1);
    Start(b, 1);
    ASSERT_TRUE(UpWithin(1, 40));
    // Link 1: transmit descriptors 0xA40, data 0x800; the MSU (5 bytes) at
    // data word 510 wraps to word 0.
    a.set_words(0xA40 + 6, {5, 510});
    a.set_words(0x800 + 510, {0x2211, 0x4433});
    a.set_word(0x800 + 0, 0x0055);
    a.set_word(0x11A0 + 29, 6);
    a.set_word(0x11A0 + 28, 8);
    for (int t = 0; t < 4 && b.word(0x11A0 + 24) == 0; ++t)
        Tick();
    EXPECT_EQ(a.word(0x11A0 + 29), 8) << "the DSP read the descriptor";
    EXPECT_EQ(b.word(0x11A0 + 24), 2);
    EXPECT_EQ(b.words(0x5C0, 2), (Words{5, 0}));
    EXPECT_EQ(b.words(0x380, 3), (Words{0x2211, 0x4433, 0x0055}));
    EXPECT_EQ(mb.received(1), 1u);

    // The next MSU follows the first in the receive data ring; a 274-byte MSU
    // goes whole.
    Bytes big(274);
    for (size_t k = 0; k < big.size(); ++k)
        big[k] = uint8_t(k * 7 + 1);
    for (size_t k = 0; k < big.size(); k += 2)
        a.set_word(0x800 + 100 + uint32_t(k / 2), uint16_t(big[k + 1] << 8 | big[k]));
    a.set_words(0xA40 + 8, {274, 100});
    a.set_word(0x11A0 + 28, 10);
    for (int t = 0; t < 10 && b.word(0x11A0 + 24) == 2; ++t)
        Tick();
    EXPECT_EQ(b.words(0x5C0 + 2, 2), (Words{274, 3}));
    EXPECT_EQ(b.word(0x380 + 3), uint16_t(big[1] << 8 | big[0]));
    EXPECT_EQ(b.word(0x380 + 3 + 136), uint16_t(big[273] << 8 | big[272]));
    EXPECT_EQ(ma.sent(1), 2u);
    EXPECT_EQ(b.word(0x11A0 + 23), 0);
}

TEST_F(Ss7Model, MsusWaitInTheTransmitRingUntilTheLinkIsInService)
{
    a.set_words(0xA00, {3, 0});
    a.set_word(0x600, 0x0201);
    a.set_word(0x601, 0x0003);
    a.set_word(0x1180 + 28, 2);
    Tick();
    EXPECT_EQ(a.word(0x1180 + 29), 0);
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(a.word(0x1180 + 29), 2);
    EXPECT_EQ(b.word(0x1180 + 24), 2);
    EXPECT_EQ(b.words(0x580, 2), (Words{3, 0}));
}

TEST_F(Ss7Model, ALinkStoppedAtOneEndFailsTheOtherWhichAlignsAgain)
{
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    Start(a, 0, false);
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(b.word(0x1180 + 13), 0) << "out of service";
    EXPECT_EQ(b.word(0x1180 + 23), 1);
    EXPECT_EQ(b.word(0x18F0), 1) << "the far end took the link out of service";
    for (int t = 0; t < 20; ++t)
        Tick();
    EXPECT_EQ(mb.state(0), State::NotAligned) << "it aligns again while started";
    Start(a, 0);
    EXPECT_TRUE(UpWithin(0, 40));
}

TEST_F(Ss7Model, ASilentLineFailsTheLinkAfter16Ticks)
{
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    joined = false;
    for (int t = 0; t < 15; ++t)
        Tick();
    EXPECT_EQ(mb.state(0), State::InService);
    Tick();
    EXPECT_EQ(mb.state(0), State::OutOfService);
    EXPECT_EQ(b.word(0x18F0), 2);
}

TEST_F(Ss7Model, TransmitDescriptorsOutOfRangeArePassedOverWithCode5)
{
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    // Lengths 2 and 275, an offset of 512, then a good MSU.
    a.set_words(0xA00, {2, 0, 275, 0, 3, 512, 3, 20});
    a.set_words(0x600 + 20, {0xBBAA, 0x00CC});
    a.set_word(0x1180 + 28, 8);
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(a.word(0x1180 + 29), 8);
    EXPECT_EQ(a.words(0x18F0, 3), (Words{5, 5, 5}));
    EXPECT_EQ(a.word(0x1180 + 23), 3);
    EXPECT_EQ(b.words(0x580, 2), (Words{3, 0}));
    EXPECT_EQ(b.words(0x180, 2), (Words{0xBBAA, 0x00CC}));
    EXPECT_EQ(mb.received(0), 1u);
}

TEST_F(Ss7Model, AnMsuFindingTheReceiveRingFullIsLostWithCode4)
{
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    struct Case
    {
        const char* what;
        uint16_t wr, rd, rdOffset;
    } cases[] = {
        {"no free descriptor", 10, 12, 0},
        {"odd read index", 0, 3, 0},
        {"read index past the area", 0, 64, 0},
    };
    uint16_t off = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        b.set_word(0x1180 + 24, c.wr);
        b.set_word(0x1180 + 25, c.rd);
        const uint16_t w = a.word(0x1180 + 28);
        a.set_words(0xA00 + w, {3, 0});
        a.set_word(0x1180 + 28, uint16_t((w + 2) % 64));
        for (int t = 0; t < 3; ++t)
            Tick();
        EXPECT_EQ(b.word(0x1180 + 24), c.wr) << "nothing written";
        EXPECT_EQ(b.word(0x18F0 + off), 4);
        ++off;
        EXPECT_EQ(b.word(0x1180 + 23), off);
    }
    EXPECT_EQ(mb.received(0), 0u);
}

TEST_F(Ss7Model, TheReceiveDataRingKeepsOneWordBeforeTheDriversData)
{
    Start(a, 0);
    Start(b, 0);
    ASSERT_TRUE(UpWithin(0, 40));
    // Ten MSUs of 100 bytes (50 words): the ring takes ten only when the
    // driver reads; with the driver reading none, the eleventh of 512 words
    // does not fit: 10 x 50 = 500 words used, 12 free, 51 needed.
    for (uint16_t k = 0; k < 11; ++k)
        a.set_words(0xA00 + 2 * k, {100, uint16_t(50 * k % 512)});
    a.set_word(0x1180 + 28, 22);
    for (int t = 0; t < 30; ++t)
        Tick();
    EXPECT_EQ(mb.received(0), 10u);
    EXPECT_EQ(b.word(0x1180 + 24), 20);
    EXPECT_EQ(b.words(0x580 + 18, 2), (Words{100, 450}));
    EXPECT_EQ(b.word(0x18F0), 4);
}

// ---------------------------------------------------------------------------
// The maker.

TEST(Ss7ModelMaker, TakesTheSignallingTimeslotsOfTheSpansOfItsSlot)
{
    struct Case
    {
        uint16_t code;
        unsigned slot;
        const char* image;
        bool made;
        std::vector<uint32_t> positions;
    } cases[] = {
        {16, 4, "fw07.dat", true, {16, 128 + 16}}, {16, 9, "fw07.dat", true, {256 + 16, 384 + 16}},
        {273, 4, "fw09.dat", true, {1, 128 + 1}},  {15, 4, "fw07.dat", true, {16}},
        {15, 9, "fw09.dat", true, {128 + 1}},      {16, 0, "fw07.dat", false, {}},
        {290, 4, "fw07.dat", false, {}},           {284, 4, "fw07.dat", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.code) + " slot " + std::to_string(c.slot));
        Dsp d(DspKind::HostPort);
        FakePort port;
        const hdlc_test::Made m =
            hdlc_test::MakeAt(sim::dsp::make_ss7_link_model, d, c.code, c.slot, c.image, port);
        EXPECT_EQ(m.asked, c.positions);
        EXPECT_EQ(m.model != nullptr, c.made);
    }
    Dsp d5502(DspKind::Dsp5502);
    sim::dsp::ModelSite site{d5502, 16, 4, nullptr};
    EXPECT_EQ(sim::dsp::make_ss7_link_model(site), nullptr);
}

} // namespace
