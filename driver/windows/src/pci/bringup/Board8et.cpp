// Opening and closing a board behind a 9054 bridge: HwInitBoard8et and
// HwCloseBoard8et, which hand the 120e (325), the module board (341) and the
// 32e (384) to their own bring-up (and 325 and 384 to their own teardown),
// and the steps that all these bring-ups and teardowns share.
#include "bringup/Board8et.h"
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "bringup/ChannelInit.h"
#include "bringup/SpanSetup.h"
#include "bringup/SwitchSetup.h"
#include "core/BoardFramers.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/LastError.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/BinFile.h"
#include "hw/Bn447.h"
#include "hw/Cpld.h"
#include "hw/CtInterface.h"
#include "hw/Ds21q50.h"
#include "hw/Ds2652x.h"
#include "hw/HdcCtrlWords.h"
#include "hw/Idt82p.h"
#include "hw/OctImage.h"
#include "hw/ParamBlocks.h"
#include "services/DllCmdTable.h"
#include "services/SsxDsp.h"

namespace
{

VOID RemapBoard(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

// The descriptor of both tick DMA channels: 16-bit local bus, no wait
// states, READY input on, BTERM input and local burst off, local address
// not held, no demand mode, both threshold fields 15, channel 0 first.
const DMA_CHANNEL_DESC kTickDma = {0x78002021, 0x0000000F, 0};

} // namespace

// ---------------------------------------------------------------------------
// The shared steps.

NTSTATUS Board9054OpenBegin(PDEVICE_EXTENSION pdx, PIRP irp, BOARD9054_OPEN* pOpen)
{
    RtlZeroMemory(pOpen, sizeof(*pOpen));
    pOpen->irp = irp;
    pOpen->stack = IoGetCurrentIrpStackLocation(irp);
    pOpen->cbIn = pOpen->stack->Parameters.DeviceIoControl.InputBufferLength;
    pOpen->cbOut = pOpen->stack->Parameters.DeviceIoControl.OutputBufferLength;
    pOpen->pBuffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
    irp->IoStatus.Information = 0;
    if (pdx->bOpened)
    {
        BSetLastError(pdx, BOARD9054_ERR_OPENED);
        return STATUS_INVALID_PARAMETER;
    }
    if (pOpen->cbOut < BOARD9054_REPLY_BYTES || pOpen->pBuffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    pdx->bService = 0;
    return STATUS_SUCCESS;
}

NTSTATUS Board9054CopyRecord(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, ULONG cbMin, PCWSTR pszTooSmall)
{
    const ULONG cb = pOpen->cbIn != 0 ? pOpen->cbIn : 1;
    pOpen->pCopy = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, cb, BOARD_POOL_TAG));
    if (pOpen->pCopy == nullptr)
        return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_COPY);
    RtlCopyMemory(pOpen->pCopy, pOpen->pBuffer, pOpen->cbIn);
    if (pOpen->cbIn < cbMin)
        return Board9054OpenFailed(pdx, pOpen, STATUS_INVALID_PARAMETER, pszTooSmall);
    return STATUS_SUCCESS;
}

NTSTATUS Board9054CreateBoard(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, PCWSTR pszNoMemory)
{
    PBOARD pB = BoardCreate(pdx);
    if (pB == nullptr)
        return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES,
                                   pszNoMemory != nullptr ? pszNoMemory : BOARD9054_ERR_BOARD);
    InitBoardToneTables(pB);
    pB->dwHpiDspVariant = CfgRd32(pOpen->pCopy + 1782);
    pB->wMaxBCh = CfgRd16(pOpen->pCopy + 19);
    pB->nChPerPcm = 30;
    return STATUS_SUCCESS;
}

NTSTATUS Board9054Identify(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, PCWSTR pszNotSupported)
{
    PBOARD pB = pdx->pBoard;
    RemapBoard(pdx);
    if (!InitBoardMode(pB) || !BoardFamilyIsDsp5502(pB->ucOpsFamily))
        return Board9054OpenFailed(pdx, pOpen, STATUS_DEVICE_NOT_READY, pszNotSupported);
    const NTSTATUS status = BCheckConfig(pB, pOpen->pCopy, pOpen->cbIn);
    if (!NT_SUCCESS(status))
        return Board9054OpenFailed(pdx, pOpen, status, nullptr);
    pB->ucAdjustParamLenOfChl = 63;
    BReadConfig(pB, pOpen->pCopy);
    return STATUS_SUCCESS;
}

NTSTATUS Board9054AllocArrays(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen)
{
    PBOARD pB = pdx->pBoard;
    if (pB->wMaxBCh > 0)
    {
        pB->pBCh = static_cast<PCHANNEL>(PoolZeroed(ULONG(sizeof(CHANNEL)) * pB->wMaxBCh));
        if (pB->pBCh == nullptr)
            return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_CHANNELS);
    }
    const ULONG cbAdjust = ULONG(pB->usMaxChlOnBoard) * pB->ucAdjustParamLenOfChl * 2;
    if (cbAdjust > 0)
    {
        pB->pAdjustParam = static_cast<PUSHORT>(PoolZeroed(cbAdjust));
        if (pB->pAdjustParam == nullptr)
            return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_ADJUST);
    }
    if (pB->ucMaxPcm > 0)
    {
        pB->pPcm = static_cast<PPCM>(PoolZeroed(ULONG(sizeof(PCM)) * pB->ucMaxPcm));
        if (pB->pPcm == nullptr)
            return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_SPANS);
    }
    return STATUS_SUCCESS;
}

NTSTATUS Board9054InitSys(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen)
{
    DbgPrint("KVdev: InitSys...\n");
    if (!InitSys(pdx->pBoard))
        return Board9054OpenFailed(pdx, pOpen, STATUS_DEVICE_NOT_READY, BOARD9054_ERR_SYS);
    pOpen->bSys = TRUE;
    return STATUS_SUCCESS;
}

NTSTATUS Board9054InitSpans(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen)
{
    PBOARD pB = pdx->pBoard;
    if (pB->pPcm == nullptr)
        return STATUS_SUCCESS;
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        PcmReadConfig(&pB->pPcm[j], reinterpret_cast<const PCM_CFG*>(pOpen->pCopy + 172 + 50 * j), j);
    pOpen->bSpans = TRUE;
    if (!InitBPcm(pB))
    {
        LastErrorAppend(pdx, BOARD9054_ERR_BPCM);
        return Board9054OpenFailed(pdx, pOpen, STATUS_DEVICE_NOT_READY, nullptr);
    }
    return STATUS_SUCCESS;
}

NTSTATUS Board9054OpenDma(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen)
{
    for (ULONG ch = 3; ch <= 4; ++ch)
    {
        if (pdx->DmaChannel[ch - 3].bOpen)
            DmaChannelClose(pdx, ch, 1);
        if (DmaChannelOpen(pdx, ch, &kTickDma) != ApiSuccess)
            return Board9054OpenFailed(pdx, pOpen, STATUS_INSUFFICIENT_RESOURCES, BOARD9054_ERR_COPY);
    }
    return STATUS_SUCCESS;
}

NTSTATUS Board9054OpenFailed(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, NTSTATUS status, PCWSTR pszText)
{
    if (pszText != nullptr)
        BSetLastError(pdx, pszText);
    if (pdx->pBoard != nullptr)
    {
        // Nothing runs on the channels yet (the tick is off), but they are
        // closed before any buffer a transfer could reach is freed.
        Board9054StopDma(pdx, BoardTickReg9054(pdx->Device.DeviceId));
        FreeBoardRecords(pdx, pOpen->bSys, pOpen->bSpans);
    }
    Board9054FreeRecordCopy(pOpen);
    pOpen->irp->IoStatus.Information = 0;
    return status;
}

VOID Board9054FreeRecordCopy(BOARD9054_OPEN* pOpen)
{
    if (pOpen->pCopy != nullptr)
        ExFreePoolWithTag(pOpen->pCopy, BOARD_POOL_TAG);
    pOpen->pCopy = nullptr;
}

VOID Board9054Reply(PBOARD pB, PUCHAR pBuffer, BOOLEAN bIp)
{
    HWINIT_OUT all;
    RtlZeroMemory(&all, sizeof(all));
    BuildHwInitReply(pB, &all, TRUE);
    HWINIT_OUT* pOut = reinterpret_cast<HWINIT_OUT*>(pBuffer);
    pOut->dwSlot = all.dwSlot;
    pOut->pQ_SysToDll = all.pQ_SysToDll;
    pOut->pQ_DllToSys = all.pQ_DllToSys;
    pOut->pVoiceBase = all.pVoiceBase;
    pOut->pRecBase = all.pRecBase;
    if (bIp && pB->ucIpEnable != 0)
    {
        pOut->pIpBase = all.pIpBase;
        pOut->pIpSysToDllBase = all.pIpSysToDllBase;
    }
    pOut->ucCertificate = all.ucCertificate;
    pOut->wBoardMode = all.wBoardMode;
}

VOID Board9054Serviced(PDEVICE_EXTENSION pdx, BOARD9054_OPEN* pOpen, ULONG tickReg, UCHAR tickOn)
{
    InitDllCmdTable();
    pdx->dwIntCount = 0;
    if (pdx->pInterrupt != nullptr)
        IsrSynchronizedIntEnable(pdx);
    pOpen->irp->IoStatus.Information = BOARD9054_REPLY_BYTES;
    pdx->bOpened = 1;
    pdx->pOwnerFileObject = pOpen->stack->FileObject;
    IsrServiceStart(pdx, tickReg, tickOn);
}

BOOLEAN Board9054CloseRefused(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (irp == nullptr || !pdx->bOpened)
        return FALSE;
    return IoGetCurrentIrpStackLocation(irp)->FileObject != pdx->pOwnerFileObject;
}

VOID Board9054WaitForTickPass(PDEVICE_EXTENSION pdx)
{
    KIRQL irql;
    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    KeReleaseSpinLock(&pdx->IsrLock, irql);
}

VOID Board9054StopDma(PDEVICE_EXTENSION pdx, ULONG tickReg)
{
    BOOLEAN any = FALSE;
    for (ULONG ch = 3; ch <= 4; ++ch)
        if (pdx->DmaChannel[ch - 3].bOpen && pdx->DmaChannel[ch - 3].bInProgress)
        {
            DmaControl(pdx, ch, 3);
            any = TRUE;
        }
    if (any)
        KeStallExecutionProcessor(50);
    for (ULONG ch = 3; ch <= 4; ++ch)
    {
        any = any || pdx->DmaChannel[ch - 3].bOpen;
        if (pdx->DmaChannel[ch - 3].bOpen)
            DmaChannelClose(pdx, ch, 1);
    }
    if (!any)
        return;
    IsrSynchronizedRegisterModify(pdx, PCI9054_INT_CTRL_STAT, 0, PLX_INT_DMA0_ENABLE | PLX_INT_DMA1_ENABLE);
    RemapBoard(pdx);
    BoardRegisterWrite(pdx, tickReg, 0);
}

VOID Board9054BridgeIntOff(PDEVICE_EXTENSION pdx)
{
    // A deferred routine queued before the first turn may turn the interrupt
    // on again when it ends; the interrupt routine queues none while it is
    // off. A few turns settle it.
    for (ULONG pass = 0; pass < 4; ++pass)
    {
        if (pdx->pInterrupt != nullptr)
            KeSynchronizeExecution(pdx->pInterrupt, PlxChipSynchronizedIntDisable, pdx);
        else
            PlxChipSynchronizedIntDisable(pdx);
        KeFlushQueuedDpcs();
        if (!(PlxRegRead(&pdx->Kit, PCI9054_INT_CTRL_STAT) & PCI9054_INT_PCI_ENABLE))
            return;
    }
}

VOID Board9054FreeBoard(PDEVICE_EXTENSION pdx)
{
    if (pdx->pBoard != nullptr)
        FreeBoardRecords(pdx, TRUE, TRUE);
    pdx->bOpened = 0;
    pdx->pBoard = nullptr;
}

// ---------------------------------------------------------------------------
// The 8et family and code 280.

namespace
{

#define B8ET_ERR_MODE u"fatalerror@HwInitBoard()devicenotsupported! (8875)\n"
#define B8ET_ERR_MODE_PAIRS u"fatalerror@HwInitBoard()devicenotsupported!(8910)\n"
#define B8ET_ERR_IDT u"Error InitIDT82P!"
#define B8ET_ERR_DS2652X u"Error InitDS2652X!"
#define B8ET_ERR_OCT u"UploadOctImage Failed!"

// Board registers.
const ULONG kRegDspPresence1 = 0x16;
const ULONG kRegDspPresence2 = 0x18;
const ULONG kRegVariant = 0x20;
const ULONG kRegDspReset = 0x24;
const ULONG kRegLed = 0x26;
const ULONG kRegTick = 0x28;
const ULONG kRegLed2 = 0x2A;
const ULONG kRegStart = 0x40;
const ULONG kRegCardType = 0x42;
const ULONG kReg280Stream = 0x54;
const UCHAR kTickOn = 0x0F;
const UCHAR kLedsOff = 0xFF;
const UCHAR kSelLeds = 32;

const UCHAR kDspFitted = 0;
const UCHAR kDspAbsent = 0xFF;

// How a code resets its DSPs and FPGA.
enum
{
    RESET_8ET = 0,  // the short DSP reset pulse, the LED blink, register 0x42
    RESET_CPLD = 1, // the framers behind the CPLD: the long DSP reset sequence, the LED blink
    RESET_280 = 2,  // code 280's start-up writes
};

// How the fitted DSPs are found.
enum
{
    EXIST_GROUPS = 0, // two or four DSPs by the variant, then the presence nibbles
    EXIST_CPLD = 1,   // DSPs 0 to 11, then the nibbles of the first presence register
    EXIST_SIX = 2,    // DSPs 0 to 5
    EXIST_ALL = 3,    // no presence registers: the zeroed table (all fitted)
};

// How the LEDs blink at reset.
enum
{
    BLINK_NONE = 0,
    BLINK_REG = 1,  // the LED register
    BLINK_CPLD = 2, // CPLD select 32
    BLINK_FOUR = 3, // CPLD selects 32, 48, 144, 160 through port 0 and the second write port
};

// The signalling-resource DSPs by work mode.
enum
{
    RESDSP_BY_MODE = 0, // 20, 8, 1, 2 in work modes 4, 2, 1, 5; else 4
    RESDSP_PAIRS = 1,   // work mode 3: none and 16 coefficient channels; 1: one; other modes refused
    RESDSP_TEN = 2,     // 10 in every work mode
};

// What the close does with the channels.
enum
{
    CLOSE_NOTHING = 0,
    CLOSE_COEFFICIENTS = 1, // work mode 0: coefficients saved; work mode 3: parameter blocks cleared
    CLOSE_PARAM_BLOCKS = 2, // parameter blocks cleared in every work mode
};

#define B8F_FORCE_DSPS 0x0001   // DSPs 0-3 and 8-19 fitted whatever the registers say
#define B8F_LED2_BLINK 0x0002   // the second LED register blinks too
#define B8F_LED2_END 0x0004     // the second LED register off at the end of bring-up
#define B8F_LED2_CLOSE 0x0008   // and at close
#define B8F_LEDS_CPLD 0x0010    // close: LEDs off through CPLD select 32
#define B8F_CH_8ET 0x0020       // every channel reads its entry as in work mode 3
#define B8F_NO_BCH 0x0040       // no channel initialisation
#define B8F_STREAM_PAIRS 0x0080 // the monitor pair table
#define B8F_SSX_DSP 0x0100      // signalling-resource DSPs (not in work mode 3)
#define B8F_SSX_LINK 0x0200     // the links' parameter blocks
#define B8F_NO_CMD 0x0400       // no command sections
#define B8F_EC_IMAGE 0x0800     // the echo canceller's image on request
#define B8F_CT_WORD 0x1000      // the 16-bit stream register after the CT interface

// One row per board code that HwInitBoard8et brings up or HwCloseBoard8et
// closes.
typedef struct _B8ET_ROW
{
    USHORT wCode;
    UCHAR ucReset;   // RESET_*
    UCHAR ucExist;   // EXIST_*
    UCHAR ucBlink;   // BLINK_*
    UCHAR ucResDsp;  // RESDSP_*
    UCHAR ucFramers; // framer chips set up; 0: one for every eight spans
    UCHAR ucClose;   // CLOSE_*
    ULONG dwFlags;   // B8F_*
    UCHAR ucTickOff; // the register that turns the tick off at the start
    BOOLEAN bOpens;  // brought up here (341 is only closed here)
} B8ET_ROW;

constexpr ULONG SD = B8F_SSX_DSP, SL = B8F_SSX_LINK;

// clang-format off
const B8ET_ROW kRows[] = {
    {32,  RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL, 0x28, TRUE},
    {289, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 1, CLOSE_PARAM_BLOCKS, B8F_CH_8ET, 0x28, TRUE},
    {290, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL, 0x28, TRUE},
    {295, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_PAIRS,   2, CLOSE_COEFFICIENTS,
     B8F_FORCE_DSPS | B8F_LED2_BLINK | B8F_LED2_END | B8F_LED2_CLOSE | B8F_STREAM_PAIRS, 0x28, TRUE},
    {300, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 2, CLOSE_COEFFICIENTS, SD | SL | B8F_LED2_END, 0x28, TRUE},
    {306, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 2, CLOSE_NOTHING, SD | SL | B8F_LED2_END | B8F_NO_CMD, 0x28, TRUE},
    {307, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 1, CLOSE_NOTHING, SD | SL | B8F_NO_CMD, 0x28, TRUE},
    {310, RESET_8ET,  EXIST_GROUPS, BLINK_REG,  RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL, 0x28, TRUE},
    {321, RESET_CPLD, EXIST_CPLD,   BLINK_CPLD, RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL | B8F_EC_IMAGE | B8F_LEDS_CPLD, 0x28, TRUE},
    {322, RESET_CPLD, EXIST_CPLD,   BLINK_NONE, RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL | B8F_EC_IMAGE, 0x28, TRUE},
    {323, RESET_8ET,  EXIST_GROUPS, BLINK_CPLD, RESDSP_PAIRS,   2, CLOSE_COEFFICIENTS, B8F_FORCE_DSPS | B8F_STREAM_PAIRS, 0x28, TRUE},
    {326, RESET_8ET,  EXIST_GROUPS, BLINK_CPLD, RESDSP_BY_MODE, 2, CLOSE_COEFFICIENTS, SD | B8F_FORCE_DSPS, 0x28, TRUE},
    {337, RESET_CPLD, EXIST_CPLD,   BLINK_CPLD, RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL | B8F_LEDS_CPLD, 0x28, TRUE},
    {338, RESET_CPLD, EXIST_CPLD,   BLINK_NONE, RESDSP_BY_MODE, 1, CLOSE_COEFFICIENTS, SD | SL, 0x28, TRUE},
    {339, RESET_8ET,  EXIST_GROUPS, BLINK_CPLD, RESDSP_PAIRS,   1, CLOSE_COEFFICIENTS, B8F_FORCE_DSPS | B8F_STREAM_PAIRS, 0x28, TRUE},
    {352, RESET_CPLD, EXIST_SIX,    BLINK_FOUR, RESDSP_TEN,     0, CLOSE_NOTHING, SD | SL | B8F_NO_BCH | B8F_NO_CMD, 0x28, TRUE},
    {280, RESET_280,  EXIST_ALL,    BLINK_NONE, RESDSP_BY_MODE, 2, CLOSE_COEFFICIENTS, SD | SL | B8F_CT_WORD, 0x2C, TRUE},
    {341, RESET_8ET,  EXIST_ALL,    BLINK_NONE, RESDSP_BY_MODE, 0, CLOSE_NOTHING, 0, 0x28, FALSE},
};
// clang-format on

const B8ET_ROW* RowOf(ULONG code)
{
    for (const B8ET_ROW& r : kRows)
        if (r.wCode == code)
            return &r;
    return nullptr;
}

BOOLEAN Has(const B8ET_ROW* pRow, ULONG flag)
{
    return (pRow->dwFlags & flag) != 0;
}

VOID Reg(PBOARD pB, ULONG off, UCHAR v)
{
    BoardRegisterWrite(pB->pDevExt, off, v);
}

VOID RegWait(PBOARD pB, ULONG off, UCHAR v, ULONG us)
{
    Reg(pB, off, v);
    KeStallExecutionProcessor(us);
}

// The fitted DSPs (BOARD.ucDspExist) and the first voice DSP.
VOID FindDsps(PBOARD pB, const B8ET_ROW* pRow, UCHAR variant)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    UCHAR* e = pB->ucDspExist;
    // Marks the four entries from first fitted when the nibble is 0.
    auto nibble = [e](UCHAR v, ULONG first)
    {
        if ((v & 0x0F) == 0)
            for (ULONG i = first; i < first + 4 && i < BOARD_DSP_COUNT; ++i)
                e[i] = kDspFitted;
    };
    switch (pRow->ucExist)
    {
    case EXIST_CPLD:
        for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
            e[i] = i < 12 ? kDspFitted : kDspAbsent;
        pB->dwFirstVoxDsp = 4;
        {
            const UCHAR p = BoardRegisterRead(pdx, kRegDspPresence1);
            nibble(p, 12);
            nibble(UCHAR(p >> 4), 16);
        }
        break;
    case EXIST_SIX:
        for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
            e[i] = i < 6 ? kDspFitted : kDspAbsent;
        break;
    case EXIST_GROUPS:
    {
        const ULONG g = variant == 4 ? 4 : 2;
        pB->dwFirstVoxDsp = g;
        for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
            e[i] = i < g ? kDspFitted : kDspAbsent;
        const UCHAR p1 = BoardRegisterRead(pdx, kRegDspPresence1);
        const UCHAR p2 = BoardRegisterRead(pdx, kRegDspPresence2);
        nibble(p1, g);
        nibble(UCHAR(p1 >> 4), g + 4);
        nibble(p2, g + 8);
        nibble(UCHAR(p2 >> 4), g + 12);
        break;
    }
    default:
        return;
    }
    for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
        DbgPrint("KVdev: --8et_debug--dsp%d:exit%d\n", i, e[i]);
    if (Has(pRow, B8F_FORCE_DSPS))
        for (ULONG i = 0; i < BOARD_DSP_COUNT; ++i)
            if (i < 4 || i >= 8)
                e[i] = kDspFitted;
}

VOID BlinkLeds(PBOARD pB, const B8ET_ROW* pRow)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    switch (pRow->ucBlink)
    {
    case BLINK_CPLD:
    {
        const struct
        {
            UCHAR v;
            ULONG us;
        } steps[] = {{0, 5000}, {0xFF, 2000}, {0, 5000}, {0xFF, 2000}};
        for (const auto& s : steps)
        {
            io_WriteCpldChip(pdx, kSelLeds, 0, 0, s.v);
            KeStallExecutionProcessor(s.us);
        }
        break;
    }
    case BLINK_FOUR:
    {
        const UCHAR kSelects[] = {32, 48, 144, 160};
        const struct
        {
            UCHAR port0, port2;
            ULONG us;
        } passes[] = {{0, 0xFF, 5000}, {0xFF, 0, 2000}, {0, 0xFF, 5000}, {0xFF, 0, 2000}};
        for (const auto& p : passes)
        {
            for (UCHAR sel : kSelects)
            {
                io_WriteCpldChip(pdx, sel, 0, 0, p.port0);
                io_WriteCpldChip2(pdx, sel, 0, 0, p.port2);
            }
            KeStallExecutionProcessor(p.us);
        }
        break;
    }
    case BLINK_REG:
    {
        const struct
        {
            UCHAR v;
            ULONG us;
        } steps[] = {{0xFF, 5000}, {0, 500}, {0xFF, 5000}, {0, 5000}};
        for (const auto& s : steps)
        {
            Reg(pB, kRegLed, s.v);
            if (Has(pRow, B8F_LED2_BLINK))
                Reg(pB, kRegLed2, s.v);
            KeStallExecutionProcessor(s.us);
        }
        break;
    }
    default:
        break;
    }
}

// The DSP and FPGA reset of the code.
VOID ResetBoard8et(PBOARD pB, const B8ET_ROW* pRow)
{
    PDEVICE_EXTENSION pdx = pB->pDevExt;
    RemapBoard(pdx);
    if (pRow->ucReset == RESET_280)
    {
        const ULONG regs[] = {0x20, 0x22, 0x24, 0x26};
        for (ULONG r : regs)
            RegWait(pB, r, 7, 250);
        RegWait(pB, 0x28, 1, 250);
        RegWait(pB, 0x2A, 1, 250);
        DbgPrint(" 0x2e%d", int(pB->nCardType & 0xFF));
        RegWait(pB, 0x2E, UCHAR(pB->nCardType & 0xFF), 250);
        RegWait(pB, kRegStart, 1, 250);
        return;
    }
    const ULONG kIdentity[] = {0x10, 0x12, 0x14};
    for (ULONG r : kIdentity)
        DbgPrint("KVdev: --8et_debug--addr=%x+%04x,R=%04x\n", ULONG(pB->pRegBase & 0xFFFFFFFF), r,
                 BoardRegisterRead(pdx, r));
    const UCHAR variant = BoardRegisterRead(pdx, kRegVariant);
    DbgPrint("KVdev: --8et_debug--addr=%04x,R=%04x\n", kRegVariant, variant);
    FindDsps(pB, pRow, variant);

    if (pRow->ucReset == RESET_CPLD)
    {
        const struct
        {
            UCHAR v;
            ULONG us;
        } steps[] = {{0xFF, 100000}, {0xBF, 100000}, {0x00, 500000}, {0x40, 100000}, {0xFF, 100000}};
        for (const auto& s : steps)
            RegWait(pB, kRegDspReset, s.v, s.us);
    }
    else
    {
        RegWait(pB, kRegDspReset, 0x00, 250);
        RegWait(pB, kRegDspReset, 0xFF, 250);
    }
    RegWait(pB, kRegStart, 3, 250);
    BlinkLeds(pB, pRow);
    RemapBoard(pdx);
    PlxRegisterWrite(pdx, PCI9054_DMA0_MODE, 0x41);
    PlxRegisterWrite(pdx, PCI9054_DMA_COMMAND_STAT, 0x10);
    KeStallExecutionProcessor(500);
    if (pRow->ucReset != RESET_CPLD)
        RegWait(pB, kRegCardType, pB->nCardType != 0 ? 6 : 0, 500);
}

// The signalling-resource DSPs by code and work mode; FALSE for a work mode
// that the monitoring boards do not serve.
BOOLEAN ResDspCount(PBOARD pB, const B8ET_ROW* pRow)
{
    switch (pRow->ucResDsp)
    {
    case RESDSP_PAIRS:
        if (pB->dwWorkMode == 3)
        {
            pB->ucResDspNum = 0;
            pB->usMaxChlOnBoard = 16;
            return TRUE;
        }
        if (pB->dwWorkMode == 1)
        {
            pB->ucResDspNum = 1;
            return TRUE;
        }
        return FALSE;
    case RESDSP_TEN:
        pB->ucResDspNum = 10;
        return TRUE;
    default:
        switch (pB->dwWorkMode)
        {
        case 4:
            pB->ucResDspNum = 20;
            break;
        case 2:
            pB->ucResDspNum = 8;
            break;
        case 1:
            pB->ucResDspNum = 1;
            break;
        case 5:
            pB->ucResDspNum = 2;
            break;
        default:
            pB->ucResDspNum = 4;
            break;
        }
        return TRUE;
    }
}

VOID ReadChannels8et(PBOARD pB, const B8ET_ROW* pRow, const UCHAR* pCfg)
{
    const CH_CFG* pEntry = reinterpret_cast<const CH_CFG*>(pCfg + 46);
    const BOOLEAN digital = (pB->ucBoardCaps & 0x0F) == 1;
    if (!Has(pRow, B8F_CH_8ET) && !digital)
        return;
    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
    {
        if (Has(pRow, B8F_CH_8ET) || pB->dwWorkMode == 3)
            ChReadConfig8et(&pB->pBCh[i], pEntry);
        else
            ChReadDigitalConfig(&pB->pBCh[i], pEntry);
    }
}

// The framers of the code: 1 set up, else the failure's text.
PCWSTR InitFramers8et(PBOARD pB, const B8ET_ROW* pRow)
{
    if (BoardFramerRow(pB->wBoardMode)->ucFramer == FRAMER_DS2652X)
    {
        for (ULONG c = 0; c < pRow->ucFramers; ++c)
            if (InitDS2652X(pB, c) == -1)
                return B8ET_ERR_DS2652X;
        return nullptr;
    }
    if (pRow->ucFramers != 0)
    {
        for (ULONG c = 0; c < pRow->ucFramers; ++c)
            if (InitIDT82P(pB, c) == -1)
                return B8ET_ERR_IDT;
        return nullptr;
    }
    // One chip for every eight spans, each with its own text.
    static const PCWSTR kTexts[] = {u"Error InitIDT82P 0!", u"Error InitIDT82P 1!", u"Error InitIDT82P 2!",
                                    u"Error InitIDT82P 3!"};
    for (ULONG c = 0; c < 4 && (c == 0 || pB->ucMaxPcm > 8 * c); ++c)
        if (InitIDT82P(pB, c) == -1)
            return kTexts[c];
    return nullptr;
}

// The command sections are written on a digital board of a code that has
// them.
BOOLEAN NeedsCmdSection(PBOARD pB, const B8ET_ROW* pRow)
{
    return (pB->ucBoardCaps & 0x0F) == 1 && !Has(pRow, B8F_NO_CMD);
}

} // namespace

VOID InitStreamPairTable(PBOARD pB)
{
    for (USHORT r = 0; r < 16; ++r)
        for (USHORT j = 0; j < 16; ++j)
        {
            STREAM_PAIR& e = pB->StreamPair[r][j];
            const BOOLEAN even = (r % 2) == 0;
            e.wState = 0;
            e.wStreamEven = even ? r : USHORT(r - 1);
            e.wStreamOdd = even ? USHORT(r + 1) : r;
            e.wTs = even ? j : USHORT(j + 16);
            e.wDspWord = 0x1010;
        }
}

NTSTATUS HwInitBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    switch (pdx->Device.DeviceId)
    {
    case 325:
        return HwInitBoard120e(pdx, irp);
    case 341:
        return HwInitBoardModule(pdx, irp);
    case 384:
        DbgPrint("HwInitBoard32e called at line:%d\n", __LINE__);
        return HwInitBoard32e(pdx, irp);
    default:
        break;
    }

    BOARD9054_OPEN open;
    NTSTATUS status = Board9054OpenBegin(pdx, irp, &open);
    if (!NT_SUCCESS(status))
        return status;

    // A code without a row of this bring-up is not a board of it: refused
    // before anything is touched.
    const B8ET_ROW* pRow = RowOf(pdx->Device.DeviceId);
    if (pRow == nullptr || !pRow->bOpens)
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, B8ET_ERR_MODE);

    // The tick off, the bridge reset.
    RemapBoard(pdx);
    BoardRegisterWrite(pdx, pRow->ucTickOff, 0);
    if (pdx->ChipOps.BridgeReset != nullptr)
        pdx->ChipOps.BridgeReset(pdx);

    if (!NT_SUCCESS(status = Board9054CopyRecord(pdx, &open, BOARD9054_RECORD_BYTES, CFG_ERR_TOO_SMALL)))
        return status;
    if (!NT_SUCCESS(status = Board9054CreateBoard(pdx, &open, nullptr)))
        return status;
    if (!NT_SUCCESS(status = Board9054Identify(pdx, &open, B8ET_ERR_MODE)))
        return status;
    PBOARD pB = pdx->pBoard;
    const PUCHAR pCfg = open.pCopy;
    if (pB->ops.InitDsp == nullptr || (NeedsCmdSection(pB, pRow) && pB->ops.InitCmdSection == nullptr))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, B8ET_ERR_MODE);
    if (pB->dwWorkMode == 0)
        pB->usMaxChlOnBoard = pB->wMaxBCh;
    if (!ResDspCount(pB, pRow))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, B8ET_ERR_MODE_PAIRS);
    InitCTInterfaceRegs(pB);

    if (!NT_SUCCESS(status = Board9054AllocArrays(pdx, &open)))
        return status;
    ReadChannels8et(pB, pRow, pCfg);
    if (!NT_SUCCESS(status = Board9054InitSys(pdx, &open)))
        return status;

    DbgPrint("KVdev: resetdsp...+++\n");
    ResetBoard8et(pB, pRow);
    PlxSleep(30);
    DbgPrint("KVdev: reset dsp...\n");

    if (!NT_SUCCESS(status = Board9054InitSpans(pdx, &open)))
        return status;
    if (pB->pPcm != nullptr)
        InitDs21q50Regs(pB);
    if (!Has(pRow, B8F_NO_BCH) && !InitBCh(pB))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, nullptr);
    if (Has(pRow, B8F_STREAM_PAIRS))
        InitStreamPairTable(pB);
    if (Has(pRow, B8F_SSX_DSP) && pB->dwWorkMode != 3)
        InitSsxDspPara(pB);

    // The CT interface and the on-board layout.
    if (pB->bCTInterface.bPresent)
    {
        if (!SwitchSetupCtInterface(pB))
            return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, nullptr);
        DbgPrint("KVdev: InitCTInterface OK!\n");
        PlxSleep(10);
        if (Has(pRow, B8F_CT_WORD))
        {
            RemapBoard(pdx);
            WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pB->pRegBase + kReg280Stream), 1);
            KeMemoryBarrier();
        }
        if (!SwitchSetupLocalLink(pB))
            return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, nullptr);
    }

    if (!NT_SUCCESS(status = Board9054OpenDma(pdx, &open)))
        return status;
    if (!BOARD_OPS_NEED(pB, InitDsp, B8ET_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, nullptr);
    KeStallExecutionProcessor(250);
    RemapBoard(pdx);

    if (PCWSTR pszFramer = InitFramers8et(pB, pRow))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, pszFramer);
    if (BoardFramerRow(pB->wBoardMode)->ucFlags & FRAMER_F_BN447)
        InitBN447(pB);
    if (NeedsCmdSection(pB, pRow) && !BOARD_OPS_NEED(pB, InitCmdSection, B8ET_ERR_MODE, pB))
        return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, nullptr);
    if (Has(pRow, B8F_SSX_LINK) && !InitSsxLinkPara(pB))
        DbgPrint("KVdev: InitSsxLinkPara: a signalling DSP did not take its link words\n");
    Board9054FreeRecordCopy(&open);

    Board9054Reply(pB, open.pBuffer, TRUE);
    if (Has(pRow, B8F_EC_IMAGE) && pB->bEcImage)
    {
        RemapBoard(pdx);
        if (!LoadOctImageByTftp(pdx))
        {
            DbgPrint("UploadOctImage Failed\n");
            return Board9054OpenFailed(pdx, &open, STATUS_DEVICE_NOT_READY, B8ET_ERR_OCT);
        }
        DbgPrint("UploadOctImage ok\n");
    }

    // The watchdog output and the LEDs, while no tick pass can move the
    // bridge's remap register: the tick starts last.
    RemapBoard(pdx);
    Reg(pB, BOARD_REG_WATCHDOG, pB->bWatchDog ? 1 : 0);
    pB->bWatchDogActive = 0;
    pB->bWatchDog = 0;
    Reg(pB, kRegLed, kLedsOff);
    for (PCM_LED& led : pB->PcmLed)
    {
        led.uLightF = 0xFF;
        led.uLightFBak = 0xFF;
        led.uFLightF = 0;
    }
    if (Has(pRow, B8F_LED2_END))
        Reg(pB, kRegLed2, kLedsOff);

    Board9054Serviced(pdx, &open, kRegTick, kTickOn);
    DbgPrint("\n--8et_debug--  初始化 BOARD 成功 ok ^_^,YEAH,^_^ (%s %s)", __DATE__, __TIME__);
    return STATUS_SUCCESS;
}

namespace
{

// Work mode 0: each channel's coefficient block read from its voice DSP
// into the coefficient array, and the array saved to the board's file.
VOID SaveCoefficients8et(PBOARD pB)
{
    const ULONG len = pB->ucAdjustParamLenOfChl;
    if (pB->pAdjustParam == nullptr || pB->pBCh == nullptr || pB->ops.WriteDsp32 == nullptr ||
        pB->ops.ReadDspBurstEx == nullptr)
        return;
    // The array holds usMaxChlOnBoard channels.
    const ULONG n = pB->wMaxBCh < pB->usMaxChlOnBoard ? pB->wMaxBCh : pB->usMaxChlOnBoard;
    for (ULONG i = 0; i < n; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        pCh->wHdcCtrlWord = 0;
        pB->ops.WriteDsp32(pB->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCtrlAddr, &pCh->wHdcCtrlWord,
                           1);
        if (pCh->ucTs == 0)
            continue;
        const USHORT wAddr = USHORT(0x2380 + (pCh->ucTs - 1) * 128);
        pB->ops.ReadDspBurstEx(pB->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, wAddr, pB->pAdjustParam + len * i,
                               len);
    }
    WCHAR szName[ADJUST_FILE_NAME_CHARS];
    UNICODE_STRING name;
    AdjustParamFileName(pB, szName, &name);
    SaveBinFile(&name, pB->pAdjustParam, ULONG(pB->usMaxChlOnBoard) * len * 2);
    DbgPrint("HwCloseBoard8et 写自适应滤波系数file+++");
}

VOID ClearParamBlocks(PBOARD pB)
{
    for (ULONG i = 0; pB->pBCh != nullptr && i < pB->wMaxBCh; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        pCh->wHdcParam0 = 0;
        pCh->wHdcParamCtrl = 0;
        io_HDCWriteChParamBlock(pCh);
    }
}

} // namespace

NTSTATUS HwCloseBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    switch (pdx->Device.DeviceId)
    {
    case 325:
        return HwCloseBoard120e(pdx, irp);
    case 384:
        return HwCloseBoard32e(pdx, irp);
    default:
        break;
    }
    if (Board9054CloseRefused(pdx, irp))
        return STATUS_INVALID_PARAMETER;
    if (irp != nullptr)
        irp->IoStatus.Information = 0;
    DbgPrint("HwCloseBoard8et +++");

    // Not serviced, then no tick pass that began before may still run, and
    // none of the board's interrupts or deferred routines after this: only
    // then are the board's registers and DSPs touched.
    pdx->bService = 0;
    Board9054WaitForTickPass(pdx);
    PBOARD pB = pdx->pBoard;
    const B8ET_ROW* pRow = RowOf(pdx->Device.DeviceId);
    if (pB != nullptr)
    {
        Board9054BridgeIntOff(pdx);
        Board9054StopDma(pdx, kRegTick);
    }

    // The tick, the LEDs and the watchdog output off.
    RemapBoard(pdx);
    BoardRegisterWrite(pdx, kRegTick, 0);
    BoardRegisterWrite(pdx, kRegLed, kLedsOff);
    if (pRow != nullptr && Has(pRow, B8F_LEDS_CPLD))
    {
        // The CPLD is reached through the board's records.
        if (pB != nullptr)
            io_WriteCpldChip(pdx, kSelLeds, 0, 0, kLedsOff);
        KeStallExecutionProcessor(2000);
    }
    else
    {
        BoardRegisterWrite(pdx, kRegLed, kLedsOff);
        if (pRow != nullptr && Has(pRow, B8F_LED2_CLOSE))
            BoardRegisterWrite(pdx, kRegLed2, kLedsOff);
        KeStallExecutionProcessor(5000);
    }
    BoardRegisterWrite(pdx, BOARD_REG_WATCHDOG, 0);
    if (pB == nullptr)
        return STATUS_SUCCESS;

    DbgPrint("--8et_debug--   HwCloseBoard8et +++");
    const UCHAR kind = pRow != nullptr ? pRow->ucClose : UCHAR(CLOSE_NOTHING);
    if (kind == CLOSE_COEFFICIENTS && pB->dwWorkMode == 0)
        SaveCoefficients8et(pB);
    else if ((kind == CLOSE_COEFFICIENTS && pB->dwWorkMode == 3) || kind == CLOSE_PARAM_BLOCKS)
        ClearParamBlocks(pB);

    if (pB->bResetOnClose)
    {
        RemapBoard(pdx);
        BoardRegisterWrite(pdx, kRegDspReset, 0);
        KeStallExecutionProcessor(250);
        DbgPrint("HwCloseBoard8et reset +++");
    }
    Board9054FreeBoard(pdx);
    return STATUS_SUCCESS;
}
