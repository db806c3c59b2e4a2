// The W5500 hardwired TCP/IP controller of the Ethernet module, as its SPI
// frames reach it: one data byte per frame, at a 16-bit address inside a
// block chosen by the block select (BSB).
//
// Blocks: 0 the common registers; for socket s (0-7), s * 4 + 1 its
// registers, s * 4 + 2 its transmit buffer, s * 4 + 3 its receive buffer. A
// block select that names none of them reads 0 and takes no write.
//
// Common registers modelled: MR 0x0000 (bit 7 software reset: every register
// back to its reset value, the bit reads 0), GAR 0x0001-0x0004, SUBR
// 0x0005-0x0008, SHAR 0x0009-0x000E, SIPR 0x000F-0x0012, RTR 0x0019-0x001A
// (reset 0x07D0), RCR 0x001B (reset 8), VERSIONR 0x0039 (reads 4); the other
// bytes up to 0x003F read back what was written.
//
// Socket registers (multi-byte values big-endian, high byte at the lower
// address):
// - Sn_MR 0x00 (protocol in bits 0-3: 2 UDP), Sn_PORT 0x04, Sn_DHAR 0x06,
//   Sn_DIPR 0x0C, Sn_DPORT 0x10, Sn_TOS 0x15, Sn_TTL 0x16 (reset 0x80),
//   Sn_RXBUF_SIZE 0x1E and Sn_TXBUF_SIZE 0x1F (kilobytes: 0, 1, 2, 4, 8 or
//   16; reset 2), Sn_TX_WR 0x24, Sn_RX_RD 0x28: read back what was written;
// - Sn_CR 0x01: a command takes effect when written; the register then reads
//   the command for a number of reads (busy reads, 1 at power-up) and 0
//   after. OPEN 0x01: in UDP mode the socket opens (Sn_SR 0x22) with its
//   transmit and receive pointers at 0; CLOSE 0x10: the socket closes (Sn_SR
//   0); SEND 0x20: the bytes from Sn_TX_RD to Sn_TX_WR leave as one datagram
//   from SIPR:Sn_PORT to Sn_DIPR:Sn_DPORT, Sn_TX_RD := Sn_TX_WR; RECV 0x40:
//   the receive buffer is read up to Sn_RX_RD;
// - Sn_IR 0x02: SEND_OK 0x10 once the datagram has left, TIMEOUT 0x08 when
//   the destination address does not resolve (outside the subnet of SUBR, no
//   gateway is modelled, or no station holds it) after the retransmission
//   time (RTR x 100 us x (RCR + 1)); writing 1 to a bit clears it;
// - Sn_SR 0x03, Sn_TX_FSR 0x20 (free transmit bytes), Sn_TX_RD 0x22,
//   Sn_RX_RSR 0x26 (received bytes up to the last RECV's read pointer),
//   Sn_RX_WR 0x2A: read only;
// - Sn_DHAR takes the destination's MAC address when a send resolves it.
// Other socket bytes up to 0x2F read back what was written.
//
// Buffers: the transmit and receive buffer of a socket are as large as its
// size register says; a 16-bit buffer address is taken modulo that size, so
// the pointers wrap from 0xFFFF to 0 and through the buffer's end. Every
// datagram received on an open UDP socket whose port is its destination
// port lands in the receive buffer behind an 8-byte header: the sender's
// IPv4 address, its port and the data length, both big-endian. A datagram
// that does not fit the free space is dropped (and counted), as is one for a
// port no socket holds.
//
// Faults tests set: the busy reads of Sn_CR (kNever: it never reads 0), the
// result of every send (SEND_OK, TIMEOUT, or neither bit ever), a receive
// header that carries another length than the datagram's (a corrupted
// buffer).
//
// State tests read: registers and buffer bytes (without the side effects of
// a read, once what is due on the network has arrived),
// commands taken, resets, dropped datagrams, and the reads of receive-buffer
// bytes that lay outside the bytes waiting when read (a host that reads past
// what was received).
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/udp_network.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::eth
{

class W5500 : public Station
{
  public:
    static constexpr unsigned kSockets = 8;
    static constexpr unsigned kNever = ~0u;

    enum class SendResult
    {
        AsAddressed, // SEND_OK when the destination resolves, else TIMEOUT
        Timeout,     // TIMEOUT, the datagram does not leave
        Nothing,     // neither bit, the datagram does not leave
    };

    explicit W5500(UdpNetwork& network);
    ~W5500() override;
    W5500(const W5500&) = delete;
    W5500& operator=(const W5500&) = delete;

    // One SPI frame with one data byte.
    uint8_t read(uint8_t block, uint16_t address);
    void write(uint8_t block, uint16_t address, uint8_t value);

    // Station.
    Ipv4 ip() const override;
    Mac mac() const override;
    void receive(const Datagram& d) override;

    // State, without the side effects of a read (what is due on the network
    // by now has arrived first).
    uint8_t common(uint16_t address) const
    {
        network_.run_due();
        return common_.at(address);
    }
    uint8_t socket_register(unsigned s, uint16_t address) const;
    uint16_t socket_word(unsigned s, uint16_t address) const;
    void set_socket_word(unsigned s, uint16_t address, uint16_t value);
    uint8_t tx_byte(unsigned s, uint16_t address) const;
    uint8_t rx_byte(unsigned s, uint16_t address) const;
    Ipv4 subnet_mask() const;
    uint64_t resets() const { return resets_; }
    // Commands written to Sn_CR of socket s, in order.
    const std::vector<uint8_t>& commands(unsigned s) const { return sockets_.at(s).commands; }
    uint64_t dropped() const { return dropped_; }
    uint64_t rx_reads_outside() const { return rx_reads_outside_; }

    // Faults.
    void set_busy_reads(unsigned reads) { busy_reads_ = reads; }
    void set_send_result(SendResult r) { send_result_ = r; }
    // The header of the next datagram received carries length instead of
    // the datagram's (the datagram's bytes follow as they are).
    void corrupt_next_length(uint16_t length) { corrupt_length_ = length; }

  private:
    struct Socket
    {
        std::array<uint8_t, 0x30> regs{};
        std::array<uint8_t, 16384> tx{};
        std::array<uint8_t, 16384> rx{};
        uint16_t rx_read = 0; // the read pointer as of the last RECV
        uint8_t shown = 0;    // the command Sn_CR reads while busy
        unsigned busy_left = 0;
        std::vector<uint8_t> commands;
        std::optional<UdpNetwork::Timer> pending; // the send's completion
    };

    void reset();
    uint16_t word(const Socket& k, uint16_t address) const;
    void set_word(Socket& k, uint16_t address, uint16_t value);
    uint8_t read_register(unsigned s, uint16_t address);
    void write_register(unsigned s, uint16_t address, uint8_t value);
    void command(unsigned s, uint8_t cmd);
    void send(unsigned s);
    uint16_t waiting(const Socket& k) const;
    static uint32_t buffer_size(uint8_t kilobytes);

    UdpNetwork& network_;
    std::array<uint8_t, 0x40> common_{};
    std::array<Socket, kSockets> sockets_;
    uint64_t resets_ = 0;
    uint64_t dropped_ = 0;
    uint64_t rx_reads_outside_ = 0;
    unsigned busy_reads_ = 1;
    SendResult send_result_ = SendResult::AsAddressed;
    std::optional<uint16_t> corrupt_length_;
};

} // namespace sim::eth
