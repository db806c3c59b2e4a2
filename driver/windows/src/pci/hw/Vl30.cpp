// The XRT86VL30 framers of the 120e board.
#include "hw/Vl30.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/SpanStatus.h"

namespace
{

constexpr ULONG kAddress = 40, kEnd = 168;
constexpr ULONG kWriteData[4] = {48, 52, 64, 68};
constexpr ULONG kReadData[4] = {50, 56, 66, 72};
constexpr ULONG kChips = 4;
constexpr ULONG kWriteStallUs = 250;
constexpr USHORT kTxCas = 0x340, kStatus = 0xB02;

PUCHAR Reg(PBOARD pB, ULONG offset)
{
    return reinterpret_cast<PUCHAR>(ULONG_PTR(pB->pRegBase)) + offset;
}

VOID Address(PBOARD pB, USHORT wReg)
{
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(Reg(pB, kAddress)), wReg);
    KeMemoryBarrier();
}

// A write with its own extra stall.
VOID WriteStall(PBOARD pB, UCHAR ucChip, USHORT wReg, UCHAR ucValue)
{
    io_WriteVL30(pB, ucChip, wReg, ucValue);
    KeStallExecutionProcessor(kWriteStallUs);
}

} // namespace

ULONG io_WriteVL30(PBOARD pB, UCHAR ucChip, USHORT wReg, UCHAR ucValue)
{
    Address(pB, wReg);
    WRITE_REGISTER_UCHAR(Reg(pB, kWriteData[ucChip < kChips ? ucChip : 0]), ucValue);
    KeMemoryBarrier();
    DbgPrint("Write vl30 : ChipSelect=%d,RegAddr=%04x,Data=%02x)\n", ucChip, wReg, ucValue);
    KeStallExecutionProcessor(kWriteStallUs);
    return 1;
}

UCHAR io_ReadVL30(PBOARD pB, UCHAR ucChip, USHORT wReg)
{
    Address(pB, wReg);
    return READ_REGISTER_UCHAR(Reg(pB, kReadData[ucChip < kChips ? ucChip : 0]));
}

ULONG init86VL30(PBOARD pB)
{
    static const USHORT kRegs[] = {0x100, 0x102, 0x101, 0xFE0, 0x122, 0xFE9, 0xF00, 0xF01, 0xF02};
    static const UCHAR kValues[] = {0x11, 0xF1, 0x40, 0x80, 0x10, 0, 0x3D, 0xFC, 8};
    PlxRegisterWrite(pB->pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    for (UCHAR n = 0; n < kChips; ++n)
    {
        for (ULONG i = 0; i < sizeof(kRegs) / sizeof(kRegs[0]); ++i)
            io_WriteVL30(pB, n, kRegs[i], kValues[i]);
        if (n >= pB->ucMaxPcm || pB->pPcm == nullptr || pB->pPcm[n].ucSsx != 1)
            continue;
        DbgPrint("init86VL30 init CAS for %d-VL30\n", n);
        WriteStall(pB, n, 0x107, 0x2E);
        WriteStall(pB, n, 0x10A, 1);
        WriteStall(pB, n, 0x10B, 0x43);
        WriteStall(pB, n, 0x10C, 1);
        io_WriteVL30(pB, n, 0x340, 1);
        io_WriteVL30(pB, n, 0x350, 0xB3);
        for (USHORT r = 0x3A0; r <= 0x3BF; ++r)
            io_WriteVL30(pB, n, r, 1);
    }
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(Reg(pB, kEnd)), 0);
    KeMemoryBarrier();
    KeStallExecutionProcessor(kWriteStallUs);
    return 1;
}

VOID io_Ss1TxCAStoVL30(PPCM pPcm, PCHANNEL pCh, PCHANNEL, UCHAR ucCas)
{
    pCh->Ss1.ucSs1TxCas = ucCas;
    DbgPrint("io_Ss1TxCAStoVL30 VL30_NO=%d, pCh1->ucTs=%d, CAS=%d\n", pPcm->ucPcmId, pCh->ucTs, ucCas);
    io_WriteVL30(pPcm->pBoard, pPcm->ucPcmId, USHORT(kTxCas + pCh->ucTs), UCHAR((ucCas << 4) | 1));
}

VOID ISR_PcmStatusVL30(PPCM pPcm)
{
    const UCHAR v = io_ReadVL30(pPcm->pBoard, pPcm->ucPcmId, kStatus);
    const USHORT old = pPcm->wLineStatus;
    const USHORT status = SpanStatusBit(v, 7, 0x0002);
    if (SpanStatusReport(pPcm, status))
        DbgPrint("PcmStatus is Change pcm%d: %04x--->%04x\n", pPcm->ucPcmId, old, status);
}
