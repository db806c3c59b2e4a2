// Opening and closing the 120e board behind its 9054 bridge: four spans on
// XRT86VL30 framers, ten DSP5502s, the board's own stream switch, and the
// tick on board register 0x08.
#include "bringup/BoardOpen.h"
#include "bringup/Open9054.h"
#include "bringup/SwitchSetup.h"
#include "core/LastError.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/Vl30.h"
#include "services/SsxDsp.h"

namespace
{

#define E120_ERR_MODE u"fatalerror@HwInitBoard()devicenotsupported!\n"

// Board registers.
const ULONG kRegStart = 0x02; // pulsed at start-up
const ULONG kRegTick = 0x08;
const ULONG kRegRun = 0x10; // written 0x0F once the board is serviced
const ULONG kRegPresence = 0x16;
const ULONG kRegClock = 0x22;
const ULONG kRegCmd = 0xA2; // the start-up command pair, 16-bit
const ULONG kRegCmdData = 0xA4;
const ULONG kIdentityRegs[] = {0x12, 0x14, 0x18, 0x20};

// The start-up command words after the first, 0x1B00.
const USHORT kStartWords[] = {0x0002, 0x1004, 0x1006, 0x1C08};

const ULONG kFittedDsps = 10;
const UCHAR kResDsps = 10;

VOID Write8(PDEVICE_EXTENSION pdx, ULONG reg, UCHAR v, ULONG us)
{
    BoardRegisterWrite(pdx, reg, v);
    KeStallExecutionProcessor(us);
}

VOID Write16(PDEVICE_EXTENSION pdx, ULONG reg, USHORT v, ULONG us)
{
    BoardRegisterWrite16(pdx, reg, v);
    KeStallExecutionProcessor(us);
}

// Identification, the DSPs fitted, the start pulse, the start-up command
// sequence, the clock register and the bridge's DMA mode 0.
VOID StartBoard(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    Board9054Registers(pdx);
    for (ULONG reg : kIdentityRegs)
        DbgPrint("KVdev: --120e_debug--addr=%04x,R=%04x\n", reg, BoardRegisterRead(pdx, reg));
    pB->dwFirstVoxDsp = 2;
    DbgPrint("KVdev: --120e_debug--addr=%04x,R=%04x\n", kRegPresence, BoardRegisterRead(pdx, kRegPresence));
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
        pB->ucDspExist[i] = i < kFittedDsps ? 0 : 0xFF;

    Write8(pdx, kRegStart, 0xFF, 5000);
    Write8(pdx, kRegStart, 0x00, 5000);
    Write8(pdx, kRegStart, 0xFF, 5000);

    Write16(pdx, kRegCmdData, 0x1B00, 250);
    for (USHORT v : kStartWords)
    {
        Write16(pdx, kRegCmd, 0, 250);
        Write16(pdx, kRegCmdData, v, 250);
    }
    Write16(pdx, kRegCmd, 0, 250);

    Write8(pdx, kRegClock, 3, 250);

    PlxRegisterWrite(pdx, PCI9054_DMA0_MODE, 0x41);
    PlxRegisterWrite(pdx, PCI9054_DMA_COMMAND_STAT, 0x10);
    KeStallExecutionProcessor(500);
}

} // namespace

NTSTATUS HwInitBoard120e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    DbgPrint("\nHwInitBoard120e   Start .......!  %s ,%s\n", __DATE__, __TIME__);
    OPEN_9054 o;
    NTSTATUS st = Open9054Enter(&o, pdx, irp);
    if (st != STATUS_SUCCESS)
        return st;

    Board9054Registers(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    if (pdx->ChipOps.BridgeReset != nullptr)
        pdx->ChipOps.BridgeReset(pdx);

    if ((st = Open9054Copy(&o, CFG_ERR_TOO_SMALL)) != STATUS_SUCCESS)
        return st;
    if ((st = Open9054Board(&o, OPEN9054_ERR_BOARD)) != STATUS_SUCCESS)
        return st;
    if ((st = Open9054Records(&o, E120_ERR_MODE, kResDsps)) != STATUS_SUCCESS)
        return st;
    PBOARD pB = pdx->pBoard;

    StartBoard(pB);
    DbgPrint("reset dsp...\n");
    PlxSleep(30);

    if ((st = Open9054Spans(&o)) != STATUS_SUCCESS)
        return st;
    if (pB->dwWorkMode != 3)
        InitSsxDspPara(pB);

    Board9054Registers(pdx);
    init86VL30(pB);
    SwitchSetupStream(pB);

    if ((st = Open9054Dma(&o)) != STATUS_SUCCESS)
        return st;
    if ((st = Open9054Dsps(&o, E120_ERR_MODE)) != STATUS_SUCCESS)
        return st;
    if ((st = Open9054CmdSections(&o, E120_ERR_MODE)) != STATUS_SUCCESS)
        return st;

    Open9054Reply(&o, FALSE);
    Open9054Serviced(&o, kRegTick);
    Board9054Registers(pdx);
    BoardRegisterWrite(pdx, kRegRun, 0x0F);
    DbgPrint("\n HwInitBoard120e ok!  %s ,%s\n", __DATE__, __TIME__);
    return STATUS_SUCCESS;
}

NTSTATUS HwCloseBoard120e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (Close9054Refused(pdx, irp))
        return STATUS_INVALID_PARAMETER;
    if (irp != nullptr)
        irp->IoStatus.Information = 0;
    DbgPrint("HwCloseBoard120e +++");
    pdx->bService = 0;
    Board9054Registers(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    PBOARD pB = pdx->pBoard;
    if (pB == nullptr)
        return STATUS_SUCCESS;

    // No tick pass runs from here on. The DMA transfers stop before the
    // DSPs are reached through the remap register, which a DMA completion
    // in the deferred routine uses too.
    Close9054WaitPass(pdx);
    Close9054DmaStop(pdx, 50);
    Close9054WaitPass(pdx);

    DbgPrint("--8et_debug--   HwCloseBoard8et +++");
    Close9054Channels(pB);
    if (pB->bResetOnClose)
    {
        Board9054Registers(pdx);
        BoardRegisterWrite(pdx, kRegTick, 0);
        KeStallExecutionProcessor(250);
        DbgPrint("HwCloseBoard120e reset +++");
    }

    Close9054IntOff(pdx);
    Close9054Free(pdx);
    return STATUS_SUCCESS;
}
