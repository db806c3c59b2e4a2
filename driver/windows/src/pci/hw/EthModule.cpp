// The Ethernet module: W5500 and 88E6131 register access through the board
// FPGA, and the W5500 UDP sockets.
#include "hw/EthModule.h"

const UCHAR EthModuleIp[4] = {192, 168, 100, 1};
const UCHAR EthModuleMask[4] = {255, 255, 255, 0};
const UCHAR EthModuleMac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

namespace
{

// Sn_CR reads taken while waiting for the chip to take a command.
const ULONG kCommandPolls = 11;
// Sn_IR reads taken while waiting for a send to end.
const ULONG kSendPolls = 10000;

PUSHORT FpgaReg(PDEVICE_EXTENSION pDevExt, ULONG offset)
{
    return reinterpret_cast<PUSHORT>(reinterpret_cast<PUCHAR>(ULONG_PTR(pDevExt->pRegBase)) + offset);
}

UCHAR SockRead(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wReg)
{
    return io_W5500Read(pDevExt, wReg, W5500_SOCK_REG_BLOCK(s));
}

VOID SockWrite(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wReg, UCHAR ucValue)
{
    io_W5500Write(pDevExt, wReg, W5500_SOCK_REG_BLOCK(s), ucValue);
}

USHORT SockRead16(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wReg)
{
    const USHORT high = SockRead(pDevExt, s, wReg);
    return USHORT(high << 8 | SockRead(pDevExt, s, USHORT(wReg + 1)));
}

VOID SockWrite16(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wReg, USHORT wValue)
{
    SockWrite(pDevExt, s, wReg, UCHAR(wValue >> 8));
    SockWrite(pDevExt, s, USHORT(wReg + 1), UCHAR(wValue));
}

// Writes a socket command and waits until Sn_CR reads 0.
BOOLEAN SockCommand(PDEVICE_EXTENSION pDevExt, UCHAR s, UCHAR ucCmd)
{
    SockWrite(pDevExt, s, Sn_CR, ucCmd);
    for (ULONG i = 0; i < kCommandPolls; ++i)
        if (SockRead(pDevExt, s, Sn_CR) == 0)
            return TRUE;
    return FALSE;
}

VOID CommonWrite(PDEVICE_EXTENSION pDevExt, USHORT wReg, const UCHAR* pBytes, ULONG n)
{
    for (ULONG i = 0; i < n; ++i)
        io_W5500Write(pDevExt, USHORT(wReg + i), W5500_COMMON_BLOCK, pBytes[i]);
}

} // namespace

UCHAR io_W5500Read(PDEVICE_EXTENSION pDevExt, USHORT wAddr, UCHAR ucBlock)
{
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_ADDR_REG), wAddr);
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_CTRL_REG), USHORT((ucBlock + 1) & 0xFF));
    KeStallExecutionProcessor(250);
    return UCHAR(READ_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_RDATA_REG)));
}

VOID io_W5500Write(PDEVICE_EXTENSION pDevExt, USHORT wAddr, UCHAR ucBlock, UCHAR ucValue)
{
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_ADDR_REG), wAddr);
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_CTRL_REG), USHORT((ucBlock + 5) & 0xFF));
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_W5500_WDATA_REG), ucValue);
    KeStallExecutionProcessor(10);
}

UCHAR io_88e6131_read(PDEVICE_EXTENSION pDevExt, USHORT wHeader)
{
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_SW_HEADER_REG), wHeader);
    KeStallExecutionProcessor(250);
    const UCHAR value = UCHAR(READ_REGISTER_USHORT(FpgaReg(pDevExt, ETH_SW_RDATA_REG)));
    DbgPrint("io_88e6131_read(%04x)=%02x\n", wHeader, value);
    return value;
}

VOID io_88e6131_write(PDEVICE_EXTENSION pDevExt, USHORT wHeader, USHORT wValue)
{
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_SW_HEADER_REG), wHeader);
    KeStallExecutionProcessor(10);
    WRITE_REGISTER_USHORT(FpgaReg(pDevExt, ETH_SW_WDATA_REG), wValue);
    KeStallExecutionProcessor(10);
    DbgPrint("io_88e6131_write(%04x,%02x)\n", wHeader, wValue);
}

VOID initW5500(PDEVICE_EXTENSION pDevExt)
{
    io_W5500Write(pDevExt, W5500_MR, W5500_COMMON_BLOCK, 0x80);
    CommonWrite(pDevExt, W5500_SHAR, EthModuleMac, 6);
    CommonWrite(pDevExt, W5500_SUBR, EthModuleMask, 4);
    CommonWrite(pDevExt, W5500_SIPR, EthModuleIp, 4);
    for (UCHAR s = 0; s < W5500_SOCKETS; ++s)
    {
        SockWrite(pDevExt, s, Sn_TXBUF_SIZE, W5500_SOCK_BUF_KB);
        SockWrite(pDevExt, s, Sn_RXBUF_SIZE, W5500_SOCK_BUF_KB);
    }
}

BOOLEAN setNetPortState(PDEVICE_EXTENSION pDevExt, UCHAR ucPort, UCHAR ucOn)
{
    const UCHAR want = ucOn ? ETH_SW_PORT_ON : ETH_SW_PORT_OFF;
    io_88e6131_write(pDevExt, ETH_SW_PORT_STATE_WRITE, want);
    const UCHAR got = io_88e6131_read(pDevExt, ETH_SW_PORT_STATE_READ);
    DbgPrint("setNetPortState(%d,%d), io_88e6131_read(%d) = %02x \n", ucPort, ucOn, ucPort, got);
    return got == want;
}

BOOLEAN w5500_socket(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wMode, USHORT wPort)
{
    if ((wMode & 0x0F) != Sn_MR_UDP)
        return FALSE;
    if (!SockCommand(pDevExt, s, Sn_CR_CLOSE))
        return FALSE;
    SockWrite(pDevExt, s, Sn_IR, 0xFF);
    SockWrite(pDevExt, s, Sn_MR, UCHAR(wMode));
    SockWrite(pDevExt, s, Sn_MR, UCHAR(wMode));
    SockWrite16(pDevExt, s, Sn_PORT, wPort);
    return SockCommand(pDevExt, s, Sn_CR_OPEN);
}

BOOLEAN w5500_bind(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pAddr, USHORT wPort)
{
    for (USHORT i = 0; i < 4; ++i)
        SockWrite(pDevExt, s, USHORT(Sn_DIPR + i), pAddr[i]);
    SockWrite16(pDevExt, s, Sn_DPORT, wPort);
    DbgPrint("w5500_bind %d.%d.%d.%d:%d\n", pAddr[0], pAddr[1], pAddr[2], pAddr[3], wPort);
    return TRUE;
}

LONG w5500_write_txbuf(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pBytes, USHORT n)
{
    if (n == 0)
        return -1;
    const USHORT wr = SockRead16(pDevExt, s, Sn_TX_WR);
    for (USHORT i = 0; i < n; ++i)
        io_W5500Write(pDevExt, USHORT(wr + i), W5500_SOCK_TX_BLOCK(s), pBytes[i]);
    SockWrite16(pDevExt, s, Sn_TX_WR, USHORT(wr + n));
    return n;
}

USHORT w5500_send(PDEVICE_EXTENSION pDevExt, UCHAR s, const UCHAR* pBytes, USHORT n)
{
    if (w5500_write_txbuf(pDevExt, s, pBytes, n) < 1)
        return 0;
    if (!SockCommand(pDevExt, s, Sn_CR_SEND))
        return 0;
    UCHAR ir = 0;
    for (ULONG i = 0; i < kSendPolls; ++i)
    {
        ir = SockRead(pDevExt, s, Sn_IR);
        if (ir & Sn_IR_SEND_OK)
        {
            SockWrite(pDevExt, s, Sn_IR, Sn_IR_SEND_OK);
            return n;
        }
        if (ir & Sn_IR_TIMEOUT)
        {
            SockWrite(pDevExt, s, Sn_IR, Sn_IR_SEND_OK | Sn_IR_TIMEOUT);
            DbgPrint("w5500_send time out ir=%02x  (Sn_IR_TIMEOUT)\n", ir);
            return 0;
        }
    }
    DbgPrint("w5500_send time out ir=%02x  %02x\n", SockRead(pDevExt, s, 0x0015), ir);
    return 0;
}

VOID w5500_read_rxbuf(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wAddr, PUCHAR pBytes, USHORT n)
{
    for (USHORT i = 0; i < n; ++i)
        pBytes[i] = io_W5500Read(pDevExt, USHORT(wAddr + i), W5500_SOCK_RX_BLOCK(s));
}

USHORT w5500_recvfrom(PDEVICE_EXTENSION pDevExt, UCHAR s, PUCHAR pBuf, USHORT wMax, PUCHAR pAddr,
                      PUSHORT pPort)
{
    if (wMax == 0)
        return 0;
    const USHORT waiting = SockRead16(pDevExt, s, Sn_RX_RSR);
    if (waiting == 0)
        return 0;
    USHORT rd = SockRead16(pDevExt, s, Sn_RX_RD);
    USHORT copied = 0;
    if ((SockRead(pDevExt, s, Sn_MR) & 7) == Sn_MR_UDP)
    {
        if (waiting < W5500_UDP_HEADER_BYTES)
            return 0;
        UCHAR header[W5500_UDP_HEADER_BYTES];
        w5500_read_rxbuf(pDevExt, s, rd, header, W5500_UDP_HEADER_BYTES);
        for (ULONG i = 0; i < 4; ++i)
            pAddr[i] = header[i];
        *pPort = USHORT(header[4] << 8 | header[5]);
        const ULONG length = ULONG(header[6]) << 8 | header[7];
        const ULONG whole = length + W5500_UDP_HEADER_BYTES;
        if (whole > W5500_SOCK_BUF_BYTES)
        {
            // No datagram is that long in the receive buffer: what waits is
            // not what the chip received. Drop it all, read nothing of it.
            SockWrite16(pDevExt, s, Sn_RX_RD, USHORT(rd + waiting));
            SockCommand(pDevExt, s, Sn_CR_RECV);
            return 0;
        }
        if (waiting < whole)
            return 0;
        copied = USHORT(length < wMax ? length : wMax);
        w5500_read_rxbuf(pDevExt, s, USHORT(rd + W5500_UDP_HEADER_BYTES), pBuf, copied);
        rd = USHORT(rd + whole);
        SockWrite16(pDevExt, s, Sn_RX_RD, rd);
    }
    if (!SockCommand(pDevExt, s, Sn_CR_RECV))
        return 0;
    return copied;
}

VOID w5500_close(PDEVICE_EXTENSION pDevExt, UCHAR s)
{
    SockWrite(pDevExt, s, Sn_CR, Sn_CR_CLOSE);
    (VOID) SockRead(pDevExt, s, Sn_CR);
    SockWrite(pDevExt, s, Sn_IR, 0xFF);
}
