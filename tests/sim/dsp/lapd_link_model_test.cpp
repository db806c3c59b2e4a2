// The LAPD model of a host-port signalling DSP on bare DSP memories: a
// network-side and a user-side DSP joined back to back through sample ports
// that carry what one sends to the other a tick later, the driver's side of
// the words and rings played by the test at the links' addresses.
#include "sim/lapd_link_model.h"

#include "hdlc_test_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace
{

using sim::dsp::Dsp;
using sim::dsp::DspKind;
using sim::dsp::LapdLinkModel;
using State = LapdLinkModel::State;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;
using hdlc_test::FakePort;
using hdlc_test::Frames;

// Link 1 of each DSP: control word 4445, status words 389, 391, 393,
// transmit indexes 941 (driver) and 943, receive indexes 953 and 955
// (driver), transmit descriptors 2056 and data 1480, receive descriptors
// 3208 and data 2632.
class LapdModel : public ::testing::Test
{
  protected:
    LapdModel()
        : net(DspKind::HostPort), user(DspKind::HostPort), mn(net, true, {{1, &pn}}),
          mu(user, false, {{1, &pu}})
    {
    }
    void Tick()
    {
        mn.tick();
        mu.tick();
        pu.in.insert(pu.in.end(), pn.sent.begin(), pn.sent.end());
        pn.in.insert(pn.in.end(), pu.sent.begin(), pu.sent.end());
        heard_by_user.insert(heard_by_user.end(), pn.sent.begin(), pn.sent.end());
        pn.sent.clear();
        pu.sent.clear();
    }
    bool UpWithin(unsigned n)
    {
        for (unsigned t = 0; t < n; ++t)
        {
            Tick();
            if (mn.state(1) == State::Established && mu.state(1) == State::Established)
                return true;
        }
        return false;
    }

    // The frames the user side heard after the first mark ones.
    std::vector<Bytes> Since(size_t mark)
    {
        const std::vector<Bytes> all = Frames(heard_by_user);
        return std::vector<Bytes>(all.begin() + long(std::min(mark, all.size())), all.end());
    }

    Dsp net, user;
    FakePort pn, pu;
    LapdLinkModel mn, mu;
    std::deque<uint8_t> heard_by_user;
};

TEST_F(LapdModel, LinksUpOnBothSidesAreEstablishedBySabmeAndUa)
{
    net.set_word(4445, 0x2ED0);
    Tick();
    EXPECT_EQ(net.word(389), 1) << "awaiting establishment";
    EXPECT_EQ(Frames(heard_by_user), (std::vector<Bytes>{{0x02, 0x01, 0x7F}})) << "SABME, a network command";
    Tick();
    EXPECT_EQ(mu.state(1), State::Released) << "the user side is down: it answers DM";
    user.set_word(4445, 0x2ED0);
    EXPECT_TRUE(UpWithin(200));
    Tick();
    EXPECT_EQ(net.words(389, 5), (Words{2, 0, 0, 0, 0}));
    EXPECT_EQ(user.word(389), 2);
    EXPECT_EQ(net.word(388), 0) << "link 0 is not touched";
}

TEST_F(LapdModel, AnIFrameOfTheTransmitRingReachesTheFarReceiveRing)
{
    net.set_word(4445, 0x2ED0);
    user.set_word(4445, 0x2ED0);
    ASSERT_TRUE(UpWithin(200));
    // A 5-byte frame at data word 511 wraps to word 0.
    user.set_words(2056 + 4, {5, 511});
    user.set_word(1480 + 511, 0x0208);
    user.set_words(1480, {0x0501, 0x0045});
    user.set_word(943, 4);
    user.set_word(941, 6);
    const size_t mark = Frames(heard_by_user).size();
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(user.word(943), 6);
    EXPECT_EQ(net.word(953), 2);
    EXPECT_EQ(net.words(3208, 2), (Words{5, 0}));
    EXPECT_EQ(net.words(2632, 3), (Words{0x0208, 0x0501, 0x0045}));
    EXPECT_EQ(Since(mark), (std::vector<Bytes>{{0x00, 0x01, 0x01, 0x02}}))
        << "RR, N(R) 1, a network response";
}

TEST_F(LapdModel, ALinkTakenDownSendsDiscAndTheFarSideIsReleased)
{
    net.set_word(4445, 0x2ED0);
    user.set_word(4445, 0x2ED0);
    ASSERT_TRUE(UpWithin(200));
    const size_t mark = Frames(heard_by_user).size();
    net.set_word(4445, 0);
    Tick();
    Tick();
    EXPECT_EQ(Frames(heard_by_user).at(mark), (Bytes{0x02, 0x01, 0x53})) << "DISC";
    EXPECT_EQ(net.word(389), 0);
    EXPECT_NE(mu.state(1), State::Established);
    // The user side tries again and is answered DM until the network side
    // comes up.
    for (int t = 0; t < 130; ++t)
        Tick();
    EXPECT_EQ(mu.state(1), State::Awaiting);
    net.set_word(4445, 0x2ED0);
    EXPECT_TRUE(UpWithin(200));
}

TEST_F(LapdModel, AnIFrameFindingTheReceiveRingFullIsDroppedUnacknowledged)
{
    net.set_word(4445, 0x2ED0);
    user.set_word(4445, 0x2ED0);
    ASSERT_TRUE(UpWithin(200));
    net.set_word(953, 10);
    net.set_word(955, 12);
    user.set_words(2056, {3, 0});
    user.set_word(941, 2);
    const size_t mark = Frames(heard_by_user).size();
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(net.word(953), 10);
    EXPECT_EQ(Since(mark), std::vector<Bytes>{}) << "no RR";
}

// ---------------------------------------------------------------------------
// The maker.

TEST(LapdModelMaker, TakesTimeslot16OfTheSpansOfItsSlotOnTheImagesSide)
{
    struct Case
    {
        uint16_t code;
        unsigned slot;
        const char* image;
        std::vector<uint32_t> positions;
        uint8_t sabmeAddress; // 0x02 a network command, 0x00 a user command
    } cases[] = {
        {16, 4, "fw02.dat", {16, 128 + 16}, 0x02},
        {273, 9, "fw04.dat", {256 + 16, 384 + 16}, 0x00},
        {304, 9, "fw02.dat", {128 + 16}, 0x02},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.image);
        Dsp d(DspKind::HostPort);
        FakePort port;
        const hdlc_test::Made m =
            hdlc_test::MakeAt(sim::dsp::make_lapd_link_model, d, c.code, c.slot, c.image, port);
        ASSERT_NE(m.model, nullptr);
        EXPECT_EQ(m.asked, c.positions);
        d.set_word(4444, 0x2ED0);
        m.model->tick();
        EXPECT_EQ(Frames(port.sent), (std::vector<Bytes>{{c.sabmeAddress, 0x01, 0x7F}}));
    }
    for (unsigned slot : {0u, 5u})
    {
        Dsp d(DspKind::HostPort);
        FakePort port;
        EXPECT_EQ(hdlc_test::MakeAt(sim::dsp::make_lapd_link_model, d, 16, slot, "fw02.dat", port).model,
                  nullptr);
    }
}

} // namespace
