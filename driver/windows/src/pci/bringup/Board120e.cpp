// Opening and closing the 120e board behind its 9054 bridge: four spans on
// XRT86VL30 framers, ten DSP5502s, the board's own stream switch, and the
// tick on board register 0x08.
#include "bringup/Board8et.h"
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "bringup/ChannelInit.h"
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

VOID BoardView(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

VOID Write8(PDEVICE_EXTENSION pdx, ULONG reg, UCHAR v, ULONG us)
{
    BoardRegisterWrite(pdx, reg, v);
    KeStallExecutionProcessor(us);
}

VOID Write16(PDEVICE_EXTENSION pdx, ULONG reg, USHORT v, ULONG us)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(pdx->pRegBase) + reg), v);
    KeMemoryBarrier();
    KeStallExecutionProcessor(us);
}

// Identification, the DSPs fitted, the start pulse, the start-up command
// sequence, the clock register and the bridge's DMA mode 0.
VOID StartBoard(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    BoardView(pdx);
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
    BOARD9054_OPEN o;
    NTSTATUS st = Board9054OpenBegin(pdx, irp, &o);
    if (st != STATUS_SUCCESS)
        return st;

    if ((st = Board9054OpenStreamBoard(pdx, &o, kRegTick, CFG_ERR_TOO_SMALL, nullptr, E120_ERR_MODE,
                                       kResDsps)) != STATUS_SUCCESS)
        return st;
    PBOARD pB = pdx->pBoard;

    StartBoard(pB);
    DbgPrint("reset dsp...\n");
    PlxSleep(30);

    if ((st = Board9054InitSpans(pdx, &o)) != STATUS_SUCCESS)
        return st;
    if (!InitBCh(pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    if (pB->dwWorkMode != 3)
        InitSsxDspPara(pB);

    BoardView(pdx);
    init86VL30(pB);
    SwitchSetupStream(pB);

    if ((st = Board9054OpenDma(pdx, &o)) != STATUS_SUCCESS)
        return st;
    if (!BOARD_OPS_NEED(pB, InitDsp, E120_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    if (!BOARD_OPS_NEED(pB, InitCmdSection, E120_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    if (!InitSsxLinkPara(pB))
        DbgPrint("InitSsxLinkPara: a signalling DSP did not take its link words\n");
    Board9054FreeRecordCopy(&o);

    Board9054Reply(pB, o.pBuffer, FALSE);
    Board9054Serviced(pdx, &o, kRegTick, 0x0F);
    BoardView(pdx);
    BoardRegisterWrite(pdx, kRegRun, 0x0F);
    DbgPrint("\n HwInitBoard120e ok!  %s ,%s\n", __DATE__, __TIME__);
    return STATUS_SUCCESS;
}

NTSTATUS HwCloseBoard120e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (Board9054CloseRefused(pdx, irp))
        return STATUS_INVALID_PARAMETER;
    if (irp != nullptr)
        irp->IoStatus.Information = 0;
    DbgPrint("HwCloseBoard120e +++");
    pdx->bService = 0;
    BoardView(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    PBOARD pB = pdx->pBoard;
    if (pB == nullptr)
        return STATUS_SUCCESS;

    // No tick pass, interrupt or deferred routine of the board runs from
    // here on, and no transfer: only then are the DSPs reached through the
    // remap register, which the tick pass and the DMA completions use too.
    Board9054WaitForTickPass(pdx);
    Board9054BridgeIntOff(pdx);
    Board9054StopDma(pdx, kRegTick);

    DbgPrint("--8et_debug--   HwCloseBoard8et +++");
    if (pB->dwWorkMode == 0)
        SaveCoefficients8et(pB);
    else if (pB->dwWorkMode == 3)
        ClearParamBlocks(pB);
    if (pB->bResetOnClose)
    {
        BoardView(pdx);
        BoardRegisterWrite(pdx, kRegTick, 0);
        KeStallExecutionProcessor(250);
        DbgPrint("HwCloseBoard120e reset +++");
    }
    Board9054FreeBoard(pdx);
    return STATUS_SUCCESS;
}
