// The echo canceller's TFTP server on the module's network, driven by a test
// station: the write request with the block-size option, the blocks and
// their acknowledgments, the repeats, and every fault the server can be
// given.
#include "sim/tftp_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace sim::eth;

const Ipv4 kHost{192, 168, 100, 1};
const Ipv4 kServer{192, 168, 100, 2};

// The station that writes the image: what arrives, when, as text.
class Host : public Station
{
  public:
    Ipv4 ip() const override { return kHost; }
    Mac mac() const override { return Mac{2, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}; }
    void receive(const Datagram& d) override
    {
        got.push_back(Describe(d));
        last = d;
    }

    static std::string Describe(const Datagram& d)
    {
        const auto& b = d.data;
        std::string out = "port " + std::to_string(d.src_port) + " to " + std::to_string(d.dst_port) + ": ";
        const unsigned op = b.size() >= 2 ? unsigned(b[0] << 8 | b[1]) : 0;
        switch (op)
        {
        case 4:
            return out + "ACK " + std::to_string(b[2] << 8 | b[3]);
        case 5:
            return out + "ERROR " + std::to_string(b[2] << 8 | b[3]) + " " +
                   std::string(b.begin() + 4, b.end() - 1);
        case 6:
        {
            std::string text = out + "OACK";
            for (size_t i = 2; i < b.size(); ++i)
                text += b[i] ? std::string(1, char(b[i])) : std::string("|");
            return text;
        }
        default:
            return out + "opcode " + std::to_string(op);
        }
    }

    std::vector<std::string> got;
    Datagram last;
};

// A write request of oct2200.img; an empty size asks for no option.
std::vector<uint8_t> Wrq(const std::string& mode = "octet", const std::string& size = "1024")
{
    std::string text = std::string("oct2200.img") + '\0' + mode + '\0';
    if (!size.empty())
        text += std::string("blksize") + '\0' + size + '\0';
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> WithOpcode(uint16_t op, std::vector<uint8_t> rest)
{
    rest.insert(rest.begin(), {uint8_t(op >> 8), uint8_t(op)});
    return rest;
}

std::vector<uint8_t> Data(uint16_t block, size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> d = {0, 3, uint8_t(block >> 8), uint8_t(block)};
    for (size_t i = 0; i < bytes; ++i)
        d.push_back(uint8_t(seed + i * 13));
    return d;
}

class TftpPeerTest : public ::testing::Test
{
  protected:
    TftpPeerTest() : network(clock), peer(network, kServer, Mac{2, 0x0C, 0x22, 0, 0, 1})
    {
        network.attach(&host);
    }
    ~TftpPeerTest() override { network.detach(&host); }

    void Send(std::vector<uint8_t> data, uint16_t to_port, uint16_t from_port = 30000)
    {
        network.send(Datagram{kHost, from_port, kServer, to_port, std::move(data)});
        Pass(100);
    }
    void Pass(uint64_t us)
    {
        clock.advance(us);
        network.run_due();
    }
    // The request, then blocks 1 (1024 bytes) and 2 (3 bytes) to the port the
    // answer came from.
    void Transfer()
    {
        Send(WithOpcode(2, Wrq()), 69);
        Send(Data(1, 1024, 1), peer.transfer_port());
        Send(Data(2, 3, 7), peer.transfer_port());
    }

    kernel::Clock clock;
    UdpNetwork network;
    TftpPeer peer;
    Host host;
};

TEST_F(TftpPeerTest, AWriteRequestWithTheBlockSizeOptionIsAnsweredAndTheImageKept)
{
    Transfer();
    EXPECT_EQ(host.got,
              (std::vector<std::string>{"port 50000 to 30000: OACKblksize|1024|",
                                        "port 50000 to 30000: ACK 1", "port 50000 to 30000: ACK 2"}));
    EXPECT_EQ(peer.file_name(), "oct2200.img");
    EXPECT_EQ(peer.mode(), "octet");
    EXPECT_EQ(peer.block_size(), 1024);
    EXPECT_EQ(peer.state(), TftpPeer::State::Complete);
    std::vector<uint8_t> want;
    for (const auto& d : {Data(1, 1024, 1), Data(2, 3, 7)})
        want.insert(want.end(), d.begin() + 4, d.end());
    EXPECT_EQ(peer.image(), want);
    EXPECT_EQ(peer.blocks(), 2u);
    // Complete: no repeats of the last acknowledgment.
    Pass(10000000);
    EXPECT_EQ(host.got.size(), 3u);
}

TEST_F(TftpPeerTest, TheOptionAcknowledgmentIsOpcodeSixBlksizeAnd1024)
{
    Send(WithOpcode(2, Wrq()), 69);
    EXPECT_EQ(host.last.data, (std::vector<uint8_t>{0x00, 0x06, 'b', 'l', 'k', 's', 'i', 'z', 'e', 0x00, '1',
                                                    '0', '2', '4', 0x00}));
    EXPECT_EQ(host.last.src_ip, kServer);
    EXPECT_EQ(host.last.dst_port, 30000);
}

struct FaultCase
{
    const char* what;
    TftpPeer::Faults faults;
    std::vector<std::string> got; // after the transfer
    TftpPeer::State state;
    uint32_t blocks;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.what;
}

class TftpPeerFaults : public TftpPeerTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(TftpPeerFaults, TheServerAnswersAsItsFaultSays)
{
    const FaultCase& c = GetParam();
    peer.faults() = c.faults;
    Transfer();
    for (auto& text : host.got)
        text = text.substr(text.find(": ") + 2);
    EXPECT_EQ(host.got, c.got);
    EXPECT_EQ(peer.state(), c.state);
    EXPECT_EQ(peer.blocks(), c.blocks);
}

TftpPeer::Faults Error(uint16_t at)
{
    TftpPeer::Faults f;
    f.error_at = at;
    return f;
}
TftpPeer::Faults Offer(const char* size)
{
    TftpPeer::Faults f;
    f.offered_block_size = size;
    return f;
}
TftpPeer::Faults CutOack(size_t bytes)
{
    TftpPeer::Faults f;
    f.oack_length = bytes;
    return f;
}
TftpPeer::Faults Silent()
{
    TftpPeer::Faults f;
    f.silent = true;
    return f;
}
TftpPeer::Faults Lose(uint16_t block)
{
    TftpPeer::Faults f;
    f.lost_acks = {block};
    return f;
}
TftpPeer::Faults Twice(uint16_t block)
{
    TftpPeer::Faults f;
    f.duplicated_acks = {block};
    return f;
}
TftpPeer::Faults Drop(uint16_t block)
{
    TftpPeer::Faults f;
    f.dropped_blocks = {block};
    return f;
}

using S = TftpPeer::State;
INSTANTIATE_TEST_SUITE_P(
    Faults, TftpPeerFaults,
    ::testing::Values(
        FaultCase{"error for the request", Error(0), {"ERROR 0 image refused"}, S::Failed, 0},
        FaultCase{"error for block 2",
                  Error(2),
                  {"OACKblksize|1024|", "ACK 1", "ERROR 0 image refused"},
                  S::Failed,
                  1},
        // Offered 512: the 1024-byte block is too long for it.
        FaultCase{"512 offered", Offer("512"), {"OACKblksize|512|", "ERROR 4 block too long"}, S::Failed, 0},
        FaultCase{
            "option acknowledgment cut", CutOack(11), {"OACKblksize|1", "ACK 1", "ACK 2"}, S::Complete, 2},
        FaultCase{"silent", Silent(), {}, S::Complete, 2},
        FaultCase{"acknowledgment of block 1 lost", Lose(1), {"OACKblksize|1024|", "ACK 2"}, S::Complete, 2},
        FaultCase{"acknowledgment of block 1 twice",
                  Twice(1),
                  {"OACKblksize|1024|", "ACK 1", "ACK 1", "ACK 2"},
                  S::Complete,
                  2},
        // Block 1 lost: block 2 is out of sequence.
        FaultCase{"block 1 dropped", Drop(1), {"OACKblksize|1024|"}, S::Receiving, 0}));

TEST_F(TftpPeerTest, WhileItWaitsTheServerRepeatsItsLastReplyAndThenGivesUp)
{
    peer.set_retransmission(100000, 2);
    peer.faults().dropped_blocks = {1};
    Send(WithOpcode(2, Wrq()), 69);
    Send(Data(1, 1024, 1), peer.transfer_port());
    Pass(99700);
    EXPECT_EQ(host.got.size(), 1u);
    Pass(200);
    EXPECT_EQ(host.got.size(), 2u); // the option acknowledgment again
    // The block sent again is taken.
    Send(Data(1, 1024, 1), peer.transfer_port());
    EXPECT_EQ(host.got.back(), "port 50000 to 30000: ACK 1");
    EXPECT_EQ(peer.blocks(), 1u);
    // Nothing more: two repeats of ACK 1, then the transfer is given up.
    Pass(350000);
    EXPECT_EQ(host.got.size(), 5u);
    EXPECT_EQ(peer.state(), TftpPeer::State::Failed);
}

TEST_F(TftpPeerTest, ALostAcknowledgmentComesAgainAfterTheRetransmissionTime)
{
    peer.faults().lost_acks = {1};
    Send(WithOpcode(2, Wrq()), 69);
    Send(Data(1, 1024, 1), peer.transfer_port());
    Pass(999000);
    EXPECT_EQ(host.got.size(), 1u);
    Pass(1000);
    EXPECT_EQ(host.got.back(), "port 50000 to 30000: ACK 1");
}

TEST_F(TftpPeerTest, ARepeatedBlockIsAcknowledgedAgainAndNotKeptTwice)
{
    Send(WithOpcode(2, Wrq()), 69);
    Send(Data(1, 1024, 1), peer.transfer_port());
    Send(Data(1, 1024, 1), peer.transfer_port());
    Send(Data(3, 1024, 1), peer.transfer_port());
    EXPECT_EQ(host.got.back(), "port 50000 to 30000: ACK 1");
    EXPECT_EQ(host.got.size(), 3u);
    EXPECT_EQ(peer.image().size(), 1024u);
    EXPECT_EQ(peer.repeats_received(), 1u);
    EXPECT_EQ(peer.out_of_sequence(), 1u);
}

TEST_F(TftpPeerTest, ADelayedReplyArrivesAfterItsDelay)
{
    peer.faults().reply_delay_us = 5000;
    network.send(Datagram{kHost, 30000, kServer, 69, WithOpcode(2, Wrq())});
    Pass(5039); // the request's 20 us, the reply's 20 us and its delay
    EXPECT_EQ(host.got.size(), 0u);
    Pass(1);
    EXPECT_EQ(host.got.size(), 1u);
}

struct RequestCase
{
    const char* what;
    std::vector<uint8_t> request;
    uint16_t from_port;
    std::string got;
};

TEST_F(TftpPeerTest, RequestsThatAreNotAnOctetWriteWithOptionsGetTheirAnswer)
{
    const RequestCase cases[] = {
        {"no options: ACK 0, blocks of 512", WithOpcode(2, Wrq("octet", "")), 30000, "ACK 0"},
        {"mode netascii", WithOpcode(2, Wrq("netascii")), 30000, "ERROR 0 octet mode only"},
        {"a read request", WithOpcode(1, Wrq()), 30000, "ERROR 4 Illegal TFTP operation"},
        {"no terminator", WithOpcode(2, {'a', 'b'}), 30000, "ERROR 4 Illegal TFTP operation"},
    };
    for (const RequestCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.got.clear();
        Send(c.request, 69, c.from_port);
        ASSERT_EQ(host.got.size(), 1u);
        EXPECT_EQ(host.got[0].substr(host.got[0].find(": ") + 2), c.got);
    }
}

TEST_F(TftpPeerTest, ADatagramFromAnotherPortGetsUnknownTransferIdAndChangesNothing)
{
    Send(WithOpcode(2, Wrq()), 69);
    Send(Data(1, 1024, 1), peer.transfer_port(), 30001);
    EXPECT_EQ(host.got.back(), "port 50000 to 30001: ERROR 5 Unknown transfer ID");
    EXPECT_EQ(peer.blocks(), 0u);
    Send(Data(1, 1024, 1), peer.transfer_port());
    EXPECT_EQ(host.got.back(), "port 50000 to 30000: ACK 1");
}

TEST_F(TftpPeerTest, BlockNumbersWrapFrom65535ToZero)
{
    peer.set_retransmission(0, 0);
    Send(WithOpcode(2, Wrq("octet", "8")), 69);
    for (uint32_t n = 1; n <= 65537; ++n)
    {
        network.send(Datagram{kHost, 30000, kServer, peer.transfer_port(), Data(uint16_t(n), 8, uint8_t(n))});
        Pass(50);
    }
    EXPECT_EQ(peer.blocks(), 65537u);
    EXPECT_EQ(host.got.back(), "port 50000 to 30000: ACK 1");
}

} // namespace
