// The Ethernet module of board codes 321 and 322: a W5500 hardwired TCP/IP
// controller and an 88E6131 Ethernet switch, reached through the board FPGA's
// registers in the board register window (16-bit accesses), and the W5500
// UDP socket operations that the echo canceller's image upload uses.
//
// Every routine runs at PASSIVE_LEVEL during bring-up and waits by stalling
// the processor: a W5500 read costs 250 us, a write 10 us.
#pragma once

#include "core/DevExt.h"

// FPGA registers, byte offsets in the board register window.
#define ETH_W5500_ADDR_REG 0x50  // W5500 register address, write
#define ETH_W5500_CTRL_REG 0x52  // W5500 control byte (low 8 bits), write
#define ETH_W5500_WDATA_REG 0x54 // W5500 write data (low 8 bits), write
#define ETH_W5500_RDATA_REG 0x56 // W5500 read data (low 8 bits), read
#define ETH_SW_HEADER_REG 0x80   // 88E6131 management frame header, write
#define ETH_SW_WDATA_REG 0x82    // 88E6131 write data, write
#define ETH_SW_RDATA_REG 0x84    // 88E6131 read data (low 8 bits used), read

// W5500 block bytes (block select << 3), before the read (+1) or write (+5)
// bits: the common registers, and socket s's registers, transmit buffer and
// receive buffer.
#define W5500_COMMON_BLOCK 0x00
#define W5500_SOCK_REG_BLOCK(s) UCHAR((s)*32 + 8)
#define W5500_SOCK_TX_BLOCK(s) UCHAR((s)*32 + 16)
#define W5500_SOCK_RX_BLOCK(s) UCHAR((s)*32 + 24)

// W5500 common registers.
#define W5500_MR 0x0000
#define W5500_SUBR 0x0005
#define W5500_SHAR 0x0009
#define W5500_SIPR 0x000F

// W5500 socket registers; multi-byte values big-endian.
#define Sn_MR 0x0000
#define Sn_CR 0x0001
#define Sn_IR 0x0002
#define Sn_PORT 0x0004
#define Sn_DHAR 0x0006
#define Sn_DIPR 0x000C
#define Sn_DPORT 0x0010
#define Sn_RXBUF_SIZE 0x001E
#define Sn_TXBUF_SIZE 0x001F
#define Sn_TX_WR 0x0024
#define Sn_RX_RSR 0x0026
#define Sn_RX_RD 0x0028

#define Sn_CR_OPEN 0x01
#define Sn_CR_CLOSE 0x10
#define Sn_CR_SEND 0x20
#define Sn_CR_RECV 0x40
#define Sn_IR_SEND_OK 0x10
#define Sn_IR_TIMEOUT 0x08
#define Sn_MR_UDP 0x02

#define W5500_SOCKETS 8
// Each socket's transmit and receive buffer as initW5500 sizes them.
#define W5500_SOCK_BUF_KB 2
#define W5500_SOCK_BUF_BYTES (W5500_SOCK_BUF_KB * 1024)
// The receive header before each UDP datagram: sender address, port, length.
#define W5500_UDP_HEADER_BYTES 8

// The 88E6131 management frame headers the driver uses.
#define ETH_SW_PORT_STATE_WRITE 0x5892 // write device 0x11, register 4
#define ETH_SW_PORT_STATE_READ 0x6890  // read device 0x11, register 4
#define ETH_SW_PORT_ON 0x77
#define ETH_SW_PORT_OFF 0x74

// Settings of the installation: the module's IPv4 address and subnet mask
// on the board's internal network (one for all boards).
extern const UCHAR EthModuleIp[4];
extern const UCHAR EthModuleMask[4];
// The W5500's source MAC address.
extern const UCHAR EthModuleMac[6];

UCHAR io_W5500Read(PDEVICE_EXTENSION pDevExt, USHORT wAddr, UCHAR ucBlock);
VOID io_W5500Write(PDEVICE_EXTENSION pDevExt, USHORT wAddr, UCHAR ucBlock, UCHAR ucValue);
UCHAR io_88e6131_read(PDEVICE_EXTENSION pDevExt, USHORT wHeader);
VOID io_88e6131_write(PDEVICE_EXTENSION pDevExt, USHORT wHeader, USHORT wValue);

// Software reset, MAC, mask and address, 2 KB buffers for every socket.
VOID initW5500(PDEVICE_EXTENSION pDevExt);
// Switches the port state on (0x77) or off (0x74) and reads it back: TRUE
// when it reads what was written. The port is only printed.
BOOLEAN setNetPortState(PDEVICE_EXTENSION pDevExt, UCHAR ucPort, UCHAR ucOn);

// Opens socket s in UDP mode (the low four bits of wMode must be 2, else
// FALSE with no register touched) on local port wPort.
BOOLEAN w5500_socket(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wMode, USHORT wPort);
// Aims socket s at pAddr (four bytes) and wPort.
BOOLEAN w5500_bind(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pAddr, USHORT wPort);
// Writes n bytes behind Sn_TX_WR and moves it: n, or -1 when n is 0.
LONG w5500_write_txbuf(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pBytes, USHORT n);
// Sends n bytes as one datagram: n once the chip reports it sent, else 0.
USHORT w5500_send(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pBytes, USHORT n);
VOID w5500_read_rxbuf(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wAddr, PUCHAR pBytes, USHORT n);
// Takes one datagram from socket s: at most wMax of its bytes into pBuf (the
// rest of a longer one is dropped), its sender into pAddr (four bytes) and
// *pPort. Returns the bytes delivered; 0 when nothing whole is waiting.
USHORT w5500_recvfrom(PDEVICE_EXTENSION pDevExt, UCHAR s, PUCHAR pBuf, USHORT wMax, PUCHAR pAddr,
                      PUSHORT pPort);
VOID w5500_close(PDEVICE_EXTENSION pDevExt, UCHAR s);
