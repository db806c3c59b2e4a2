// The Ethernet module of board codes 321 and 322: the board FPGA's two bridges
// in the board register window, the W5500 controller (sim/w5500.h) behind the
// first, the 88E6131 switch (sim/ethernet_switch.h) behind the second, and the
// network inside the module (sim/udp_network.h) on which the switch joins the
// controller and the echo canceller's TFTP server (sim/tftp_peer.h).
//
// FPGA registers (byte offsets in the board window, 16-bit accesses; each
// decodes only the access listed, anything else at its offset is
// unmodelled):
// - 0x50 write: the W5500 register address;
// - 0x52 write: the W5500 control byte (low 8 bits): block select in bits
//   7-3, bit 2 write (1) or read (0), bits 1-0 the operation mode. With mode
//   01 (one data byte) a read control byte reads the byte at once into the
//   read-data register, a write control byte arms the write; any other mode
//   is no frame the FPGA sends (counted, nothing happens);
// - 0x54 write: the data byte (low 8 bits) of an armed write, sent to the
//   W5500 at the address and block of the last control byte; a data write
//   with no write armed does nothing (counted);
// - 0x56 read: the byte last read, in the low 8 bits (0 in the high byte);
// - 0x80 write: a management frame header: a read header reads at once into
//   the read-data register, a write header arms the write; a header that is
//   no frame is counted and disarms;
// - 0x82 write: the 16 bits of the armed write, which it sends and disarms;
//   with no write armed it does nothing (counted);
// - 0x84 read: the 16 bits last read.
// The registers share their offsets with other chips of the board logic that
// decode other accesses there.
//
// The echo canceller's address on the module's network is a setting of the
// installation, here kEchoCancellerIp; its MAC address kEchoCancellerMac.
//
// Not thread-safe: like every device model it runs under the bus's lock.
#pragma once

#include "sim/board_window.h"
#include "sim/ethernet_switch.h"
#include "sim/tftp_peer.h"
#include "sim/udp_network.h"
#include "sim/w5500.h"

#include <cstdint>
#include <memory>

namespace sim::eth
{

class EthernetModule
{
  public:
    static constexpr Ipv4 kEchoCancellerIp{192, 168, 100, 2};
    static constexpr Mac kEchoCancellerMac{0x02, 0x0C, 0x22, 0x00, 0x00, 0x01};

    explicit EthernetModule(const kernel::Clock& clock);
    EthernetModule(const EthernetModule&) = delete;
    EthernetModule& operator=(const EthernetModule&) = delete;

    void map_into(boards::BoardWindow& window);

    UdpNetwork& network() { return network_; }
    W5500& controller() { return controller_; }
    EthernetSwitch& ethernet_switch() { return switch_; }
    TftpPeer& echo_canceller() { return echo_canceller_; }

    // The FPGA's registers as the host left them.
    uint16_t spi_address() const { return spi_address_; }
    uint8_t spi_control() const { return spi_control_; }
    // Accesses that were no frame: a control byte of another mode, a data
    // write with nothing armed, a header that is no frame, switch data with
    // nothing armed.
    uint64_t spi_refused() const { return spi_refused_; }
    uint64_t mdio_refused() const { return mdio_refused_; }

  private:
    enum class Reg
    {
        SpiAddress,
        SpiControl,
        SpiWriteData,
        SpiReadData,
        MdioHeader,
        MdioWriteData,
        MdioReadData,
    };
    class Register;
    uint32_t read(Reg reg);
    void write(Reg reg, uint16_t value);

    UdpNetwork network_;
    W5500 controller_;
    EthernetSwitch switch_;
    TftpPeer echo_canceller_;

    uint16_t spi_address_ = 0;
    uint8_t spi_control_ = 0;
    bool spi_armed_ = false;
    uint8_t spi_read_ = 0;
    uint64_t spi_refused_ = 0;
    EthernetSwitch::Frame mdio_frame_;
    bool mdio_armed_ = false;
    uint16_t mdio_read_ = 0;
    uint64_t mdio_refused_ = 0;
};

} // namespace sim::eth
