// The DS21Q50 quad E1 framers.
#include "hw/Ds21q50.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/SpanStatus.h"

namespace
{

constexpr UCHAR kId = 15, kLive = 9, kLatched = 10, kCommand = 21, kClockRef = 29;
constexpr ULONG kSettleUs = 40000;

// Writes and reads back; FALSE (with the step's text) on a mismatch.
BOOLEAN Check(PPCM pPcm, UCHAR ucReg, UCHAR ucValue, ULONG step)
{
    io_WriteDS21Q50(pPcm, ucReg, ucValue);
    if (io_ReadDS21Q50(pPcm, ucReg) == ucValue)
        return TRUE;
    DbgPrint("$16E1 @InitDS21Q50 fatal error: lines %d", step);
    return FALSE;
}

UCHAR Reg18(PPCM pPcm)
{
    UCHAR base = 0;
    switch (pPcm->ucSsx)
    {
    case 7:
        base = pPcm->pdwSs7Module != nullptr && *pPcm->pdwSs7Module ? 0 : 8;
        break;
    case 0:
    case 2:
        base = 8;
        break;
    default:
        break;
    }
    return UCHAR(base | 0x10 | ((pPcm->dwLineFlags & 0x10) ? 0 : 0x44));
}

} // namespace

VOID InitDs21q50Regs(PBOARD pB)
{
    if (!BoardCodeHas(pB->wBoardMode, BOARD_F_DSP_WINDOW) || pB->pPcm == nullptr)
        return;
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    for (ULONG p = 0; p < pB->ucMaxPcm; ++p)
    {
        PCM* pcm = &pB->pPcm[p];
        const ULONG chip = p / 4 < 4 ? p / 4 : 3;
        pcm->pDs21q50AddrReg = base + 0;
        pcm->pDs21q50DataReg = base + 2 + 2 * chip;
        pcm->ucDs21q50Framer = UCHAR(p % 4);
    }
}

VOID io_WriteDS21Q50(PPCM pPcm, UCHAR ucReg, UCHAR ucValue)
{
    PlxRegisterWrite(pPcm->pDevExt, PCI905X_SPACE0_BUS_REGION, DS21Q50_BUS_REGION);
    WRITE_REGISTER_UCHAR(pPcm->pDs21q50AddrReg, UCHAR((pPcm->ucDs21q50Framer << 6) | (ucReg % 64)));
    KeMemoryBarrier();
    WRITE_REGISTER_UCHAR(pPcm->pDs21q50DataReg, ucValue);
    KeMemoryBarrier();
}

UCHAR io_ReadDS21Q50(PPCM pPcm, UCHAR ucReg)
{
    PlxRegisterWrite(pPcm->pDevExt, PCI905X_SPACE0_BUS_REGION, DS21Q50_BUS_REGION);
    WRITE_REGISTER_UCHAR(pPcm->pDs21q50AddrReg, UCHAR((pPcm->ucDs21q50Framer << 6) | (ucReg % 64)));
    KeMemoryBarrier();
    return READ_REGISTER_UCHAR(pPcm->pDs21q50DataReg);
}

ULONG InitDS21Q50(PPCM pPcm)
{
    const ULONG flags = pPcm->dwLineFlags;
    if (pPcm->ucPcmId % 4 == 0)
    {
        if ((io_ReadDS21Q50(pPcm, kId) & 0x80) == 0)
            return 0;
        if (!Check(pPcm, kClockRef, UCHAR(32 + pPcm->ucChipClkRef), 0))
            return 0;
        if (pPcm->dwDs21q50Opt1 != 0)
            io_WriteDS21Q50(pPcm, 19, UCHAR(io_ReadDS21Q50(pPcm, 19) | 0x10));
        if (pPcm->dwDs21q50Opt2 != 0)
            io_WriteDS21Q50(pPcm, 19, UCHAR(io_ReadDS21Q50(pPcm, 19) | 0x20));
    }
    struct Step
    {
        UCHAR ucReg;
        UCHAR ucValue;
        UCHAR ucStep;
    };
    const Step steps[] = {
        {47, 0, 1},
        {30, 0, 2},
        {31, 0, 3},
        {16, 0x34, 4},
        {17, 0x28, 5},
        {18, Reg18(pPcm), 6},
        {19, 0x18, 7},
        {20, 0, 8},
        {22, UCHAR((flags & 0x04) ? 0x10 : 0), 9},
        {24, 0, 10},
        {25, 0, 10},
        {35, 0, 10},
        {36, 0, 10},
        {37, 0, 10},
        {38, 0, 10},
        {39, 0, 10},
        {43, 0, 10},
        {44, 0, 10},
        {45, 0, 10},
        {46, 0, 10},
        {32, 0x9B, 11},
        {33, 0xDF, 12},
        {26, 1, 13},
        {27, 2, 14},
        {23, UCHAR(1 | ((flags & 0x04) ? 0 : 0x20) | ((flags & 0x08) ? 0 : 2)), 15},
        {28, UCHAR(0x68 | (pPcm->ucPcmId & 3)), 16},
    };
    for (const Step& s : steps)
        if (!Check(pPcm, s.ucReg, s.ucValue, s.ucStep))
            return 0;
    io_WriteDS21Q50(pPcm, kCommand, 0);
    io_WriteDS21Q50(pPcm, kCommand, 0xE0);
    KeStallExecutionProcessor(kSettleUs);
    return io_ReadDS21Q50(pPcm, 16) == 0x34 && io_ReadDS21Q50(pPcm, 17) == 0x28 &&
                   io_ReadDS21Q50(pPcm, 19) == 0x18
               ? 1
               : 0;
}

VOID ISR_PcmStatusDS21Q50(PPCM pPcm)
{
    const UCHAR live = io_ReadDS21Q50(pPcm, kLive);
    io_WriteDS21Q50(pPcm, kLatched, 0xFF);
    const UCHAR latched = io_ReadDS21Q50(pPcm, kLatched);
    SpanStatusReport(pPcm, USHORT(SpanStatusBit(live, 2, 0x0002) | SpanStatusBit(live, 1, 0x0004) |
                                  SpanStatusBit(live, 0, 0x0008) | SpanStatusBit(latched, 0, 0x0100) |
                                  SpanStatusBit(latched, 1, 0x0200) | SpanStatusBit(latched, 2, 0x0400)));
}
