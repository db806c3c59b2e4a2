// The bring-up of the analog module board (code 341): the 9054 path with its
// own configuration record (TB_CFG), one span, no framers and no signalling
// DSP set-up, the module kind read from the CPLD, and the line interfaces of
// that kind initialised last.
#include "bringup/Board8et.h"
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "bringup/ChannelInit.h"
#include "bringup/SpanSetup.h"
#include "bringup/SwitchSetup.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "hw/Cpld.h"
#include "hw/CtInterface.h"
#include "hw/Slic.h"
#include "services/DllCmdTable.h"

namespace
{

#define MODULE_ERR_MODE u"fatalerror@HwInitBoard()devicenotsupported!\n"

const ULONG kReplyBytes = 59;
// The record head and one channel entry: every channel reads the first.
const ULONG kMinRecordBytes = 168;

// Board registers.
const ULONG kRegTick = 0x28;
const ULONG kRegDspPresence = 0x16;
const ULONG kRegDspReset = 0x24;
const ULONG kRegStart = 0x40;
const UCHAR kTickOn = 0x0F;
const ULONG kIdentityRegs[] = {0x10, 0x12, 0x14, 0x20};

// CPLD port 0.
const UCHAR kSelModuleKind = 64;
const UCHAR kSelEmLine = 16;
const UCHAR kSelEmGroup = 32;

// Module kinds.
const UCHAR kKindEm = 5;
const UCHAR kKindSi3050 = 7;
const UCHAR kKindSi3217x = 8;
const UCHAR kKindMixed = 9;

const UCHAR kDspFitted = 0;
const UCHAR kDspAbsent = 0xFF;

// The DSP reset sequence: value and the stall after it.
const struct
{
    UCHAR value;
    ULONG us;
} kDspReset[] = {{0xFF, 100000}, {0xBF, 100000}, {0x00, 500000}, {0x40, 100000}, {0xFF, 100000}};

VOID RemapBoard(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

PVOID AllocZeroed(ULONG64 bytes)
{
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return nullptr;
    PVOID p = ExAllocatePoolWithTag(NonPagedPool, SIZE_T(bytes), BOARD_POOL_TAG);
    if (p != nullptr)
        RtlZeroMemory(p, SIZE_T(bytes));
    return p;
}

// The board's records: shared blocks, arrays, span records and BOARD.
VOID FreeModuleRecords(PDEVICE_EXTENSION pdx)
{
    PBOARD pB = pdx->pBoard;
    FreeSys(pB);
    if (pB->pBCh != nullptr)
        ExFreePoolWithTag(pB->pBCh, BOARD_POOL_TAG);
    if (pB->pAdjustParam != nullptr)
        ExFreePoolWithTag(pB->pAdjustParam, BOARD_POOL_TAG);
    pB->pBCh = nullptr;
    pB->pAdjustParam = nullptr;
    if (pB->pPcm != nullptr)
    {
        FreePcmDmaBuf(pB);
        FreeBPcm(pB);
        ExFreePoolWithTag(pB->pPcm, BOARD_POOL_TAG);
        pB->pPcm = nullptr;
    }
    BoardFree(pdx);
}

// What a failed bring-up leaves behind: DMA channels, the board's records
// and the record copy.
VOID FailCleanUp(PDEVICE_EXTENSION pdx, PUCHAR pCopy)
{
    if (pdx->pBoard != nullptr)
    {
        for (ULONG ch = 3; ch <= 4; ++ch)
            if (pdx->DmaChannel[ch - 3].bOpen)
                DmaChannelClose(pdx, ch, 1);
        FreeModuleRecords(pdx);
    }
    if (pCopy != nullptr)
        ExFreePoolWithTag(pCopy, BOARD_POOL_TAG);
}

NTSTATUS Fail(PDEVICE_EXTENSION pdx, PUCHAR pCopy, NTSTATUS status, PCWSTR pszText)
{
    if (pszText != nullptr)
    {
        BSetLastError(pdx, pszText);
        DbgPrint("KVdev: %ws\n", pszText);
    }
    FailCleanUp(pdx, pCopy);
    return status;
}

// DSPs 0 to 11 fitted, 12 to 15 and 16 to 19 by the low and high nibble of
// the presence register (0 fitted); the first voice DSP is 4.
VOID ModuleDspPresence(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
        pB->ucDspExist[i] = i < 12 ? kDspFitted : kDspAbsent;
    pB->dwFirstVoxDsp = 4;
    const UCHAR presence = BoardRegisterRead(pdx, kRegDspPresence);
    if ((presence & 0x0F) == 0)
        for (ULONG i = 12; i < 16; ++i)
            pB->ucDspExist[i] = kDspFitted;
    if ((presence & 0xF0) == 0)
        for (ULONG i = 16; i < 20; ++i)
            pB->ucDspExist[i] = kDspFitted;
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
        DbgPrint("KVdev: --module_debug--dsp%d:exit%d\n", i, pB->ucDspExist[i]);
}

// Identification bytes, DSP presence, the DSP reset and the board start.
VOID ModuleReset(PBOARD pB)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    for (ULONG reg : kIdentityRegs)
        DbgPrint("KVdev: --module_debug--addr=%04x,R=%04x\n", reg, BoardRegisterRead(pdx, reg));
    ModuleDspPresence(pB);
    for (const auto& step : kDspReset)
    {
        BoardRegisterWrite(pdx, kRegDspReset, step.value);
        KeStallExecutionProcessor(step.us);
    }
    BoardRegisterWrite(pdx, kRegStart, 3);
    KeStallExecutionProcessor(250);
    PlxRegisterWrite(pdx, PCI9054_DMA0_MODE, 0x41);
    PlxRegisterWrite(pdx, PCI9054_DMA_COMMAND_STAT, 0x10);
    KeStallExecutionProcessor(500);
}

// The reply: slot, queue and voice-block addresses, identity byte, and the
// module kind where the other boards give their board code; the IP fields
// and the channel-type map are not written.
VOID ModuleReply(PBOARD pB, HWINIT_OUT* pOut)
{
    HWINIT_OUT all = {};
    BuildHwInitReply(pB, &all, TRUE);
    pOut->dwSlot = all.dwSlot;
    pOut->pQ_SysToDll = all.pQ_SysToDll;
    pOut->pQ_DllToSys = all.pQ_DllToSys;
    pOut->pVoiceBase = all.pVoiceBase;
    pOut->pRecBase = all.pRecBase;
    pOut->ucCertificate = all.ucCertificate;
    pOut->wBoardMode = pB->ucModuleKind;
}

} // namespace

VOID ModuleLineStep(PDEVICE_EXTENSION pdx)
{
    PBOARD pB = pdx->pBoard;
    if (pB->ucModuleKind == kKindEm)
    {
        RemapBoard(pdx);
        for (ULONG i = 0; i < 32; ++i)
        {
            io_WriteCpldChip(pdx, kSelEmLine, 0, 0, 0);
            KeStallExecutionProcessor(50);
        }
        for (ULONG i = 0; i < 3; ++i)
        {
            io_WriteCpldChip(pdx, kSelEmGroup, 0, 0, 0);
            KeStallExecutionProcessor(50);
        }
    }
    RemapBoard(pdx);
    switch (pB->ucModuleKind)
    {
    case kKindSi3217x:
        initSi3217x(pdx);
        break;
    case kKindSi3050:
        initSi3050(pdx);
        break;
    case kKindMixed:
        initSi3217xUni(pdx);
        break;
    default:
        break;
    }
}

NTSTATUS HwInitBoardModule(PDEVICE_EXTENSION pdx, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG inLen = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outLen = stack->Parameters.DeviceIoControl.OutputBufferLength;
    PUCHAR buffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);

    if (pdx->bOpened)
    {
        BSetLastError(pdx, BOARD9054_ERR_OPENED);
        return STATUS_INVALID_PARAMETER;
    }
    if (outLen < kReplyBytes)
        return STATUS_INVALID_PARAMETER;

    irp->IoStatus.Information = 0;
    pdx->bService = 0;
    RemapBoard(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    if (pdx->ChipOps.BridgeReset)
        pdx->ChipOps.BridgeReset(pdx);

    PUCHAR pCopy =
        static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, inLen ? inLen : 1, BOARD_POOL_TAG));
    if (pCopy == nullptr)
        return Fail(pdx, nullptr, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_COPY);
    if (inLen != 0)
        RtlCopyMemory(pCopy, buffer, inLen);
    if (inLen < kMinRecordBytes)
        return Fail(pdx, pCopy, STATUS_INVALID_PARAMETER, CFG_ERR_TOO_SMALL);

    PBOARD pB = BoardCreate(pdx);
    if (pB == nullptr)
        return Fail(pdx, pCopy, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_BOARD);
    InitBoardToneTables(pB);

    RemapBoard(pdx);
    if (InitBoardMode(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, MODULE_ERR_MODE);

    pB->ucAdjustParamLenOfChl = 63;
    const NTSTATUS intake = BCheckConfig(pB, pCopy, inLen);
    if (intake != STATUS_SUCCESS)
        return Fail(pdx, pCopy, intake, nullptr);
    BReadConfig(pB, pCopy);
    pB->ucMaxPcm = UCHAR((pB->ucMaxPcm + 29) / 30 + 1);
    pB->ucResDspNum = 4;
    InitCTInterfaceRegs(pB);

    pB->pBCh = static_cast<PCHANNEL>(AllocZeroed(ULONG64(sizeof(CHANNEL)) * pB->wMaxBCh));
    if (pB->pBCh == nullptr)
        return Fail(pdx, pCopy, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_CHANNELS);
    const ULONG64 adjust = ULONG64(pB->usMaxChlOnBoard) * pB->ucAdjustParamLenOfChl * sizeof(USHORT);
    if (adjust != 0)
    {
        pB->pAdjustParam = static_cast<PUSHORT>(AllocZeroed(adjust));
        if (pB->pAdjustParam == nullptr)
            return Fail(pdx, pCopy, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_ADJUST);
    }
    pB->pPcm = static_cast<PPCM>(AllocZeroed(ULONG64(sizeof(PCM)) * pB->ucMaxPcm));
    if (pB->pPcm == nullptr)
        return Fail(pdx, pCopy, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_SPANS);

    if (InitSys(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, BOARD9054_ERR_SYS);

    ModuleReset(pB);

    pB->ucModuleKind = UCHAR(io_ReadCpldChip(pdx, kSelModuleKind, 0, 0) & 0xFF);
    DbgPrint("\nModule type %02x\n", pB->ucModuleKind);
    TBChReadConfigModule(pB, pCopy);
    PlxSleep(30);

    pB->pPcm[0].ucSsx = 10;
    pB->pPcm[0].nSs7SignalingTS = 16;
    if (InitBPcm(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, BOARD9054_ERR_BPCM);
    if (InitBCh(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, nullptr);

    // The CT-interface switch, then the on-board stream connections; each
    // leaves its own text.
    if (SwitchSetupCtInterface(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, nullptr);
    PlxSleep(10);
    if (SwitchSetupLocalLink(pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, nullptr);

    const DMA_CHANNEL_DESC desc = {0x78002021, 0x0000000F, 0};
    DmaChannelOpen(pdx, 3, &desc);
    DmaChannelOpen(pdx, 4, &desc);

    if (BOARD_OPS_NEED(pB, InitDsp, MODULE_ERR_MODE, pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, nullptr);
    KeStallExecutionProcessor(250);
    RemapBoard(pdx);
    if ((pB->ucBoardCaps & 15) == 1 && BOARD_OPS_NEED(pB, InitCmdSection, MODULE_ERR_MODE, pB) == 0)
        return Fail(pdx, pCopy, STATUS_DEVICE_NOT_READY, nullptr);

    ModuleLineStep(pdx);

    ExFreePoolWithTag(pCopy, BOARD_POOL_TAG);
    ModuleReply(pB, reinterpret_cast<HWINIT_OUT*>(buffer));

    InitDllCmdTable();
    pdx->dwIntCount = 0;
    if (pdx->pInterrupt != nullptr)
        IsrSynchronizedIntEnable(pdx);
    irp->IoStatus.Information = kReplyBytes;
    pdx->bOpened = 1;
    pdx->pOwnerFileObject = stack->FileObject;
    // Serviced, then the tick on: the one order that cannot lose the tick.
    IsrServiceStart(pdx, kRegTick, kTickOn);
    RemapBoard(pdx);
    BoardRegisterWrite(pdx, BOARD_REG_WATCHDOG, pB->bWatchDog ? 1 : 0);
    pB->bWatchDogActive = 0;
    pB->bWatchDog = 0;
    return STATUS_SUCCESS;
}
