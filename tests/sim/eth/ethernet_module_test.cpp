// The Ethernet module of codes 321 and 322 through the board window's FPGA
// registers: the W5500's control-byte decode, registers, socket commands and
// buffers, the 88E6131's management frames, and the network between the
// controller and the echo canceller.
#include "sim/boards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using namespace sim;

class EthernetModuleTest : public ::testing::Test
{
  protected:
    void SetUp() override { Plug(321); }

    void Plug(uint16_t code)
    {
        SlotDescription s;
        s.slot = 1;
        s.board = code;
        s.serial = 1;
        board = boards::plug_board(machine, s);
    }

    // One W5500 byte through the FPGA: address, control byte (block byte + 1
    // read, + 5 write), data.
    uint8_t Read(uint16_t address, uint8_t block)
    {
        board->window->write(0x50, 2, address);
        board->window->write(0x52, 2, uint8_t(block + 1));
        return uint8_t(board->window->read(0x56, 2));
    }
    void Write(uint16_t address, uint8_t block, uint8_t value)
    {
        board->window->write(0x50, 2, address);
        board->window->write(0x52, 2, uint8_t(block + 5));
        board->window->write(0x54, 2, value);
    }
    uint16_t Read16(uint16_t address, uint8_t block)
    {
        return uint16_t(Read(address, block) << 8 | Read(uint16_t(address + 1), block));
    }
    void Write16(uint16_t address, uint8_t block, uint16_t value)
    {
        Write(address, block, uint8_t(value >> 8));
        Write(uint16_t(address + 1), block, uint8_t(value));
    }

    // Socket 0 in UDP mode on port 30000, aimed at the echo canceller's
    // TFTP port; the module at 192.168.100.1/24.
    void OpenSocket0()
    {
        const uint8_t ip[] = {192, 168, 100, 1};
        const uint8_t mask[] = {255, 255, 255, 0};
        for (uint16_t i = 0; i < 4; ++i)
        {
            Write(uint16_t(0x0F + i), 0x00, ip[i]);
            Write(uint16_t(0x05 + i), 0x00, mask[i]);
        }
        Write(0x00, 0x08, 0x02);
        Write16(0x04, 0x08, 30000);
        Write(0x01, 0x08, 0x01);
        const uint8_t peer[] = {192, 168, 100, 2};
        for (uint16_t i = 0; i < 4; ++i)
            Write(uint16_t(0x0C + i), 0x08, peer[i]);
        Write16(0x10, 0x08, 69);
    }

    void TearDown() override { EXPECT_EQ(board->window->unmodelled_count(), 0u); }

    Machine machine;
    std::unique_ptr<boards::Board> board;
};

struct BlockCase
{
    uint8_t block; // block byte as the host writes it before the read/write bits
    uint16_t address;
    const char* where;
};

TEST_F(EthernetModuleTest, TheControlByteSelectsTheCommonRegistersASocketsRegistersAndItsBuffers)
{
    const BlockCase cases[] = {
        {0x00, 0x000F, "SIPR"},
        {0x08, 0x0004, "socket 0 Sn_PORT"},
        {0x68, 0x0010, "socket 3 Sn_DPORT"},
        {0x10, 0x07FF, "socket 0 transmit buffer"},
        {0xF0, 0x0100, "socket 7 transmit buffer"},
        {0xF8, 0x0005, "socket 7 receive buffer"},
    };
    eth::W5500& chip = board->ethernet->controller();
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.where);
        Write(c.address, c.block, 0xA5);
        EXPECT_EQ(Read(c.address, c.block), 0xA5);
    }
    EXPECT_EQ(chip.common(0x0F), 0xA5);
    EXPECT_EQ(chip.socket_register(0, 0x04), 0xA5);
    EXPECT_EQ(chip.socket_register(3, 0x10), 0xA5);
    EXPECT_EQ(chip.tx_byte(0, 0x07FF), 0xA5);
    EXPECT_EQ(chip.tx_byte(7, 0x0100), 0xA5);
    EXPECT_EQ(chip.rx_byte(7, 0x0005), 0xA5);
    // Nothing else moved: the same address of the other blocks.
    EXPECT_EQ(chip.socket_register(1, 0x04), 0x00);
    EXPECT_EQ(chip.tx_byte(1, 0x07FF), 0x00);
    EXPECT_EQ(chip.common(0x04), 0x00);
}

TEST_F(EthernetModuleTest, AControlByteOfAnotherModeOrDataWithNoWriteArmedIsNoFrame)
{
    Write(0x000F, 0x00, 0x11);
    board->window->write(0x50, 2, 0x000F);
    board->window->write(0x52, 2, 0x20); // mode 00: variable length, which the FPGA does not frame
    board->window->write(0x54, 2, 0x22);
    EXPECT_EQ(board->ethernet->controller().common(0x0F), 0x11);
    EXPECT_EQ(board->ethernet->spi_refused(), 2u);
}

TEST_F(EthernetModuleTest, ASoftwareResetPutsEveryRegisterBackAndTheResetBitReadsZero)
{
    Write(0x000F, 0x00, 192);
    Write(0x001E, 0x28, 4); // socket 1 Sn_RXBUF_SIZE
    Write(0x0000, 0x00, 0x80);
    EXPECT_EQ(Read(0x0000, 0x00), 0x00);
    EXPECT_EQ(Read(0x000F, 0x00), 0x00);
    EXPECT_EQ(Read(0x001E, 0x28), 2);
    EXPECT_EQ(Read(0x001F, 0x28), 2);
    EXPECT_EQ(Read16(0x0019, 0x00), 0x07D0); // RTR
    EXPECT_EQ(Read(0x001B, 0x00), 8);        // RCR
    EXPECT_EQ(Read(0x0039, 0x00), 4);        // VERSIONR
    EXPECT_EQ(board->ethernet->controller().resets(), 1u);
}

TEST_F(EthernetModuleTest, SnCrReadsTheCommandForItsBusyReadsThenZero)
{
    board->ethernet->controller().set_busy_reads(3);
    Write(0x00, 0x08, 0x02);
    Write(0x01, 0x08, 0x01);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(Read(0x01, 0x08));
    EXPECT_EQ(got, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(Read(0x03, 0x08), 0x22); // Sn_SR: SOCK_UDP
    Write(0x01, 0x08, 0x10);
    Read(0x01, 0x08);
    EXPECT_EQ(Read(0x03, 0x08), 0x00);
}

TEST_F(EthernetModuleTest, ASendLeavesFromTheTransmitPointersThroughTheirWrapAndSetsSendOkAndTheMac)
{
    OpenSocket0();
    eth::W5500& chip = board->ethernet->controller();
    // The pointers near the top of their 16-bit range: the buffer address
    // wraps from 0xFFFF to 0 and the 2 KB buffer from 0x7FF to 0.
    chip.set_socket_word(0, 0x22, 0xFFFD);
    chip.set_socket_word(0, 0x24, 0xFFFD);
    const uint8_t bytes[] = {0x00, 0x02, 'a', 'b', 'c'};
    for (uint16_t i = 0; i < 5; ++i)
        Write(uint16_t(0xFFFD + i), 0x10, bytes[i]);
    Write16(0x24, 0x08, 0x0002);
    EXPECT_EQ(chip.tx_byte(0, 0x07FF), 'a');
    EXPECT_EQ(chip.tx_byte(0, 0x0000), 'b');
    Write(0x01, 0x08, 0x20);
    EXPECT_EQ(Read(0x02, 0x08) & 0x10, 0); // still on its way
    machine.advance(100);
    EXPECT_EQ(Read(0x02, 0x08), 0x10);
    EXPECT_EQ(Read16(0x22, 0x08), 0x0002); // Sn_TX_RD caught up
    Write(0x02, 0x08, 0x10);
    EXPECT_EQ(Read(0x02, 0x08), 0x00);

    const auto& log = board->ethernet->network().log();
    ASSERT_EQ(log.size(), 2u); // the request and the server's answer
    const eth::Datagram& d = log[0].datagram;
    EXPECT_EQ(d.src_ip, (eth::Ipv4{192, 168, 100, 1}));
    EXPECT_EQ(d.src_port, 30000);
    EXPECT_EQ(d.dst_ip, (eth::Ipv4{192, 168, 100, 2}));
    EXPECT_EQ(d.dst_port, 69);
    EXPECT_EQ(d.data, (std::vector<uint8_t>{0x00, 0x02, 'a', 'b', 'c'}));
    std::vector<uint8_t> dhar;
    for (uint16_t i = 0; i < 6; ++i)
        dhar.push_back(Read(uint16_t(0x06 + i), 0x08));
    EXPECT_EQ(dhar, (std::vector<uint8_t>{0x02, 0x0C, 0x22, 0x00, 0x00, 0x01}));
}

struct TimeoutCase
{
    const char* what;
    eth::Ipv4 to;
};

TEST_F(EthernetModuleTest, ASendToAnAddressThatDoesNotResolveTimesOutAfterTheRetransmissionTime)
{
    const TimeoutCase cases[] = {
        {"no station holds it", {192, 168, 100, 9}},
        {"outside the subnet, no gateway", {192, 168, 7, 2}},
    };
    OpenSocket0();
    for (const TimeoutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (uint16_t i = 0; i < 4; ++i)
            Write(uint16_t(0x0C + i), 0x08, c.to[i]);
        Write(0x0000, 0x10, 0x55);
        Write16(0x24, 0x08, uint16_t(Read16(0x24, 0x08) + 1));
        const size_t sent = board->ethernet->network().log().size();
        Write(0x01, 0x08, 0x20);
        // RTR 200 ms, RCR 8: 1.8 s.
        machine.advance(1799000);
        EXPECT_EQ(Read(0x02, 0x08), 0x00);
        machine.advance(1000);
        EXPECT_EQ(Read(0x02, 0x08), 0x08);
        Write(0x02, 0x08, 0x18);
        EXPECT_EQ(board->ethernet->network().log().size(), sent);
    }
}

TEST_F(EthernetModuleTest, AReceivedDatagramWaitsBehindItsHeaderUntilRecvMovesTheReadPointer)
{
    OpenSocket0();
    eth::W5500& chip = board->ethernet->controller();
    chip.set_socket_word(0, 0x28, 0x07FC); // RX_RD
    Write(0x01, 0x08, 0x40);
    chip.set_socket_word(0, 0x2A, 0x07FC); // RX_WR: the header wraps the 2 KB buffer
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    board->ethernet->network().send(
        eth::Datagram{{192, 168, 100, 2}, 50000, {192, 168, 100, 1}, 30000, data});
    machine.advance(100);
    EXPECT_EQ(Read16(0x26, 0x08), 308);
    std::vector<uint8_t> header;
    for (uint16_t i = 0; i < 8; ++i)
        header.push_back(Read(uint16_t(0x07FC + i), 0x18));
    EXPECT_EQ(header, (std::vector<uint8_t>{192, 168, 100, 2, 0xC3, 0x50, 0x01, 0x2C}));
    EXPECT_EQ(chip.rx_byte(0, 0x0004), 0); // the data's first byte, past the wrap
    EXPECT_EQ(chip.rx_byte(0, 0x0005), 7);
    EXPECT_EQ(chip.rx_reads_outside(), 0u);
    Read(uint16_t(0x07FC + 308), 0x18); // the first byte past what is waiting
    EXPECT_EQ(chip.rx_reads_outside(), 1u);

    Write16(0x28, 0x08, uint16_t(0x07FC + 308));
    EXPECT_EQ(Read16(0x26, 0x08), 308); // not yet: no RECV
    Write(0x01, 0x08, 0x40);
    EXPECT_EQ(Read16(0x26, 0x08), 0);
}

TEST_F(EthernetModuleTest, ADatagramThatDoesNotFitTheFreeReceiveSpaceOrNoSocketsPortIsDropped)
{
    OpenSocket0();
    auto& net = board->ethernet->network();
    net.send(eth::Datagram{{192, 168, 100, 2}, 50000, {192, 168, 100, 1}, 30000, std::vector<uint8_t>(2000)});
    net.send(eth::Datagram{{192, 168, 100, 2}, 50000, {192, 168, 100, 1}, 30000, std::vector<uint8_t>(41)});
    net.send(eth::Datagram{{192, 168, 100, 2}, 50000, {192, 168, 100, 1}, 30001, std::vector<uint8_t>(4)});
    machine.advance(100);
    EXPECT_EQ(Read16(0x26, 0x08), 2008);
    EXPECT_EQ(board->ethernet->controller().dropped(), 2u);
}

TEST_F(EthernetModuleTest, SwitchFramesWriteAndReadTheDeviceRegisterTheHeaderNames)
{
    eth::EthernetSwitch& sw = board->ethernet->ethernet_switch();
    board->window->write(0x80, 2, 0x5892); // write device 0x11, register 4
    board->window->write(0x82, 2, 0x0077);
    board->window->write(0x80, 2, 0x5A86); // write device 0x15, register 1
    board->window->write(0x82, 2, 0x003E);
    board->window->write(0x80, 2, 0x6890); // read device 0x11, register 4
    EXPECT_EQ(board->window->read(0x84, 2), 0x0077u);
    EXPECT_EQ(sw.value(0x15, 1), 0x003E);
    EXPECT_EQ(sw.writes(), (std::vector<eth::EthernetSwitch::Write>{{0x11, 4, 0x77}, {0x15, 1, 0x3E}}));

    // The data of a write is taken once; a header that is no frame (start
    // 00, turnaround 00 on a write) does nothing.
    board->window->write(0x82, 2, 0x0074);
    board->window->write(0x80, 2, 0x1892);
    board->window->write(0x80, 2, 0x5890);
    board->window->write(0x82, 2, 0x0074);
    EXPECT_EQ(sw.value(0x11, 4), 0x0077);
    EXPECT_EQ(sw.malformed(), 2u);
    EXPECT_EQ(board->ethernet->mdio_refused(), 4u);

    sw.set_stuck(0x11, 4, 0x0074);
    board->window->write(0x80, 2, 0x5892);
    board->window->write(0x82, 2, 0x0077);
    board->window->write(0x80, 2, 0x6890);
    EXPECT_EQ(board->window->read(0x84, 2), 0x0074u);
}

TEST(EthernetModuleBoards, OnlyCodes321And322CarryTheModule)
{
    const struct
    {
        uint16_t code;
        bool module;
    } cases[] = {{321, true}, {322, true}, {323, false}, {280, false}, {325, false}, {16, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        Machine machine;
        SlotDescription s;
        s.slot = 1;
        s.board = c.code;
        auto board = boards::plug_board(machine, s);
        EXPECT_EQ(board->ethernet != nullptr, c.module);
        const auto& maps = board->window->mappings();
        const auto at = [&](uint32_t offset, const char* name)
        {
            return std::any_of(maps.begin(), maps.end(),
                               [&](const auto& m) { return m.offset == offset && m.name == name; });
        };
        EXPECT_EQ(at(0x56, "W5500 read data"), c.module);
        EXPECT_EQ(at(0x84, "88E6131 read data"), c.module);
    }
}

} // namespace
