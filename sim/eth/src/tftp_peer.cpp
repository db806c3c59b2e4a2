#include "sim/tftp_peer.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace sim::eth
{

namespace
{

constexpr uint16_t kWrq = 2;
constexpr uint16_t kData = 3;
constexpr uint16_t kAck = 4;
constexpr uint16_t kError = 5;
constexpr uint16_t kOack = 6;

uint16_t be16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] << 8 | b[at + 1]);
}

void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put_text(std::vector<uint8_t>& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// The zero-terminated strings after the opcode; false when the last one has
// no terminator.
bool strings(const std::vector<uint8_t>& b, std::vector<std::string>* out)
{
    size_t at = 2;
    while (at < b.size())
    {
        auto end = std::find(b.begin() + long(at), b.end(), uint8_t(0));
        if (end == b.end())
            return false;
        out->emplace_back(b.begin() + long(at), end);
        at = size_t(end - b.begin()) + 1;
    }
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TftpPeer::TftpPeer(UdpNetwork& network, Ipv4 ip, Mac mac) : network_(network), ip_(ip), mac_(mac)
{
    network_.attach(this);
}

TftpPeer::~TftpPeer()
{
    disarm();
    network_.detach(this);
}

void TftpPeer::set_retransmission(uint64_t timeout_us, unsigned repeats)
{
    retransmit_us_ = timeout_us;
    repeats_ = repeats;
}

void TftpPeer::receive(const Datagram& d)
{
    if (d.dst_port == kServerPort)
    {
        if (d.data.size() >= 2 && be16(d.data, 0) == kWrq)
            request(d);
        else
            send_error(d.src_ip, d.src_port, 4, "Illegal TFTP operation");
        return;
    }
    if (transfer_port_ == 0 || d.dst_port != transfer_port_)
        return;
    if (d.src_ip != client_ip_ || d.src_port != client_port_)
    {
        send_error(d.src_ip, d.src_port, 5, "Unknown transfer ID");
        return;
    }
    if (state_ != State::Receiving && state_ != State::Complete)
        return;
    const uint16_t op = d.data.size() >= 2 ? be16(d.data, 0) : 0;
    if (op == kData && d.data.size() >= 4)
        data(d);
    else if (op == kError)
    {
        disarm();
        state_ = State::Failed;
    }
    else
        ++out_of_sequence_;
}

void TftpPeer::request(const Datagram& d)
{
    ++requests_;
    disarm();
    image_.clear();
    blocks_ = 0;
    options_.clear();
    file_name_.clear();
    mode_.clear();
    lost_done_.clear();
    dropped_done_.clear();
    client_ip_ = d.src_ip;
    client_port_ = d.src_port;
    transfer_port_ = next_port_++;
    if (next_port_ == 0)
        next_port_ = kFirstTransferPort;
    expected_ = 1;
    block_size_ = 512;
    state_ = State::Failed;

    std::vector<std::string> parts;
    if (!strings(d.data, &parts) || parts.size() < 2 || parts.size() % 2 != 0)
        return send_error(client_ip_, client_port_, 4, "Illegal TFTP operation");
    file_name_ = parts[0];
    mode_ = parts[1];
    for (size_t i = 2; i + 1 < parts.size(); i += 2)
        options_.emplace_back(parts[i], parts[i + 1]);
    if (lower(mode_) != "octet")
        return send_error(client_ip_, client_port_, 0, "octet mode only");

    std::string asked;
    for (const auto& [name, value] : options_)
        if (lower(name) == "blksize")
            asked = value;
    if (!asked.empty())
    {
        const std::string offered = faults_.offered_block_size.empty() ? asked : faults_.offered_block_size;
        unsigned long size = 0;
        const bool digits =
            !offered.empty() && offered.size() <= 5 &&
            std::all_of(offered.begin(), offered.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits)
            size = std::stoul(offered);
        if (!digits || size < 8 || size > 65464)
            return send_error(client_ip_, client_port_, 8, "blksize refused");
        block_size_ = uint16_t(size);
    }
    state_ = State::Receiving;
    if (faults_.error_at == 0)
    {
        state_ = State::Failed;
        return send_error(client_ip_, client_port_, 0, "image refused");
    }
    if (asked.empty())
        return ack(0);
    std::vector<uint8_t> oack;
    put16(oack, kOack);
    put_text(oack, "blksize");
    put_text(oack, std::to_string(block_size_));
    if (faults_.oack_length && *faults_.oack_length < oack.size())
        oack.resize(*faults_.oack_length);
    reply(std::move(oack));
}

void TftpPeer::data(const Datagram& d)
{
    const uint16_t block = be16(d.data, 2);
    if (block == expected_ && state_ == State::Receiving && faults_.dropped_blocks.count(block) &&
        dropped_done_.insert(block).second)
        return; // lost on the way
    if (state_ == State::Receiving && block == expected_)
    {
        const size_t bytes = d.data.size() - 4;
        if (bytes > block_size_)
        {
            disarm();
            state_ = State::Failed;
            return send_error(client_ip_, client_port_, 4, "block too long");
        }
        if (faults_.error_at == block)
        {
            disarm();
            state_ = State::Failed;
            return send_error(client_ip_, client_port_, 0, "image refused");
        }
        image_.insert(image_.end(), d.data.begin() + 4, d.data.end());
        ++blocks_;
        ++expected_;
        if (bytes < block_size_)
            state_ = State::Complete;
        return ack(block);
    }
    if (block == uint16_t(expected_ - 1))
    {
        ++repeats_received_;
        return ack(block);
    }
    ++out_of_sequence_;
}

void TftpPeer::ack(uint16_t block)
{
    std::vector<uint8_t> a;
    put16(a, kAck);
    put16(a, block);
    if (faults_.lost_acks.count(block) && lost_done_.insert(block).second)
    {
        // Lost on the way: the server believes it sent it.
        last_reply_ = a;
        repeated_ = 0;
        arm();
        return;
    }
    const bool twice = faults_.duplicated_acks.count(block) != 0;
    reply(a);
    if (twice && !faults_.silent)
        network_.send(Datagram{ip_, transfer_port_, client_ip_, client_port_, a},
                      UdpNetwork::kLatencyUs + faults_.reply_delay_us);
}

void TftpPeer::reply(std::vector<uint8_t> bytes)
{
    last_reply_ = std::move(bytes);
    repeated_ = 0;
    if (!faults_.silent)
        network_.send(Datagram{ip_, transfer_port_, client_ip_, client_port_, last_reply_},
                      UdpNetwork::kLatencyUs + faults_.reply_delay_us);
    arm();
}

void TftpPeer::send_error(const Ipv4& ip, uint16_t port, uint16_t code, const std::string& text)
{
    if (faults_.silent)
        return;
    std::vector<uint8_t> e;
    put16(e, kError);
    put16(e, code);
    put_text(e, text);
    network_.send(Datagram{ip_, transfer_port_ ? transfer_port_ : kServerPort, ip, port, std::move(e)},
                  UdpNetwork::kLatencyUs + faults_.reply_delay_us);
}

void TftpPeer::arm()
{
    disarm();
    if (state_ != State::Receiving || retransmit_us_ == 0)
        return;
    timer_ = network_.after(retransmit_us_,
                            [this]
                            {
                                timer_.reset();
                                expire();
                            });
}

void TftpPeer::disarm()
{
    if (timer_)
        network_.cancel(*timer_);
    timer_.reset();
}

void TftpPeer::expire()
{
    if (state_ != State::Receiving)
        return;
    if (repeated_ >= repeats_)
    {
        state_ = State::Failed;
        return;
    }
    ++repeated_;
    if (!faults_.silent)
        network_.send(Datagram{ip_, transfer_port_, client_ip_, client_port_, last_reply_},
                      UdpNetwork::kLatencyUs + faults_.reply_delay_us);
    timer_ = network_.after(retransmit_us_,
                            [this]
                            {
                                timer_.reset();
                                expire();
                            });
}

} // namespace sim::eth
