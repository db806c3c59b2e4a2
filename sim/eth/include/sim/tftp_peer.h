// The echo canceller's TFTP server on the Ethernet module's network: it takes
// its image by a TFTP write (octet mode, with the block-size option) and
// keeps it for tests to compare byte for byte with the file that was sent.
//
// The exchange:
// - a write request (opcode 2: file name, 0, mode, 0, then option name, 0,
//   value, 0 pairs) to port 69 starts a transfer with a fresh port of the
//   server's own (its transfer ID). With a "blksize" option the server
//   answers an option acknowledgment (opcode 6, "blksize", 0, the size, 0)
//   and takes blocks of that size; without options an ACK of block 0 and
//   blocks of 512 bytes. A request that does not parse, or a mode other than
//   "octet", is answered with an ERROR (opcode 5, code, text, 0). A new
//   request drops the transfer before it and its image.
// - DATA (opcode 3, block number, bytes) from the requester's address and
//   port to the transfer ID: the next block in sequence is kept and
//   acknowledged (opcode 4, block number); a block shorter than the block
//   size ends the transfer (complete). The block before it (a repeat) is
//   acknowledged again and not kept twice; any other block number is
//   counted and ignored. A block longer than the block size ends the
//   transfer with an ERROR. Block numbers wrap from 65535 to 0.
// - A datagram to the transfer ID from another port gets an ERROR (code 5)
//   and leaves the transfer as it was; an ERROR from the requester ends it.
// - While a transfer waits for its next block the server repeats its last
//   reply once the retransmission time has passed without one, a number of
//   times, and then gives the transfer up (failed).
//
// Faults tests set: an ERROR in place of the answer to the request (block 0)
// or of the acknowledgment of a block; another block size offered in the
// option acknowledgment (taken by the server as offered); the option
// acknowledgment cut short; no reply at all; the first acknowledgment of a
// block lost, or sent twice; the first DATA of a block lost before the
// server sees it; every reply delayed.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/udp_network.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim::eth
{

class TftpPeer : public Station
{
  public:
    static constexpr uint16_t kServerPort = 69;
    // The first transfer ID; each request takes the next.
    static constexpr uint16_t kFirstTransferPort = 0xC350;

    struct Faults
    {
        // ERROR (code 0, "image refused") in place of the answer to the
        // request (0) or of the acknowledgment of that block.
        std::optional<uint16_t> error_at;
        // The block size the option acknowledgment offers; empty: the one
        // asked for.
        std::string offered_block_size;
        // The option acknowledgment cut to this many bytes.
        std::optional<size_t> oack_length;
        bool silent = false;
        std::set<uint16_t> lost_acks;
        std::set<uint16_t> duplicated_acks;
        std::set<uint16_t> dropped_blocks;
        uint64_t reply_delay_us = 0;
    };

    enum class State
    {
        Idle,
        Receiving,
        Complete,
        Failed,
    };

    TftpPeer(UdpNetwork& network, Ipv4 ip, Mac mac);
    ~TftpPeer() override;
    TftpPeer(const TftpPeer&) = delete;
    TftpPeer& operator=(const TftpPeer&) = delete;

    Ipv4 ip() const override { return ip_; }
    Mac mac() const override { return mac_; }
    void receive(const Datagram& d) override;
    void set_ip(Ipv4 ip) { ip_ = ip; }

    Faults& faults() { return faults_; }
    // The retransmission time and how many times the last reply is repeated
    // before the transfer is given up (1 s and 3 at power-up; 0 repeats
    // none).
    void set_retransmission(uint64_t timeout_us, unsigned repeats);

    State state() const { return state_; }
    const std::vector<uint8_t>& image() const { return image_; }
    const std::string& file_name() const { return file_name_; }
    const std::string& mode() const { return mode_; }
    // The request's options, name and value, in order.
    const std::vector<std::pair<std::string, std::string>>& options() const { return options_; }
    uint16_t block_size() const { return block_size_; }
    uint16_t transfer_port() const { return transfer_port_; }
    unsigned requests() const { return requests_; }
    // DATA blocks kept (a wrap of the block number goes on counting).
    uint32_t blocks() const { return blocks_; }
    uint64_t out_of_sequence() const { return out_of_sequence_; }
    uint64_t repeats_received() const { return repeats_received_; }

  private:
    void request(const Datagram& d);
    void data(const Datagram& d);
    void reply(std::vector<uint8_t> bytes);
    void send_error(const Ipv4& ip, uint16_t port, uint16_t code, const std::string& text);
    void ack(uint16_t block);
    void arm();
    void disarm();
    void expire();

    UdpNetwork& network_;
    Ipv4 ip_;
    Mac mac_;
    Faults faults_;
    uint64_t retransmit_us_ = 1000000;
    unsigned repeats_ = 3;

    State state_ = State::Idle;
    Ipv4 client_ip_{};
    uint16_t client_port_ = 0;
    uint16_t transfer_port_ = 0;
    uint16_t next_port_ = kFirstTransferPort;
    uint16_t block_size_ = 512;
    uint16_t expected_ = 1;
    std::vector<uint8_t> last_reply_;
    unsigned repeated_ = 0;
    std::optional<UdpNetwork::Timer> timer_;

    std::vector<uint8_t> image_;
    std::string file_name_;
    std::string mode_;
    std::vector<std::pair<std::string, std::string>> options_;
    unsigned requests_ = 0;
    uint32_t blocks_ = 0;
    uint64_t out_of_sequence_ = 0;
    uint64_t repeats_received_ = 0;
    std::set<uint16_t> lost_done_;
    std::set<uint16_t> dropped_done_;
};

} // namespace sim::eth
