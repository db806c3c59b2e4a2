// Opening and closing the 32e board behind its 9054 bridge: spans on the
// IDT82P2288 framer behind the CPLD, twelve DSP5502s, the board's own
// stream switch, the tick on board register 0x28 and both DMA channels
// outside work mode 3.
#include "bringup/Board8et.h"
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "bringup/ChannelInit.h"
#include "bringup/SwitchSetup.h"
#include "core/Dma.h"
#include "core/LastError.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/Cpld.h"
#include "hw/Idt82p.h"
#include "services/SsxDsp.h"

namespace
{

#define E32_ERR_TOO_SMALL u"fatalerror@HwInitBoard32e()inputparameteristoosmall!\n"
#define E32_ERR_BOARD u"fatalerror@HwInitBoard32e()allocatingmemoryfailed!\n"
#define E32_ERR_MODE u"fatalerror@HwInitBoard32e()devicenotsupported!\n"
#define E32_ERR_IDT u"Error InitIDT82P!"

// Board registers.
const ULONG kRegLineClock = 0x0A; // 16-bit
const ULONG kRegType = 0x10;      // 16-bit
const ULONG kRegType2 = 0x12;     // 16-bit, kBoardType on this board
const ULONG kRegFpgaVersion = 0x14;
const ULONG kRegHwVersion = 0x20;
const ULONG kRegRun = 0x22; // written 0x0F once the board is serviced
const ULONG kRegDspReset = 0x24;
const ULONG kRegTick = 0x28;
const ULONG kRegSpanMode = 0x4E; // 16-bit

const USHORT kBoardType = 0x2016;
const USHORT kSpanModeE1 = 0x0010;
const UCHAR kNoLref = 15;
const UCHAR kSelLed = 32;

const ULONG kFittedDsps = 12;
const UCHAR kResDsps = 4;

// The DMA stop at close: at most this many passes, of which at least the
// last kStopPassesAtLeast.
const ULONG kStopPasses = 100;
const ULONG kStopPassesAtLeast = 3;

BOOLEAN NoDma(PBOARD pB)
{
    return pB->dwWorkMode == 3;
}

VOID BoardView(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

USHORT Read16(PDEVICE_EXTENSION pdx, ULONG reg)
{
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(pdx->pRegBase) + reg));
}

VOID Write16(PDEVICE_EXTENSION pdx, ULONG reg, USHORT v)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(pdx->pRegBase) + reg), v);
    KeMemoryBarrier();
}

// Identification, the DSPs fitted, the DSP reset pulse, the bridge's DMA
// mode 0, the span mode, the line clock off and the span LEDs off.
VOID StartBoard(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    BoardView(pdx);
    for (ULONG reg : {kRegType, kRegType2})
        DbgPrint("32e_FPGA--(board type) addr=%04x,R=%04x\n", reg, Read16(pdx, reg));
    DbgPrint("32e_FPGA--(fpga version) addr=%04x,R=%04x\n", kRegFpgaVersion,
             BoardRegisterRead(pdx, kRegFpgaVersion));
    DbgPrint("32e_FPGA--(hardware version) addr=%04x,R=%04x\n", kRegHwVersion,
             BoardRegisterRead(pdx, kRegHwVersion));
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
    {
        pB->ucDspExist[i] = i < kFittedDsps ? 0 : 0xFF;
        DbgPrint("32e_FPGA--dsp%d:exit%d", i, pB->ucDspExist[i]);
    }
    pB->dwFirstVoxDsp = 4;

    for (UCHAR v : {UCHAR(0xFF), UCHAR(0x00), UCHAR(0xFF)})
    {
        BoardRegisterWrite(pdx, kRegDspReset, v);
        KeStallExecutionProcessor(5000);
    }
    PlxRegisterWrite(pdx, PCI9054_DMA0_MODE, 0x41);
    PlxRegisterWrite(pdx, PCI9054_DMA_COMMAND_STAT, 0x10);
    KeStallExecutionProcessor(500);

    Write16(pdx, kRegSpanMode, kSpanModeE1);
    DbgPrint("PCM mode is 0x%02x\n", kSpanModeE1);
    Write16(pdx, kRegLineClock, 0);

    pB->PcmLed[0].uLightF = 0xFF;
    pB->PcmLed[0].uLightFBak = 0xFF;
    io_WriteCpldChip(pdx, kSelLed, 0, 0, 0xFF);
}

// The span line clock, once the framer runs: from the span chosen by the
// span set-up, none when it chose none.
VOID LineClock(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    const UCHAR lref = pB->ucLref;
    if (lref == kNoLref)
        return;
    BoardView(pdx);
    Write16(pdx, kRegLineClock, 2);
    KeStallExecutionProcessor(1000);
    Write16(pdx, kRegLineClock, lref == 0 ? 1 : 9);
}

// Stops both DMA channels until the board answers with its type (at least
// three passes), then turns the bridge interrupt and the tick off; the
// channel records end with no transfer in progress and nothing queued.
VOID StopDma(PDEVICE_EXTENSION pdx)
{
    DbgPrint("HwCloseBoard32e ----------> close DMA\n");
    for (ULONG pass = 1; pass <= kStopPasses; ++pass)
    {
        Board9054StopDma(pdx, kRegTick);
        KeStallExecutionProcessor(5000);
        Board9054BridgeIntOff(pdx);
        BoardView(pdx);
        BoardRegisterWrite(pdx, kRegTick, 0);
        BoardView(pdx);
        const USHORT type = Read16(pdx, kRegType2);
        DbgPrint("HwCloseBoard32e type=0x%x, count=%d", type, pass);
        if (type == kBoardType && pass >= kStopPassesAtLeast)
            break;
        KeStallExecutionProcessor(10000);
    }
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    for (ULONG ch = 0; ch < 2; ++ch)
    {
        pdx->DmaChannel[ch].bInProgress = 0;
        pdx->DmaChannel[ch].ElementCount = 0;
    }
    KeReleaseSpinLock(&pdx->DmaLock, irql);
}

} // namespace

NTSTATUS HwInitBoard32e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    DbgPrint("HwInitBoard32e   Start .......!  %s ,%s\n", __DATE__, __TIME__);
    BOARD9054_OPEN o;
    NTSTATUS st = Board9054OpenBegin(pdx, irp, &o);
    if (st != STATUS_SUCCESS)
        return st;

    DbgPrint("DeviceID is %x\n", pdx->Device.DeviceId);
    if ((st = Board9054OpenStreamBoard(pdx, &o, kRegTick, E32_ERR_TOO_SMALL, E32_ERR_BOARD, E32_ERR_MODE,
                                       kResDsps)) != STATUS_SUCCESS)
        return st;
    PBOARD pB = pdx->pBoard;

    StartBoard(pB);
    DbgPrint("Reset dsp...\n");

    if ((st = Board9054InitSpans(pdx, &o)) != STATUS_SUCCESS)
        return st;
    if (!InitBCh(pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    InitSsxDspPara(pB);
    SwitchSetupStream(pB);

    if (!BOARD_OPS_NEED(pB, InitDsp, E32_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    if (InitIDT82P(pB, 0) == -1)
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, E32_ERR_IDT);
    LineClock(pB);
    if (!BOARD_OPS_NEED(pB, InitCmdSection, E32_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &o, STATUS_DEVICE_NOT_READY, nullptr);
    if (!InitSsxLinkPara(pB))
        DbgPrint("InitSsxLinkPara: a signalling DSP did not take its link words\n");

    // The DMA channels open before the board is serviced, so that a channel
    // that cannot be opened fails the bring-up and no tick finds them shut.
    if (NoDma(pB))
    {
        DbgPrint("HwInitBoard32e ----------> not init DMA\n");
    }
    else
    {
        DbgPrint("HwInitBoard32e ----------> init DMA\n");
        if ((st = Board9054OpenDma(pdx, &o)) != STATUS_SUCCESS)
            return st;
    }
    Board9054FreeRecordCopy(&o);

    Board9054Reply(pB, o.pBuffer, TRUE);
    Board9054Serviced(pdx, &o, kRegTick, 0x0F);
    BoardView(pdx);
    BoardRegisterWrite(pdx, kRegRun, 0x0F);
    DbgPrint("HwInitBoard32e ok!  %s ,%s\n", __DATE__, __TIME__);
    return STATUS_SUCCESS;
}

NTSTATUS HwCloseBoard32e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (Board9054CloseRefused(pdx, irp))
        return STATUS_INVALID_PARAMETER;
    if (irp != nullptr)
        irp->IoStatus.Information = 0;
    DbgPrint("HwCloseBoard32e will be called.");
    pdx->bService = 0;
    PBOARD pB = pdx->pBoard;

    // No tick pass runs from here on: the DMA stop's completions and the
    // tick pass both use the remap register.
    Board9054WaitForTickPass(pdx);
    if (pB != nullptr && !NoDma(pB))
    {
        StopDma(pdx);
    }
    else
    {
        DbgPrint("HwCloseBoard32e ----------> not close DMA\n");
        Board9054BridgeIntOff(pdx);
    }
    BoardView(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    if (pB == nullptr)
        return STATUS_SUCCESS;

    if (pB->dwWorkMode == 3)
        ClearParamBlocks(pB);
    else if (pB->dwWorkMode == 0)
        SaveCoefficients8et(pB);
    io_WriteCpldChip(pdx, kSelLed, 0, 0, 0xFF);
    KeStallExecutionProcessor(2000);
    if (pB->bResetOnClose)
    {
        // The DSPs are left in reset, as the option says.
        BoardView(pdx);
        BoardRegisterWrite(pdx, kRegTick, 0);
        BoardRegisterWrite(pdx, kRegDspReset, 0);
        KeStallExecutionProcessor(250);
        DbgPrint("HwCloseBoard32e reset +++");
    }
    Board9054FreeBoard(pdx);
    return STATUS_SUCCESS;
}
