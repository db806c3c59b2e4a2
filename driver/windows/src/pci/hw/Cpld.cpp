// The CPLD indirect ports.
#include "hw/Cpld.h"

namespace
{

constexpr ULONG kSel = 0, kHi = 2, kLo = 4, kData = 6;
constexpr ULONG kPortStallUs = 10;

PUCHAR PortReg(PDEVICE_EXTENSION pDevExt, ULONG base, ULONG reg)
{
    return reinterpret_cast<PUCHAR>(ULONG_PTR(pDevExt->pBoard->pRegBase)) + base + reg;
}

VOID WriteByte(PDEVICE_EXTENSION pDevExt, ULONG base, ULONG reg, UCHAR v)
{
    WRITE_REGISTER_UCHAR(PortReg(pDevExt, base, reg), v);
    KeMemoryBarrier();
}

VOID PortAddress(PDEVICE_EXTENSION pDevExt, ULONG base, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    WriteByte(pDevExt, base, kSel, ucSel);
    WriteByte(pDevExt, base, kHi, ucHi);
    WriteByte(pDevExt, base, kLo, ucLo);
}

VOID PortWrite(PDEVICE_EXTENSION pDevExt, ULONG base, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortAddress(pDevExt, base, ucSel, ucHi, ucLo);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(PortReg(pDevExt, base, kData)), wData);
    KeMemoryBarrier();
}

VOID PortWriteStall(PDEVICE_EXTENSION pDevExt, ULONG base, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWrite(pDevExt, base, ucSel, ucHi, ucLo, wData);
    KeStallExecutionProcessor(kPortStallUs);
}

UCHAR PortReadStall(PDEVICE_EXTENSION pDevExt, ULONG base, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    PortAddress(pDevExt, base, ucSel, ucHi, ucLo);
    KeStallExecutionProcessor(kPortStallUs);
    return READ_REGISTER_UCHAR(PortReg(pDevExt, base, kData));
}

} // namespace

VOID io_WriteCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWrite(pDevExt, CPLD_PORT0_BASE, ucSel, ucHi, ucLo, wData);
}

USHORT io_ReadCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    PortAddress(pDevExt, CPLD_PORT0_BASE, ucSel, ucHi, ucLo);
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(PortReg(pDevExt, CPLD_PORT0_BASE, kData)));
}

VOID io_WriteCpldChip2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWrite(pDevExt, CPLD_WRITE_PORT_BASE, ucSel, ucHi, ucLo, wData);
}

VOID io_WriteCpldPort0(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWriteStall(pDevExt, CPLD_PORT0_BASE, ucSel, ucHi, ucLo, wData);
}

VOID io_WriteCpldPort1(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWriteStall(pDevExt, CPLD_PORT1_BASE, ucSel, ucHi, ucLo, wData);
}

VOID io_WriteCpldPort2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWriteStall(pDevExt, CPLD_PORT2_BASE, ucSel, ucHi, ucLo, wData);
}

VOID io_WriteCpldPort3(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortWriteStall(pDevExt, CPLD_PORT3_BASE, ucSel, ucHi, ucLo, wData);
}

UCHAR io_ReadCpldPort0(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    return PortReadStall(pDevExt, CPLD_PORT0_BASE, ucSel, ucHi, ucLo);
}

UCHAR io_ReadCpldPort1(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    return PortReadStall(pDevExt, CPLD_PORT1_BASE, ucSel, ucHi, ucLo);
}

UCHAR io_ReadCpldPort2(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    return PortReadStall(pDevExt, CPLD_PORT2_BASE, ucSel, ucHi, ucLo);
}

UCHAR io_ReadCpldPort3(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    return PortReadStall(pDevExt, CPLD_PORT3_BASE, ucSel, ucHi, ucLo);
}
