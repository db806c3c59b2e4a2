// The Ethernet module's register access and the W5500 UDP sockets, over the
// simulated module of code 321: the FPGA register sequences and their stalls,
// the 88E6131 port state, the socket commands, the transmit pointer's wrap
// and the receive side's datagrams, including those the module gets wrong.
#include "eth_fixture.h"

namespace
{

using eth_test::EthFixture;
using eth_test::Frame;

class EthAccess : public EthFixture
{
  protected:
    void SetUp() override { Boot(); }

    struct BusAccess
    {
        bool write;
        uint32_t offset;
        uint32_t value;
        bool operator==(const BusAccess&) const = default;
    };
    std::vector<BusAccess> Bar2()
    {
        std::vector<BusAccess> out;
        for (const auto& e : machine.bus().trace())
            if (e.function == board->function && e.bar == 2 && e.width == 2)
                out.push_back(BusAccess{e.direction == sim::TraceEntry::Direction::Write, e.offset, e.value});
        machine.bus().clear_trace();
        return out;
    }

    // Socket 0 open in UDP mode on port 30000, its W5500 set up, the frames
    // of the set-up taken.
    void OpenSocket0()
    {
        initW5500(pdx);
        ASSERT_TRUE(w5500_socket(pdx, 0, Sn_MR_UDP, 30000));
        Frames();
    }
};

TEST_F(EthAccess, ARegisterReadAndWriteAreAddressControlAndDataWithTheirStalls)
{
    Chip().set_socket_word(2, 0x0004, 0x1234);
    uint64_t t0 = machine.clock().now_us();
    EXPECT_EQ(io_W5500Read(pdx, 0x0005, 0x48), 0x34); // socket 2's Sn_PORT, low byte
    EXPECT_EQ(machine.clock().now_us() - t0, 250u);
    t0 = machine.clock().now_us();
    io_W5500Write(pdx, 0x0010, 0x50, 0xA7); // socket 2's transmit buffer
    EXPECT_EQ(machine.clock().now_us() - t0, 10u);
    EXPECT_EQ(Bar2(), (std::vector<BusAccess>{{true, 0x50, 0x0005},
                                              {true, 0x52, 0x49},
                                              {false, 0x56, 0x34},
                                              {true, 0x50, 0x0010},
                                              {true, 0x52, 0x55},
                                              {true, 0x54, 0xA7}}));
    EXPECT_EQ(Chip().tx_byte(2, 0x0010), 0xA7);
}

TEST_F(EthAccess, SwitchAccessesAreHeaderThenDataWithTheirStallsAndTexts)
{
    const uint64_t t0 = machine.clock().now_us();
    io_88e6131_write(pdx, 0x5602, 0x8140);
    EXPECT_EQ(machine.clock().now_us() - t0, 20u);
    board->ethernet->ethernet_switch().set_stuck(0x11, 4, 0x1277);
    EXPECT_EQ(io_88e6131_read(pdx, 0x6890), 0x77);
    EXPECT_EQ(machine.clock().now_us() - t0, 270u);
    EXPECT_EQ(Bar2(),
              (std::vector<BusAccess>{
                  {true, 0x80, 0x5602}, {true, 0x82, 0x8140}, {true, 0x80, 0x6890}, {false, 0x84, 0x1277}}));
    EXPECT_EQ(board->ethernet->ethernet_switch().value(0x0C, 0), 0x8140);
    EXPECT_EQ(kernel::debug_log(),
              (std::vector<std::string>{"io_88e6131_write(5602,8140)\n", "io_88e6131_read(6890)=77\n"}));
}

struct PortCase
{
    UCHAR on;
    std::optional<uint16_t> stuck;
    uint16_t written;
    BOOLEAN result;
    const char* text;
};

TEST_F(EthAccess, ThePortStateIsWrittenAndSucceedsOnlyWhenItReadsBack)
{
    const PortCase cases[] = {
        {1, std::nullopt, 0x77, TRUE, "setNetPortState(1,1), io_88e6131_read(1) = 77 \n"},
        {0, std::nullopt, 0x74, TRUE, "setNetPortState(1,0), io_88e6131_read(1) = 74 \n"},
        {1, 0x74, 0x77, FALSE, "setNetPortState(1,1), io_88e6131_read(1) = 74 \n"},
        {0, 0x00, 0x74, FALSE, "setNetPortState(1,0), io_88e6131_read(1) = 00 \n"},
    };
    sim::eth::EthernetSwitch& sw = board->ethernet->ethernet_switch();
    for (const PortCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        sw.set_stuck(0x11, 4, c.stuck);
        kernel::clear_debug_log();
        EXPECT_EQ(setNetPortState(pdx, 1, c.on), c.result);
        EXPECT_EQ(sw.writes().back(), (sim::eth::EthernetSwitch::Write{0x11, 4, c.written}));
        EXPECT_EQ(Logged(c.text), 1u);
    }
}

TEST_F(EthAccess, InitW5500ResetsAndSetsItsAddressesAndTwoKilobyteBuffers)
{
    initW5500(pdx);
    std::vector<Frame> want = {{0x0000, 0x05, 0x80}, {0x0009, 0x05, 0x02}, {0x000A, 0x05, 0x1A},
                               {0x000B, 0x05, 0x2B}, {0x000C, 0x05, 0x3C}, {0x000D, 0x05, 0x4D},
                               {0x000E, 0x05, 0x5E}, {0x0005, 0x05, 255},  {0x0006, 0x05, 255},
                               {0x0007, 0x05, 255},  {0x0008, 0x05, 0},    {0x000F, 0x05, 192},
                               {0x0010, 0x05, 168},  {0x0011, 0x05, 100},  {0x0012, 0x05, 1}};
    for (uint8_t s = 0; s < 8; ++s)
    {
        want.push_back(Frame{0x001F, uint8_t(s * 32 + 13), 2});
        want.push_back(Frame{0x001E, uint8_t(s * 32 + 13), 2});
    }
    EXPECT_EQ(Frames(), want);
    EXPECT_EQ(Chip().resets(), 1u);
    EXPECT_EQ(Chip().ip(), (sim::eth::Ipv4{192, 168, 100, 1}));
    EXPECT_EQ(Chip().mac(), (sim::eth::Mac{0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
}

TEST_F(EthAccess, ASocketOpensInUdpModeOnly)
{
    EXPECT_FALSE(w5500_socket(pdx, 0, 1, 30000));
    EXPECT_EQ(Frames(), std::vector<Frame>{});

    Chip().set_busy_reads(2);
    EXPECT_TRUE(w5500_socket(pdx, 3, 0x0002, 30000));
    EXPECT_EQ(Frames(), (std::vector<Frame>{{0x0001, 0x6D, 0x10},
                                            {0x0001, 0x69, 0x10},
                                            {0x0001, 0x69, 0x10},
                                            {0x0001, 0x69, 0x00},
                                            {0x0002, 0x6D, 0xFF},
                                            {0x0000, 0x6D, 0x02},
                                            {0x0000, 0x6D, 0x02},
                                            {0x0004, 0x6D, 0x75},
                                            {0x0005, 0x6D, 0x30},
                                            {0x0001, 0x6D, 0x01},
                                            {0x0001, 0x69, 0x01},
                                            {0x0001, 0x69, 0x01},
                                            {0x0001, 0x69, 0x00}}));
    EXPECT_EQ(Chip().socket_register(3, 0x03), 0x22); // SOCK_UDP
}

TEST_F(EthAccess, ASocketWhoseCommandIsNeverTakenIsNotOpenedAfterElevenReads)
{
    Chip().set_busy_reads(sim::eth::W5500::kNever);
    EXPECT_FALSE(w5500_socket(pdx, 0, Sn_MR_UDP, 30000));
    const std::vector<Frame> frames = Frames();
    EXPECT_EQ(frames.size(), 12u); // CLOSE and 11 reads of Sn_CR
    EXPECT_EQ(Chip().commands(0), (std::vector<uint8_t>{0x10}));
}

TEST_F(EthAccess, TheTransmitPointerWrapsFromFfffToZeroWithinOneWrite)
{
    OpenSocket0();
    EXPECT_EQ(w5500_write_txbuf(pdx, 0, nullptr, 0), -1);
    EXPECT_EQ(Frames(), std::vector<Frame>{});
    Chip().set_socket_word(0, 0x0024, 0xFFFE);
    const UCHAR bytes[] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(w5500_write_txbuf(pdx, 0, bytes, 4), 4);
    EXPECT_EQ(Frames(), (std::vector<Frame>{{0x0024, 0x09, 0xFF},
                                            {0x0025, 0x09, 0xFE},
                                            {0xFFFE, 0x15, 0x11},
                                            {0xFFFF, 0x15, 0x22},
                                            {0x0000, 0x15, 0x33},
                                            {0x0001, 0x15, 0x44},
                                            {0x0024, 0x0D, 0x00},
                                            {0x0025, 0x0D, 0x02}}));
}

struct SendCase
{
    const char* what;
    sim::eth::W5500::SendResult result;
    USHORT sent;
    const char* text;
    uint8_t ir_after;
};

TEST_F(EthAccess, ASendEndsBySendOkTimeoutOrNeither)
{
    using R = sim::eth::W5500::SendResult;
    const SendCase cases[] = {
        {"sent", R::AsAddressed, 5, nullptr, 0x00},
        {"timeout", R::Timeout, 0, "w5500_send time out ir=08  (Sn_IR_TIMEOUT)\n", 0x00},
        {"neither", R::Nothing, 0, "w5500_send time out ir=00  00\n", 0x00},
    };
    OpenSocket0();
    // A port of the echo canceller that takes datagrams without an answer.
    w5500_bind(pdx, 0, OctTftpServerIp, 7);
    const UCHAR bytes[] = {0, 5, 0, 0, 0};
    for (const SendCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Chip().set_send_result(c.result);
        kernel::clear_debug_log();
        const size_t before = board->ethernet->network().log().size();
        EXPECT_EQ(w5500_send(pdx, 0, bytes, 5), c.sent);
        if (c.text)
        {
            EXPECT_EQ(Logged(c.text), 1u);
        }
        EXPECT_EQ(Chip().socket_register(0, 0x02), c.ir_after);
        EXPECT_EQ(board->ethernet->network().log().size(), before + (c.sent ? 1 : 0));
    }
    EXPECT_EQ(Chip().socket_word(0, 0x0010), 7); // Sn_DPORT
}

TEST_F(EthAccess, ABindPrintsTheAddress)
{
    const UCHAR to[] = {10, 1, 2, 3};
    EXPECT_TRUE(w5500_bind(pdx, 1, to, 4660));
    EXPECT_EQ(kernel::debug_log(), (std::vector<std::string>{"w5500_bind 10.1.2.3:4660\n"}));
    EXPECT_EQ(Chip().socket_register(1, 0x0C), 10);
    EXPECT_EQ(Chip().socket_word(1, 0x0010), 4660);
}

sim::eth::Datagram FromServer(size_t bytes, uint16_t port = 50000)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i + 1);
    return sim::eth::Datagram{{192, 168, 100, 2}, port, {192, 168, 100, 1}, 30000, data};
}

TEST_F(EthAccess, ALongerDatagramIsDeliveredUpToTheMaximumAndRemovedWhole)
{
    OpenSocket0();
    board->ethernet->network().send(FromServer(300));
    board->ethernet->network().send(FromServer(3, 50001));
    machine.advance(100);
    UCHAR buf[200] = {};
    UCHAR from[4] = {};
    USHORT port = 0;
    EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 200, from, &port), 200);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[199], 200);
    EXPECT_EQ(std::vector<UCHAR>(from, from + 4), (std::vector<UCHAR>{192, 168, 100, 2}));
    EXPECT_EQ(port, 50000);
    EXPECT_EQ(Chip().socket_word(0, 0x0026), 11); // the second datagram waits
    EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 200, from, &port), 3);
    EXPECT_EQ(port, 50001);
    EXPECT_EQ(Chip().socket_word(0, 0x0026), 0);
    EXPECT_EQ(Chip().rx_reads_outside(), 0u);
}

TEST_F(EthAccess, NothingWaitingOrNoRoomGivesZero)
{
    OpenSocket0();
    UCHAR buf[4];
    UCHAR from[4];
    USHORT port = 0;
    EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 4, from, &port), 0);
    board->ethernet->network().send(FromServer(4));
    machine.advance(100);
    Frames();
    EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 0, from, &port), 0);
    EXPECT_EQ(Frames(), std::vector<Frame>{});
    EXPECT_EQ(Chip().socket_word(0, 0x0026), 12);
}

struct LengthCase
{
    const char* what;
    uint16_t length;
};

TEST_F(EthAccess, AHeaderLengthPastTheReceiveBufferDropsWhatWaitsAndReadsNothingOfIt)
{
    const LengthCase cases[] = {{"all ones", 0xFFFF}, {"wraps a 16-bit sum", 0xFFF9}, {"past 2 KB", 2041}};
    OpenSocket0();
    for (const LengthCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Chip().corrupt_next_length(c.length);
        board->ethernet->network().send(FromServer(4));
        board->ethernet->network().send(FromServer(5));
        machine.advance(100);
        UCHAR buf[200];
        UCHAR from[4];
        USHORT port = 0;
        EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 200, from, &port), 0);
        EXPECT_EQ(Chip().socket_word(0, 0x0026), 0);
        EXPECT_EQ(Chip().rx_reads_outside(), 0u);
        // What comes next is received.
        board->ethernet->network().send(FromServer(6));
        machine.advance(100);
        EXPECT_EQ(w5500_recvfrom(pdx, 0, buf, 200, from, &port), 6);
    }
}

TEST_F(EthAccess, ACloseWritesCloseReadsSnCrOnceAndClearsTheInterrupts)
{
    OpenSocket0();
    w5500_close(pdx, 0);
    EXPECT_EQ(Frames(),
              (std::vector<Frame>{{0x0001, 0x0D, 0x10}, {0x0001, 0x09, 0x10}, {0x0002, 0x0D, 0xFF}}));
    EXPECT_EQ(Chip().socket_register(0, 0x03), 0x00);
}

} // namespace
