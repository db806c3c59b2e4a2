// The echo canceller's image upload by TFTP through the simulated Ethernet
// module: the image arrives byte for byte at the echo canceller, the exchange
// and the switch set-up are as the upload makes them, and every fault of the
// server, the module or the image file ends the upload with its result in
// bounded machine time, the buffer freed and the file closed.
#include "eth_fixture.h"

#include <algorithm>

namespace
{

using eth_test::EthFixture;
using sim::eth::Datagram;
using sim::eth::EthernetModule;
using sim::eth::TftpPeer;

class OctImage : public EthFixture
{
  protected:
    // Runs the upload; checks that it returned within the machine time its
    // waits can take, and that it left no pool block and no handle behind.
    ULONG Upload()
    {
        const size_t blocks = kernel::pool_live_blocks().size();
        const uint64_t t0 = machine.clock().now_us();
        const ULONG result = LoadOctImageByTftp(pdx);
        elapsed_us = machine.clock().now_us() - t0;
        EXPECT_LT(elapsed_us, 10000000u);
        EXPECT_EQ(kernel::pool_live_blocks().size(), blocks);
        EXPECT_EQ(kernel::open_handles(), std::vector<std::string>{});
        return result;
    }

    // The module's datagrams, in sending order.
    std::vector<Datagram> FromModule() const
    {
        std::vector<Datagram> out;
        for (const auto& s : board->ethernet->network().log())
            if (s.datagram.src_ip == sim::eth::Ipv4{192, 168, 100, 1})
                out.push_back(s.datagram);
        return out;
    }
    // The DATA packets' lengths on the wire.
    std::vector<size_t> DataLengths() const
    {
        std::vector<size_t> out;
        for (const Datagram& d : FromModule())
            if (d.data.size() >= 2 && d.data[1] == 3)
                out.push_back(d.data.size());
        return out;
    }

    uint64_t elapsed_us = 0;
};

struct SizeCase
{
    size_t bytes;
    std::vector<size_t> data; // DATA packets on the wire
};

TEST_F(OctImage, TheImageArrivesByteForByteInBlocksOf1024AndAShorterLastOne)
{
    const SizeCase cases[] = {
        {100, {104}},
        {1024, {1028, 4}},
        {2048, {1028, 1028, 4}},
        {2500, {1028, 1028, 456}},
    };
    Boot();
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        board->ethernet->network().clear_log();
        const std::vector<uint8_t> image = WriteImage(c.bytes);
        EXPECT_EQ(Upload(), 1u);
        EXPECT_EQ(DataLengths(), c.data);
        EXPECT_EQ(Peer().image(), image);
        EXPECT_EQ(Peer().state(), TftpPeer::State::Complete);
        EXPECT_EQ(Peer().file_name(), "oct2200.img");
    }
}

TEST_F(OctImage, TheRequestGoesToPort69AndTheBlocksToThePortOfTheOptionAcknowledgment)
{
    Boot();
    WriteImage(2048);
    EXPECT_EQ(Upload(), 1u);
    const std::vector<Datagram> sent = FromModule();
    ASSERT_EQ(sent.size(), 4u);
    const std::string wrq = std::string("\0\2oct2200.img\0octet\0blksize\0"
                                        "1024\0",
                                        33);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>(wrq.begin(), wrq.end()));
    EXPECT_EQ(sent[0].src_port, 30000);
    EXPECT_EQ(sent[0].dst_port, 69);
    for (unsigned b = 1; b <= 3; ++b)
    {
        EXPECT_EQ(sent[b].dst_port, 50000);
        EXPECT_EQ(sent[b].src_port, 30000);
        EXPECT_EQ(std::vector<uint8_t>(sent[b].data.begin(), sent[b].data.begin() + 4),
                  (std::vector<uint8_t>{0, 3, 0, uint8_t(b)}));
    }
    for (const char* text :
         {"setNetPortState(1,0), io_88e6131_read(1) = 74 \n", " initW5500 ok \n",
          "w5500_bind 192.168.100.2:69\n", "Data =00 06 62 6c  \n", "OCT MAC: 2-c-22-0-0-1\n",
          "w5500_bind 192.168.100.2:50000\n", "SpiGetFileSize = 2048\n",
          "w5500 data Block Send[1]: rcv[1] \n", "w5500 data Block Send[2]: rcv[2] \n",
          "w5500 data Block Send[3]: rcv[3] \n", "setNetPortState(1,1), io_88e6131_read(1) = 77 \n"})
        EXPECT_EQ(Logged(text), 1u) << text;
    using W = sim::eth::EthernetSwitch::Write;
    EXPECT_EQ(board->ethernet->ethernet_switch().writes(), (std::vector<W>{{0x1B, 4, 0x81},
                                                                           {0x11, 4, 0x74},
                                                                           {0x0C, 0, 0x8140},
                                                                           {0x14, 1, 0x3E},
                                                                           {0x0D, 0, 0x8140},
                                                                           {0x15, 1, 0x3E},
                                                                           {0x11, 4, 0x77}}));
    EXPECT_EQ(Chip().socket_register(0, 0x03), 0x00); // socket 0 closed
}

class OctImageCodes : public OctImage, public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(OctImageCodes, TakeTheImage)
{
    Boot(GetParam());
    const std::vector<uint8_t> image = WriteImage(1500);
    EXPECT_EQ(Upload(), 1u);
    EXPECT_EQ(Peer().image(), image);
}

INSTANTIATE_TEST_SUITE_P(WithTheModule, OctImageCodes, ::testing::Values(321, 322));

struct FaultCase
{
    const char* what;
    void (*fault)(EthernetModule&);
    ULONG result;
    bool image_whole; // the echo canceller holds the whole image
    const char* text; // printed by the upload, or null
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.what;
}

class OctImageFaults : public OctImage, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(OctImageFaults, EndTheUploadWithTheirResult)
{
    const FaultCase& c = GetParam();
    Boot();
    const std::vector<uint8_t> image = WriteImage(2048);
    c.fault(*board->ethernet);
    EXPECT_EQ(Upload(), c.result);
    EXPECT_EQ(Peer().image() == image, c.image_whole);
    if (c.text)
    {
        EXPECT_EQ(Logged(c.text), 1u) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OctImageFaults,
    ::testing::Values(
        FaultCase{"an ERROR for the request",
                  [](EthernetModule& m) { m.echo_canceller().faults().error_at = 0; }, 0, false,
                  "Data =00 05 00 00  \n"},
        FaultCase{"blocks of 512 offered",
                  [](EthernetModule& m) { m.echo_canceller().faults().offered_block_size = "512"; }, 0, false,
                  "Data =00 06 62 6c  \n"},
        FaultCase{"an option acknowledgment of 14 bytes",
                  [](EthernetModule& m) { m.echo_canceller().faults().oack_length = 14; }, 0, false, nullptr},
        FaultCase{"an option acknowledgment of 3 bytes",
                  [](EthernetModule& m) { m.echo_canceller().faults().oack_length = 3; }, 0, false,
                  "Data =00 06 62 00  \n"},
        FaultCase{"no reply", [](EthernetModule& m) { m.echo_canceller().faults().silent = true; }, 0, false,
                  nullptr},
        FaultCase{"the acknowledgment of block 1 lost, repeated after 1 s",
                  [](EthernetModule& m) { m.echo_canceller().faults().lost_acks = {1}; }, 0, false, nullptr},
        FaultCase{"the acknowledgment of block 1 lost, repeated after 100 ms",
                  [](EthernetModule& m)
                  {
                      m.echo_canceller().faults().lost_acks = {1};
                      m.echo_canceller().set_retransmission(100000, 3);
                  },
                  1, true, nullptr},
        // The repeat of ACK 1 comes while block 2 waits for its own: passed
        // over, not taken for it.
        FaultCase{"the acknowledgment of block 1 twice",
                  [](EthernetModule& m) { m.echo_canceller().faults().duplicated_acks = {1}; }, 1, true,
                  "w5500 data Block Send[2]: rcv[1] \n"},
        // The server repeats ACK 1 when block 2 does not come: that is no
        // acknowledgment of block 2, and block 3 is never sent.
        FaultCase{"block 2 lost",
                  [](EthernetModule& m)
                  {
                      m.echo_canceller().faults().dropped_blocks = {2};
                      m.echo_canceller().set_retransmission(100000, 10);
                  },
                  0, false, nullptr},
        FaultCase{"every reply 100 ms late",
                  [](EthernetModule& m) { m.echo_canceller().faults().reply_delay_us = 100000; }, 1, true,
                  nullptr},
        FaultCase{"every reply 1 s late",
                  [](EthernetModule& m) { m.echo_canceller().faults().reply_delay_us = 1000000; }, 0, false,
                  nullptr},
        FaultCase{"an ERROR for block 2", [](EthernetModule& m) { m.echo_canceller().faults().error_at = 2; },
                  0, false, nullptr},
        // The last block's acknowledgment is awaited like every other.
        FaultCase{"an ERROR for the last block",
                  [](EthernetModule& m) { m.echo_canceller().faults().error_at = 3; }, 0, true, nullptr},
        FaultCase{"the last block lost",
                  [](EthernetModule& m) { m.echo_canceller().faults().dropped_blocks = {3}; }, 0, true,
                  nullptr},
        FaultCase{"the last block's acknowledgment lost",
                  [](EthernetModule& m) { m.echo_canceller().faults().lost_acks = {3}; }, 0, true, nullptr},
        FaultCase{"the request's send times out",
                  [](EthernetModule& m)
                  { m.controller().set_send_result(sim::eth::W5500::SendResult::Timeout); },
                  0, false, "w5500_send time out ir=08  (Sn_IR_TIMEOUT)\n"},
        FaultCase{"the echo canceller at another address",
                  [](EthernetModule& m) {
                      m.echo_canceller().set_ip({192, 168, 100, 3});
                  },
                  0, false, "w5500_send time out ir=08  (Sn_IR_TIMEOUT)\n"},
        FaultCase{"the port state does not take",
                  [](EthernetModule& m) { m.ethernet_switch().set_stuck(0x11, 4, 0x77); }, 0, false,
                  "setNetPortState Failed \n"},
        // What waits is dropped; the server's repeat of its option
        // acknowledgment is then taken.
        FaultCase{"the option acknowledgment's length past the receive buffer",
                  [](EthernetModule& m) { m.controller().corrupt_next_length(0xFFFF); }, 1, true, nullptr},
        FaultCase{"the option acknowledgment's length past the receive buffer, no repeat",
                  [](EthernetModule& m)
                  {
                      m.controller().corrupt_next_length(0xFFFF);
                      m.echo_canceller().set_retransmission(0, 0);
                  },
                  0, false, nullptr}));

TEST_F(OctImage, AReceiveHeaderLengthPastTheBufferIsNeverReadPast)
{
    Boot();
    const std::vector<uint8_t> image = WriteImage(2048);
    // Eight more is 1 in 16 bits.
    Chip().corrupt_next_length(0xFFF9);
    EXPECT_EQ(Upload(), 1u);
    EXPECT_EQ(Chip().rx_reads_outside(), 0u);
    EXPECT_EQ(Peer().image(), image);
}

TEST_F(OctImage, AMissingImageFileFailsWithTheOpenText)
{
    Boot();
    EXPECT_EQ(Upload(), 0u);
    EXPECT_EQ(Logged("SpiOpenFile :ZwCreateFile failed ntStatus=c0000034 \n"), 1u);
    EXPECT_EQ(Logged("SpiOpenFile failed !\n"), 1u);
    EXPECT_EQ(DataLengths(), std::vector<size_t>{});
    // The DATA phase ended: the socket is closed and the port on again.
    EXPECT_EQ(board->ethernet->ethernet_switch().value(0x11, 4), 0x77);
}

TEST_F(OctImage, AnEmptyImageFileSendsNothingAndFails)
{
    Boot();
    WriteImage(0);
    EXPECT_EQ(Upload(), 0u);
    EXPECT_EQ(Logged("SpiGetFileSize = 0\n"), 1u);
    EXPECT_EQ(DataLengths(), std::vector<size_t>{});
}

// Watches, every 50 us of machine time, for the echo canceller to hold
// block 1, and then cuts the image file short.
struct CutAfterBlock1
{
    std::filesystem::path path;
    TftpPeer* peer;
    kernel::Clock* clock;
    bool cut = false;
    bool stop = false;
};

void Watch(std::shared_ptr<CutAfterBlock1> c)
{
    if (c->stop)
        return;
    if (c->peer->blocks() >= 1)
    {
        std::filesystem::resize_file(c->path, 1500);
        c->cut = true;
        return;
    }
    c->clock->schedule_in(50, [c] { Watch(c); });
}

TEST_F(OctImage, AnImageFileThatGivesFewerBytesThanItsLengthFails)
{
    Boot();
    WriteImage(3000);
    auto c = std::make_shared<CutAfterBlock1>(CutAfterBlock1{ImagePath(), &Peer(), &machine.clock()});
    Watch(c);
    EXPECT_EQ(Upload(), 0u);
    c->stop = true;
    EXPECT_TRUE(c->cut);
    EXPECT_EQ(DataLengths(), std::vector<size_t>{1028});
}

TEST_F(OctImage, NoBufferForTheBlocksFailsWithItsText)
{
    Boot();
    WriteImage(2048);
    kernel::pool_fail_tag(KV_POOL_TAG("Wdm "));
    EXPECT_EQ(Upload(), 0u);
    kernel::pool_clear_failures();
    EXPECT_EQ(Logged("ExAllocatePool failed !\n"), 1u);
    EXPECT_EQ(DataLengths(), std::vector<size_t>{});
}

} // namespace
