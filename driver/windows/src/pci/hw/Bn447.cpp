// The BN447 interface part.
#include "hw/Bn447.h"

#include "hw/Cpld.h"

namespace
{

constexpr UCHAR kSelect = 0x20, kInterfaceIdSelect = 64, kCpldVersionSelect = 80;
constexpr ULONG kAccessStallUs = 1, kResetStallUs = 5000;

UCHAR Select(ULONG ulReg)
{
    return UCHAR(kSelect | ((ulReg >> 16) & 0xFF));
}

UCHAR ReadRaw(PBOARD pB, ULONG ulReg)
{
    return UCHAR(io_ReadCpldChip(pB->pDevExt, Select(ulReg), UCHAR(ulReg >> 8), UCHAR(ulReg)) & 0xFF);
}

} // namespace

UCHAR io_ReadBN447(PBOARD pB, ULONG ulReg)
{
    const UCHAR v = ReadRaw(pB, ulReg);
    KeStallExecutionProcessor(kAccessStallUs);
    return v;
}

VOID io_WriteBN447(PBOARD pB, ULONG ulReg, UCHAR ucValue)
{
    DbgPrint("io_WriteBN447(%06x : %02x)\n", ulReg, ucValue);
    io_WriteCpldChip(pB->pDevExt, Select(ulReg), UCHAR(ulReg >> 8), UCHAR(ulReg), ucValue);
    KeStallExecutionProcessor(kAccessStallUs);
    const UCHAR r = ReadRaw(pB, ulReg);
    if (r != ucValue)
        DbgPrint("Error io_WriteBN447(%06x : %02x) != %02x\n", ulReg, ucValue, r);
    KeStallExecutionProcessor(kAccessStallUs);
}

VOID InitBN447(PBOARD pB)
{
    PDEVICE_EXTENSION pDevExt = pB->pDevExt;
    DbgPrint("BN447 interface ID %02x\n", io_ReadCpldChip(pDevExt, kInterfaceIdSelect, 0, 0) & 0xFF);
    KeStallExecutionProcessor(kAccessStallUs);
    DbgPrint("BN447 interface cpld %02x\n", io_ReadCpldChip(pDevExt, kCpldVersionSelect, 0, 0) & 0xFF);
    KeStallExecutionProcessor(kAccessStallUs);
    DbgPrint("BN447 ID %02x\n", io_ReadBN447(pB, 4));
    DbgPrint("BN447 version %02x\n", io_ReadBN447(pB, 5));
    io_WriteBN447(pB, 3, 0x41);
    KeStallExecutionProcessor(kResetStallUs);
    io_WriteBN447(pB, 3, 0x40);
    KeStallExecutionProcessor(kResetStallUs);
    io_WriteBN447(pB, 0x1B, 0);
    io_WriteBN447(pB, 0x1F, 0);
    io_WriteBN447(pB, 0x36, 0x60);
    io_WriteBN447(pB, 0x37, 0x80);
    io_WriteBN447(pB, 0x100, 1);
    KeStallExecutionProcessor(kResetStallUs);
    io_WriteBN447(pB, 0x100, 0);
    static const USHORT kRegs[] = {0x203, 0x597, 0xA9B, 0xC1A, 0xC1B, 0xC1E, 0xC1F};
    static const UCHAR kValues[] = {8, 2, 2, 0x2A, 0xAA, 0x2A, 0xAA};
    for (ULONG i = 0; i < sizeof(kRegs) / sizeof(kRegs[0]); ++i)
        io_WriteBN447(pB, kRegs[i], kValues[i]);
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        const UCHAR q = UCHAR((p / 3) * 4 + (p % 3) + 1);
        const ULONG base = ULONG(q) * 0x1000;
        io_WriteBN447(pB, base + 0, 0xA0);
        io_WriteBN447(pB, base + 1, 0xCB);
        io_WriteBN447(pB, base + 2, 8);
        io_WriteBN447(pB, base + 0x100, 1);
        io_WriteBN447(pB, base + 0x116, 1);
        io_WriteBN447(pB, base + 0xD42, 8);
        io_WriteBN447(pB, base + 0xD43, q);
        io_WriteBN447(pB, base + 0xD47, q);
    }
}
