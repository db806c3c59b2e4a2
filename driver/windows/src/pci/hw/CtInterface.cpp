#include "hw/CtInterface.h"

#include "core/PlxChip.h"
#include "core/PlxRegs.h"

VOID InitCTInterfaceRegs(PBOARD pB)
{
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    CTIF_REGS* r = &pB->bCTInterface;
    if (BoardCodeHas(pB->wBoardMode, BOARD_F_DSP_WINDOW))
    {
        r->bPresent = 1;
        r->pIndexReg = base + 18;
        r->pDataReg = base + 24;
    }
    else if (BoardCodeHas(pB->wBoardMode, BOARD_F_CT_INTERFACE))
    {
        r->bPresent = 1;
        r->pIndexReg = base + 2;
        r->pDataReg = base + 50;
    }
    else
        r->bPresent = 0;
}

namespace
{

// The bus region descriptor of local space 0 that the chip's cycles need.
const ULONG kCtIfBusRegion = 0xF0480420;

VOID PrepareBridge(PDEVICE_EXTENSION pDevExt)
{
    if (pDevExt->ChipType == 0x9030)
        PlxRegWrite(&pDevExt->Kit, PCI905X_SPACE0_BUS_REGION, kCtIfBusRegion);
    else if (pDevExt->ChipType == 0x9054)
        PlxRegisterWrite(pDevExt, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

} // namespace

VOID io_WriteCTInterfaceReg(PDEVICE_EXTENSION pDevExt, PCTIF_REGS pRegs, USHORT wAddr, USHORT wValue)
{
    PrepareBridge(pDevExt);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pRegs->pIndexReg), wAddr);
    KeMemoryBarrier();
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pRegs->pDataReg), wValue);
    KeMemoryBarrier();
}

USHORT io_ReadCTInterfaceReg(PDEVICE_EXTENSION pDevExt, PCTIF_REGS pRegs, USHORT wAddr)
{
    PrepareBridge(pDevExt);
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pRegs->pIndexReg), wAddr);
    KeMemoryBarrier();
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pRegs->pDataReg));
}

namespace
{

const USHORT kRegReset = 2;
const USHORT kResetBit = 0x0004;
const USHORT kRegMode = 1;
const USHORT kRegClockRef = 43;
const USHORT kRegClockCtrl = 44;
const UCHAR kNoLref = 15;

VOID Wr(PBOARD pB, USHORT wAddr, USHORT wValue)
{
    io_WriteCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr, wValue);
}

USHORT Rd(PBOARD pB, USHORT wAddr)
{
    return io_ReadCTInterfaceReg(pB->pDevExt, &pB->bCTInterface, wAddr);
}

// Register 0 := the control value, then the word at the output, read back.
LONG Connect(PBOARD pB, USHORT wCtrl, USHORT wTo, USHORT wWord)
{
    Wr(pB, 0, wCtrl);
    const USHORT wAddr = CtIfConnAddr(wTo / 128u, wTo % 128u);
    Wr(pB, wAddr, wWord);
    return Rd(pB, wAddr) == wWord ? 1 : -1;
}

USHORT PortSource(USHORT wPort)
{
    return CtIfSource(wPort / 128u, wPort % 128u);
}

VOID StartReset(PBOARD pB)
{
    Wr(pB, 0, CTIF_CTRL_INIT);
    Wr(pB, kRegReset, 0x01B4);
    KeStallExecutionProcessor(500);
}

VOID PrintReg(USHORT wAddr, USHORT wWritten, USHORT wRead)
{
    DbgPrint("CTInterface ar=%02x, W=%04x,R=%04x", wAddr, wWritten, wRead);
}

// Written and read back; a mismatch prints its text.
BOOLEAN Checked(PBOARD pB, USHORT wAddr, USHORT wValue)
{
    Wr(pB, wAddr, wValue);
    const USHORT r = Rd(pB, wAddr);
    if (r == wValue)
        return TRUE;
    PrintReg(wAddr, wValue, r);
    return FALSE;
}

USHORT ClockRefWord(PBOARD pB)
{
    const BOOLEAN t1 = pB->nCardType == 1;
    const UCHAR mode = pB->ucCTInterfaceMode;
    if (mode >= 2)
        return 0x0F33;
    if (mode == 1)
        return pB->ucLref == 2 ? (t1 ? 0x47A2 : 0x4BA2) : (t1 ? 0x4782 : 0x4B82);
    switch (pB->ucLref)
    {
    case 0:
        return t1 ? 0x29F8 : 0x2AF8;
    case 2:
        return t1 ? 0x29F9 : 0x2AF9;
    default:
        return t1 ? 0x29FF : 0x2AFF;
    }
}

} // namespace

ULONG InitCTInterface16E1(PBOARD pB)
{
    StartReset(pB);
    if (Rd(pB, kRegReset) & kResetBit)
        return 0;
    const USHORT ref = pB->bClockMaster ? USHORT(0x2AF0 + pB->ucLref) : USHORT(0x0F32);
    const USHORT ctrl = pB->ucLref == kNoLref ? USHORT(0x08D0) : USHORT(0x00D0);
    Wr(pB, kRegClockRef, ref);
    Wr(pB, kRegClockCtrl, 0x0CD0);
    Wr(pB, kRegClockCtrl, ctrl);
    const BOOLEAN ok =
        Rd(pB, 0) == CTIF_CTRL_INIT && Rd(pB, kRegClockRef) == ref && Rd(pB, kRegClockCtrl) == ctrl;
    return ok ? 1 : 0;
}

LONG InitCTInterface(PBOARD pB)
{
    StartReset(pB);
    const USHORT r2 = Rd(pB, kRegReset);
    if (r2 & kResetBit)
    {
        PrintReg(kRegReset, 0, r2);
        return -3;
    }
    const BOOLEAN moduleReg1 = (BoardCodeRow(pB->wBoardMode)->ucSwitchFlags & SW_F_CTIF_MODULE_REG1) != 0;
    const USHORT mode1 =
        moduleReg1 && (pB->ucModuleKind == 5 || pB->ucModuleKind == 6) ? USHORT(0x2000) : USHORT(0x0000);
    if (!Checked(pB, kRegMode, mode1))
        return -3;
    const USHORT cleared[] = {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 28, 29, 30, 31, 32, 33, 34, 35};
    for (USHORT a : cleared)
        if (!Checked(pB, a, 0))
            return -3;
    DbgPrint("CTInterface ucCTInterfaceMode=%02x,ucLref=%x,nCardType=%x", pB->ucCTInterfaceMode, pB->ucLref,
             pB->nCardType);

    const USHORT ref = ClockRefWord(pB);
    Wr(pB, kRegClockRef, ref);
    USHORT r = Rd(pB, kRegClockRef);
    PrintReg(kRegClockRef, ref, r);
    if (r != ref)
        return -3;

    const UCHAR mode = pB->ucCTInterfaceMode;
    USHORT ctrl = mode == 0 || mode == 2 ? USHORT(0x0C50) : mode == 1 ? USHORT(0x0C90) : USHORT(0x0CD0);
    if (pB->nCardType == 1)
        ctrl = USHORT((ctrl & ~0x18u) | 0x08u);
    Wr(pB, kRegClockCtrl, ctrl);
    PrintReg(kRegClockCtrl, ctrl, Rd(pB, kRegClockCtrl));
    if (pB->ucLref == kNoLref)
        ctrl = USHORT(ctrl & ~0x0800u);
    if (mode < 2)
        ctrl = USHORT(ctrl & ~0x0400u);
    Wr(pB, kRegClockCtrl, ctrl);
    r = Rd(pB, kRegClockCtrl);
    PrintReg(kRegClockCtrl, ctrl, r);
    if (r != ctrl)
        return -3;
    DbgPrint("CTInterface init  ookk");
    return 1;
}

LONG io_LinkToCTInterface(PBOARD pB, USHORT wFrom, USHORT wTo)
{
    DbgPrint("io_LinkToCTInterface form =%d to =%d [%u,%u] [%u,%u] \n", wFrom, wTo, wFrom / 128u,
             wFrom % 128u, wTo / 128u, wTo % 128u);
    return Connect(pB, CTIF_CTRL_CTBUS, wTo, PortSource(wFrom));
}

LONG io_UnlinkToCTInterface(PBOARD pB, USHORT, USHORT wTo)
{
    return Connect(pB, CTIF_CTRL_CTBUS, wTo, CTIF_CONN_OFF);
}

LONG io_LinkFromCTInterface(PBOARD pB, USHORT wFrom, USHORT wTo)
{
    DbgPrint("io_LinkFromCTInterface [%u,%u] [%u,%u]\n", wFrom / 128u, wFrom % 128u, wTo / 128u, wTo % 128u);
    return Connect(pB, CTIF_CTRL_LOCAL, wTo, USHORT(CTIF_CONN_FROM_CT | PortSource(wFrom)));
}

LONG io_UnlinkFromCTInterface(PBOARD pB, USHORT, USHORT wTo)
{
    return Connect(pB, CTIF_CTRL_LOCAL, wTo, CTIF_CONN_OFF);
}

LONG LinkLoc2Loc(PBOARD pB, USHORT wFrom, USHORT wTo)
{
    DbgPrint("LinkLoc2Loc [%u:%u] [%u:%u]", wFrom / 128u, wFrom % 128u, wTo / 128u, wTo % 128u);
    return Connect(pB, CTIF_CTRL_LOCAL, wTo, PortSource(wFrom));
}
