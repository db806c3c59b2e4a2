#include "hw/Cpld.h"

namespace
{

const ULONG kSelect = 0, kHigh = 2, kLow = 4, kData = 6;

PUCHAR PortReg(PDEVICE_EXTENSION pDevExt, ULONG offset)
{
    return reinterpret_cast<PUCHAR>(ULONG_PTR(pDevExt->pBoard->pRegBase)) + CPLD_PORT0_BASE + offset;
}

VOID PortByte(PDEVICE_EXTENSION pDevExt, ULONG offset, UCHAR value)
{
    WRITE_REGISTER_UCHAR(PortReg(pDevExt, offset), value);
    KeMemoryBarrier();
}

VOID PortAddress(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    PortByte(pDevExt, kSelect, ucSel);
    PortByte(pDevExt, kHigh, ucHi);
    PortByte(pDevExt, kLow, ucLo);
}

} // namespace

VOID io_WriteCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo, USHORT wData)
{
    PortAddress(pDevExt, ucSel, ucHi, ucLo);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(PortReg(pDevExt, kData)), wData);
    KeMemoryBarrier();
}

USHORT io_ReadCpldChip(PDEVICE_EXTENSION pDevExt, UCHAR ucSel, UCHAR ucHi, UCHAR ucLo)
{
    PortAddress(pDevExt, ucSel, ucHi, ucLo);
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(PortReg(pDevExt, kData)));
}
