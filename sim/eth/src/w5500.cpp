#include "sim/w5500.h"

#include <stdexcept>

namespace sim::eth
{

namespace
{

// Common registers.
constexpr uint16_t kMR = 0x00;
constexpr uint16_t kSUBR = 0x05;
constexpr uint16_t kSHAR = 0x09;
constexpr uint16_t kSIPR = 0x0F;
constexpr uint16_t kRTR = 0x19;
constexpr uint16_t kRCR = 0x1B;
constexpr uint16_t kVERSIONR = 0x39;

// Socket registers.
constexpr uint16_t kSnMR = 0x00;
constexpr uint16_t kSnCR = 0x01;
constexpr uint16_t kSnIR = 0x02;
constexpr uint16_t kSnSR = 0x03;
constexpr uint16_t kSnPORT = 0x04;
constexpr uint16_t kSnDHAR = 0x06;
constexpr uint16_t kSnDIPR = 0x0C;
constexpr uint16_t kSnDPORT = 0x10;
constexpr uint16_t kSnTTL = 0x16;
constexpr uint16_t kSnRXBUF_SIZE = 0x1E;
constexpr uint16_t kSnTXBUF_SIZE = 0x1F;
constexpr uint16_t kSnTX_FSR = 0x20;
constexpr uint16_t kSnTX_RD = 0x22;
constexpr uint16_t kSnTX_WR = 0x24;
constexpr uint16_t kSnRX_RSR = 0x26;
constexpr uint16_t kSnRX_RD = 0x28;
constexpr uint16_t kSnRX_WR = 0x2A;

constexpr uint8_t kOpen = 0x01;
constexpr uint8_t kClose = 0x10;
constexpr uint8_t kSend = 0x20;
constexpr uint8_t kRecv = 0x40;

constexpr uint8_t kSendOk = 0x10;
constexpr uint8_t kTimeout = 0x08;

constexpr uint8_t kSockClosed = 0x00;
constexpr uint8_t kSockUdp = 0x22;
constexpr uint8_t kModeUdp = 2;

constexpr unsigned kHeaderBytes = 8;
// Time for a datagram to leave the chip once SEND is taken.
constexpr uint64_t kSendUs = 20;

} // namespace

W5500::W5500(UdpNetwork& network) : network_(network)
{
    reset();
    network_.attach(this);
}

W5500::~W5500()
{
    network_.detach(this);
    for (Socket& k : sockets_)
        if (k.pending)
            network_.cancel(*k.pending);
}

void W5500::reset()
{
    common_.fill(0);
    common_[kRTR] = 0x07;
    common_[kRTR + 1] = 0xD0;
    common_[kRCR] = 8;
    common_[kVERSIONR] = 4;
    for (Socket& k : sockets_)
    {
        if (k.pending)
            network_.cancel(*k.pending);
        k.pending.reset();
        k.regs.fill(0);
        for (unsigned i = 0; i < 6; ++i)
            k.regs[kSnDHAR + i] = 0xFF;
        k.regs[kSnTTL] = 0x80;
        k.regs[kSnRXBUF_SIZE] = 2;
        k.regs[kSnTXBUF_SIZE] = 2;
        k.rx_read = 0;
        k.busy_left = 0;
        k.shown = 0;
    }
}

uint32_t W5500::buffer_size(uint8_t kilobytes)
{
    switch (kilobytes)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return uint32_t(kilobytes) * 1024;
    default:
        return 0;
    }
}

uint16_t W5500::word(const Socket& k, uint16_t address) const
{
    return uint16_t(k.regs[address] << 8 | k.regs[address + 1]);
}

void W5500::set_word(Socket& k, uint16_t address, uint16_t value)
{
    k.regs[address] = uint8_t(value >> 8);
    k.regs[address + 1] = uint8_t(value);
}

uint16_t W5500::waiting(const Socket& k) const
{
    return uint16_t(word(k, kSnRX_WR) - k.rx_read);
}

Ipv4 W5500::ip() const
{
    return Ipv4{common_[kSIPR], common_[kSIPR + 1], common_[kSIPR + 2], common_[kSIPR + 3]};
}

Mac W5500::mac() const
{
    Mac m;
    for (unsigned i = 0; i < 6; ++i)
        m[i] = common_[kSHAR + i];
    return m;
}

Ipv4 W5500::subnet_mask() const
{
    return Ipv4{common_[kSUBR], common_[kSUBR + 1], common_[kSUBR + 2], common_[kSUBR + 3]};
}

uint8_t W5500::socket_register(unsigned s, uint16_t address) const
{
    network_.run_due();
    return sockets_.at(s).regs.at(address);
}

uint16_t W5500::socket_word(unsigned s, uint16_t address) const
{
    network_.run_due();
    const Socket& k = sockets_.at(s);
    if (address + 1u >= k.regs.size())
        throw std::out_of_range("socket register " + std::to_string(address));
    if (address == kSnRX_RSR)
        return waiting(k);
    if (address == kSnTX_FSR)
        return uint16_t(buffer_size(k.regs[kSnTXBUF_SIZE]) - uint16_t(word(k, kSnTX_WR) - word(k, kSnTX_RD)));
    return word(k, address);
}

void W5500::set_socket_word(unsigned s, uint16_t address, uint16_t value)
{
    Socket& k = sockets_.at(s);
    if (address + 1u >= k.regs.size())
        throw std::out_of_range("socket register " + std::to_string(address));
    set_word(k, address, value);
}

uint8_t W5500::tx_byte(unsigned s, uint16_t address) const
{
    network_.run_due();
    const Socket& k = sockets_.at(s);
    const uint32_t size = buffer_size(k.regs[kSnTXBUF_SIZE]);
    return size ? k.tx[address % size] : 0;
}

uint8_t W5500::rx_byte(unsigned s, uint16_t address) const
{
    network_.run_due();
    const Socket& k = sockets_.at(s);
    const uint32_t size = buffer_size(k.regs[kSnRXBUF_SIZE]);
    return size ? k.rx[address % size] : 0;
}

uint8_t W5500::read(uint8_t block, uint16_t address)
{
    network_.run_due();
    if (block == 0)
        return address < common_.size() ? common_[address] : 0;
    const unsigned s = block >> 2;
    if (s >= kSockets)
        return 0;
    Socket& k = sockets_[s];
    switch (block & 3)
    {
    case 1:
        return read_register(s, address);
    case 2:
        return tx_byte(s, address);
    case 3:
    {
        const uint32_t size = buffer_size(k.regs[kSnRXBUF_SIZE]);
        if (size == 0)
            return 0;
        // Inside the waiting bytes: from the read pointer of the last RECV
        // up to the write pointer.
        if (uint16_t(address - k.rx_read) >= waiting(k))
            ++rx_reads_outside_;
        return k.rx[address % size];
    }
    default:
        return 0;
    }
}

void W5500::write(uint8_t block, uint16_t address, uint8_t value)
{
    network_.run_due();
    if (block == 0)
    {
        if (address == kMR && (value & 0x80))
        {
            ++resets_;
            reset();
            return;
        }
        if (address < common_.size() && address != kVERSIONR)
            common_[address] = value;
        return;
    }
    const unsigned s = block >> 2;
    if (s >= kSockets)
        return;
    Socket& k = sockets_[s];
    switch (block & 3)
    {
    case 1:
        write_register(s, address, value);
        return;
    case 2:
    {
        const uint32_t size = buffer_size(k.regs[kSnTXBUF_SIZE]);
        if (size)
            k.tx[address % size] = value;
        return;
    }
    case 3:
    {
        const uint32_t size = buffer_size(k.regs[kSnRXBUF_SIZE]);
        if (size)
            k.rx[address % size] = value;
        return;
    }
    default:
        return;
    }
}

uint8_t W5500::read_register(unsigned s, uint16_t address)
{
    Socket& k = sockets_[s];
    if (address >= k.regs.size())
        return 0;
    switch (address)
    {
    case kSnCR:
        if (k.busy_left == 0)
            return 0;
        if (k.busy_left != kNever)
            --k.busy_left;
        return k.shown;
    case kSnTX_FSR:
    case kSnTX_FSR + 1:
    case kSnRX_RSR:
    case kSnRX_RSR + 1:
    {
        const uint16_t v = socket_word(s, uint16_t(address & ~1u));
        return (address & 1) ? uint8_t(v) : uint8_t(v >> 8);
    }
    default:
        return k.regs[address];
    }
}

void W5500::write_register(unsigned s, uint16_t address, uint8_t value)
{
    Socket& k = sockets_[s];
    if (address >= k.regs.size())
        return;
    switch (address)
    {
    case kSnCR:
        command(s, value);
        return;
    case kSnIR:
        k.regs[kSnIR] &= uint8_t(~value);
        return;
    case kSnSR:
    case kSnTX_FSR:
    case kSnTX_FSR + 1:
    case kSnTX_RD:
    case kSnTX_RD + 1:
    case kSnRX_RSR:
    case kSnRX_RSR + 1:
    case kSnRX_WR:
    case kSnRX_WR + 1:
        return;
    default:
        k.regs[address] = value;
    }
}

void W5500::command(unsigned s, uint8_t cmd)
{
    Socket& k = sockets_[s];
    k.commands.push_back(cmd);
    k.shown = cmd;
    k.busy_left = busy_reads_;
    switch (cmd)
    {
    case kOpen:
        if ((k.regs[kSnMR] & 0x0F) != kModeUdp)
            return;
        k.regs[kSnSR] = kSockUdp;
        set_word(k, kSnTX_RD, 0);
        set_word(k, kSnTX_WR, 0);
        set_word(k, kSnRX_RD, 0);
        set_word(k, kSnRX_WR, 0);
        k.rx_read = 0;
        return;
    case kClose:
        k.regs[kSnSR] = kSockClosed;
        if (k.pending)
            network_.cancel(*k.pending);
        k.pending.reset();
        return;
    case kSend:
        if (k.regs[kSnSR] == kSockUdp)
            send(s);
        return;
    case kRecv:
        k.rx_read = word(k, kSnRX_RD);
        return;
    default:
        return;
    }
}

void W5500::send(unsigned s)
{
    Socket& k = sockets_[s];
    const uint16_t rd = word(k, kSnTX_RD);
    const uint16_t length = uint16_t(word(k, kSnTX_WR) - rd);
    Datagram d;
    d.src_ip = ip();
    d.src_port = word(k, kSnPORT);
    d.dst_ip = Ipv4{k.regs[kSnDIPR], k.regs[kSnDIPR + 1], k.regs[kSnDIPR + 2], k.regs[kSnDIPR + 3]};
    d.dst_port = word(k, kSnDPORT);
    d.data.reserve(length);
    for (uint16_t i = 0; i < length; ++i)
        d.data.push_back(tx_byte(s, uint16_t(rd + i)));
    set_word(k, kSnTX_RD, word(k, kSnTX_WR));

    const Ipv4 mask = subnet_mask();
    bool local = true;
    for (unsigned i = 0; i < 4; ++i)
        local = local && (d.dst_ip[i] & mask[i]) == (d.src_ip[i] & mask[i]);
    const std::optional<Mac> to = local ? network_.resolve(d.dst_ip) : std::nullopt;

    if (k.pending)
        network_.cancel(*k.pending);
    k.pending.reset();
    const SendResult result =
        send_result_ == SendResult::AsAddressed && !to ? SendResult::Timeout : send_result_;
    if (result == SendResult::Nothing)
        return;
    if (result == SendResult::Timeout)
    {
        const uint64_t rtr = uint64_t(common_[kRTR]) << 8 | common_[kRTR + 1];
        const uint64_t arp_us = rtr * 100 * (uint64_t(common_[kRCR]) + 1);
        k.pending = network_.after(arp_us,
                                   [this, s]
                                   {
                                       sockets_[s].regs[kSnIR] |= kTimeout;
                                       sockets_[s].pending.reset();
                                   });
        return;
    }
    for (unsigned i = 0; i < 6; ++i)
        k.regs[kSnDHAR + i] = (*to)[i];
    network_.send(std::move(d));
    k.pending = network_.after(kSendUs,
                               [this, s]
                               {
                                   sockets_[s].regs[kSnIR] |= kSendOk;
                                   sockets_[s].pending.reset();
                               });
}

void W5500::receive(const Datagram& d)
{
    for (Socket& k : sockets_)
    {
        if (k.regs[kSnSR] != kSockUdp || word(k, kSnPORT) != d.dst_port)
            continue;
        const uint32_t size = buffer_size(k.regs[kSnRXBUF_SIZE]);
        const uint32_t need = kHeaderBytes + uint32_t(d.data.size());
        if (need > size - waiting(k))
        {
            ++dropped_;
            return;
        }
        const uint16_t length = corrupt_length_.value_or(uint16_t(d.data.size()));
        corrupt_length_.reset();
        const uint8_t header[kHeaderBytes] = {
            d.src_ip[0],         d.src_ip[1],          d.src_ip[2],    d.src_ip[3], uint8_t(d.src_port >> 8),
            uint8_t(d.src_port), uint8_t(length >> 8), uint8_t(length)};
        uint16_t wr = word(k, kSnRX_WR);
        for (uint8_t b : header)
            k.rx[wr++ % size] = b;
        for (uint8_t b : d.data)
            k.rx[wr++ % size] = b;
        set_word(k, kSnRX_WR, wr);
        return;
    }
    ++dropped_;
}

} // namespace sim::eth
