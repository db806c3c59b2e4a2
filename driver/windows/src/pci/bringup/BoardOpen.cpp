// Opening and closing a board behind a 9030, 9050 or 9052 bridge: the
// HwInitBoard bring-up with its reply and the HwCloseBoard teardown, each
// family's own steps taken from its row of the step table below.
#include "bringup/BoardOpen.h"
#include "bringup/BringUp.h"
#include "bringup/ChannelInit.h"
#include "bringup/Firmware.h"
#include "bringup/SpanSetup.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/LastError.h"
#include "core/PlxChip.h"
#include "hw/BinFile.h"
#include "hw/ChDspWords.h"
#include "hw/CmdSection.h"
#include "hw/CtInterface.h"
#include "hw/Ds21q50.h"
#include "hw/DspWindow.h"
#include "hw/HostPort.h"
#include "hw/LineCas.h"
#include "hw/Mt9075.h"
#include "hw/ParamBlocks.h"
#include "hw/Switch812.h"
#include "services/DllCmdTable.h"
#include "services/Ss7Link.h"
#include "services/SsxDsp.h"

#define OPEN_ERR_OPENED u"fatalerror:DevicehasOpened!\n"
#define OPEN_ERR_COPY u"ExAllocatePoolError,Insufficientresources!"
#define OPEN_ERR_BOARD u"fatalerror@HwInitBoard()allocatingmemoryfailed!\n"
#define OPEN_ERR_MODE u"fatalerror@HwInitBoard()devicenotsupported! (4615)\n"
#define OPEN_ERR_MEM1 u"Errorallocatingmemory1!"
#define OPEN_ERR_MEM2 u"Errorallocatingmemory2!"
#define OPEN_ERR_MEM3 u"Errorallocatingmemory3!"
#define OPEN_ERR_MEM4 u"Errorallocatingmemory4!"
#define OPEN_ERR_BPCM u"ErrorInitBPcm!"
#define OPEN_ERR_SS1 u"BKN-E9C-SS1boardnotfound!"
#define OPEN_ERR_SS7 u"BKN-E9C-SS7boardnotfound!"
#define OPEN_ERR_ISDN u"BKN-E9C-ISDNboardnotfound!"
#define OPEN_ERR_DS21Q50 u"InitDS21Q50failed!"
#define OPEN_ERR_9075 u"Init9075failed!"
#define OPEN_ERR_DSP u"ErrorInitDsp!"
#define OPEN_ERR_CTIF u"InitCTInterfaceError!"
#define OPEN_ERR_812 u"Init_812Error!"
#define OPEN_ERR_812_SLAVE u"Init_812_SlaverError!"

// The reply's length.
#define HWINIT_OUT_BYTES 59
// The record DMA buffer of the recorders with DMA, and its fill.
#define REC_PCM_DMA_BYTES 4352
#define REC_PCM_VOICE_DSP 5 // the DSP5502 of the recorders
#define REC_PCM_DMA_FILL 0x67

namespace
{

// ---------------------------------------------------------------------------
// Board window and bridge accesses.

VOID WinByte(PBOARD pB, ULONG off, UCHAR v)
{
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(pB->pRegBase + off), v);
}

VOID WinWord(PBOARD pB, ULONG off, USHORT v)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pB->pRegBase + off), v);
}

VOID Wait(ULONG us)
{
    KeStallExecutionProcessor(us);
}

VOID BridgeIntOn(PDEVICE_EXTENSION pdx)
{
    IsrSynchronizedIntEnable(pdx);
}

VOID BridgeIntOff(PDEVICE_EXTENSION pdx)
{
    if (pdx->pInterrupt != nullptr)
        KeSynchronizeExecution(pdx->pInterrupt, PlxChipSynchronizedIntDisable, pdx);
    else
        PlxChipSynchronizedIntDisable(pdx);
}

// A tick request that the board raised before the bridge reset stays up on
// the board's side, but the reset has cleared the bridge's latch of it: an
// edge-triggered input would never see another edge, and the board would not
// tick again. The acknowledge read takes it away, so that the next tick
// raises a fresh edge.
VOID AckPendingTick(PDEVICE_EXTENSION pdx)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pdx->Device.DeviceId);
    if (pRow->ucTickAckReg != 0)
        (void)BoardRegisterRead(pdx, pRow->ucTickAckReg);
}

BOOLEAN NoWork(PVOID)
{
    return TRUE;
}

// Waits until no tick pass that began before bService was cleared still
// runs: the 9030 pass runs inside the interrupt routine, the 9050 and 9052
// pass in the deferred routine under IsrLock, each looking at bService first.
VOID WaitForTickPass(PDEVICE_EXTENSION pdx)
{
    if (pdx->pInterrupt != nullptr)
        KeSynchronizeExecution(pdx->pInterrupt, NoWork, nullptr);
    KIRQL irql;
    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    KeReleaseSpinLock(&pdx->IsrLock, irql);
}

BOOLEAN HasRecordDma(PBOARD pB)
{
    return BoardCodeHas(pB->wBoardMode, BOARD_F_DMA_9050);
}

// ---------------------------------------------------------------------------
// Steps that differ by code within a family.

// The host-port digital boards whose DSP boot mode is set before the bridge
// reset and again at close.
BOOLEAN BootModeAtOpen(USHORT wCode)
{
    return wCode == 276 || wCode == 277;
}

VOID ResetHpiDigital(PBOARD pB)
{
    if (pB->wBoardMode == 277)
        HoldDspReset(pB->pDevExt);
    else if (pB->wBoardMode != 276) // its boot mode was set before the bridge reset
        ResetBoardOnInit(pB->pDevExt);
}

VOID ResetShv(PBOARD pB)
{
    if (pB->wBoardMode == 283)
        HoldDspReset(pB->pDevExt);
    else
        ResetBoardOnInit(pB->pDevExt);
}

VOID Reset284(PBOARD pB)
{
    PulseDspReset(pB->pDevExt);
}

VOID Reset16E1(PBOARD pB)
{
    PlxRegisterWrite(pB->pDevExt, PCI905X_SPACE0_BUS_REGION, 0x40000060);
    WinByte(pB, 0x20, 0x30);
    Wait(250);
    WinByte(pB, 0x20, 0xD4);
    Wait(250);
    WinByte(pB, 0x22, 7);
}

VOID ResetGain(PBOARD pB)
{
    WinByte(pB, 2, 0);
    Wait(250);
    WinByte(pB, 2, 0xFF);
    DbgPrint("pB->wDspGainValue=%x", pB->wDspGainValue);
    Wait(250);
    WinByte(pB, 0x12, UCHAR(pB->wDspGainValue & 0x7F));
    Wait(250);
    WinByte(pB, 0x18, UCHAR((pB->wDspGainValue >> 7) & 0x7F));
}

VOID ResetModule(PBOARD pB)
{
    DbgPrint("ewn5gk_OpenDevice\n");
    WinByte(pB, 0, 0);
    WinByte(pB, 0x0B, 0xFF);
    Wait(500);
    WinByte(pB, 0, 1);
    WinByte(pB, 0x0B, 0);
    pB->ucCtrlShadow = 1;
    pB->ucScanSelShadow = 3;
    WinByte(pB, 8, 3);
    RtlFillMemory(pB->ucRingGroup, sizeof(pB->ucRingGroup), 0xFF);
    pB->ucRingGroupCnt = 0;
    pB->ucRingGroupIdx = 0;
}

// Firmware.
ULONG LoadDsp16E1(PBOARD pB)
{
    return BOARD_OPS_NEED(pB, InitDsp, OPEN_ERR_MODE, pB);
}

ULONG LoadAnalogDsp(PBOARD pB)
{
    DbgPrint("InitAnalogDsp \n");
    return InitAnalogDsp(pB);
}

ULONG LoadVesxtkDsp(PBOARD pB)
{
    DbgPrint("InitVESXTKDsp \n");
    return InitVESXTKDsp(pB);
}

// Channel parameters.
ULONG OpsCmdSection(PBOARD pB)
{
    return BOARD_OPS_NEED(pB, InitCmdSection, OPEN_ERR_MODE, pB);
}

// The CT-interface start-up, then the command sections, which connect the
// spans' signalling timeslots on the switch just started.
ULONG ChParams16E1(PBOARD pB)
{
    if (pB->bCTInterface.bPresent && InitCTInterface16E1(pB) != 1)
    {
        BSetLastError(pB->pDevExt, OPEN_ERR_CTIF);
        return 0;
    }
    return OpsCmdSection(pB);
}

// Command sections.
ULONG ClearLinkCtrl(PBOARD pB)
{
    for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        io_SS7ClearLinkCtrl(&pB->pPcm[j]);
    return 1;
}

ULONG SsxLinkPara(PBOARD pB)
{
    if (!InitSsxLinkPara(pB))
        DbgPrint("InitSsxLinkPara: a signalling DSP did not take its link words\n");
    return 1;
}

ULONG ModuleCmdSection(PBOARD pB)
{
    DbgPrint("InitModuleCmdSection \n");
    return OpsCmdSection(pB);
}

// ---------------------------------------------------------------------------
// Close steps.

// The coefficient file, the whole array; a file that cannot be written is
// skipped.
VOID SaveAdjustParam(PBOARD pB)
{
    WCHAR szName[ADJUST_FILE_NAME_CHARS];
    UNICODE_STRING name;
    AdjustParamFileName(pB, szName, &name);
    SaveBinFile(&name, pB->pAdjustParam, ULONG(pB->usMaxChlOnBoard) * pB->ucAdjustParamLenOfChl * 2);
}

// The channels that hold coefficients in the array (the array holds the
// model's channels, the board may be configured with more).
ULONG AdjustChannels(PBOARD pB)
{
    return pB->wMaxBCh < pB->usMaxChlOnBoard ? pB->wMaxBCh : pB->usMaxChlOnBoard;
}

VOID SaveCoefficients5502(PBOARD pB)
{
    const ULONG len = pB->ucAdjustParamLenOfChl;
    if (pB->pAdjustParam == nullptr || pB->ops.WriteDsp32 == nullptr || pB->ops.ReadDspBurstEx == nullptr)
        return;
    for (ULONG i = 0; i < AdjustChannels(pB); ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        PDSP_WINDOW pWin = pCh->pDspWin != nullptr ? pCh->pDspWin : &pB->DspWin;
        pCh->wHdcCtrlWord = 0;
        pB->ops.WriteDsp32(pB->pDevExt, pWin, pCh->ucVoxDspSel, pCh->wHdcCtrlAddr, &pCh->wHdcCtrlWord, 1);
        const USHORT wAddr = USHORT((pCh->ucTs - 1) * 256 + 0x9F00);
        pB->ops.ReadDspBurstEx(pB->pDevExt, pWin, pCh->ucVoxDspSel, wAddr, pB->pAdjustParam + len * i, len);
    }
    SaveAdjustParam(pB);
}

VOID SaveCoefficientsHpi(PBOARD pB)
{
    const ULONG len = pB->ucAdjustParamLenOfChl;
    if (pB->pAdjustParam == nullptr)
        return;
    for (ULONG i = 0; i < AdjustChannels(pB); ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        if (pCh->ucChType == CH_TYPE_FAX || pCh->pHpiReg == nullptr)
            continue;
        pCh->wCtrlWord = 0;
        io_WriteChCtrlWord(pCh);
        io_SetChBlockAddr(pCh, 0x22C0, 0x80, 0, pB);
        for (ULONG w = 0; w < len; ++w)
            pB->pAdjustParam[len * i + w] = HpiReadDataInc(pCh->pHpiReg);
    }
    SaveAdjustParam(pB);
}

VOID QuietHdcCtrlWords(PBOARD pB)
{
    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
    {
        pB->pBCh[i].wHdcCtrlWord = 0;
        io_WriteChHdcCtrlWord(&pB->pBCh[i]);
    }
}

VOID Close16E1(PBOARD pB)
{
    SaveCoefficients5502(pB);
    if (pB->bResetOnClose)
    {
        PlxRegisterWrite(pB->pDevExt, PCI905X_SPACE0_BUS_REGION, 0x40000060);
        WinByte(pB, 0x20, 0x30);
        Wait(250);
    }
}

VOID CloseShv(PBOARD pB)
{
    if (pB->wBoardMode == 283)
        SetDspBootMode(pB->pDevExt);
    else
        ResetBoardOnClose(pB->pDevExt);
}

VOID Close284(PBOARD pB)
{
    QuietHdcCtrlWords(pB);
    PulseDspReset(pB->pDevExt);
}

VOID CloseRSeries(PBOARD pB)
{
    QuietHdcCtrlWords(pB);
    BridgeIntOff(pB->pDevExt);
    ResetBoardOnClose(pB->pDevExt);
}

VOID CloseVesxtk(PBOARD pB)
{
    SaveCoefficientsHpi(pB);
    Wait(10000);
    WinWord(pB, 0x10, 0);
    WinWord(pB, 0x02, 0);
    WinByte(pB, 0, 0);
    WinByte(pB, 0x0B, 0xFF);
}

VOID CloseHpiDigital(PBOARD pB)
{
    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        if (pCh->ucChType == CH_TYPE_FAX)
            continue;
        pCh->wCtrlWord = 0;
        io_WriteChCtrlWord(pCh);
    }
    if (!pB->bResetOnClose)
        return;
    if (BootModeAtOpen(pB->wBoardMode))
        SetDspBootMode(pB->pDevExt);
    else
        ResetBoardOnClose(pB->pDevExt);
}

// ---------------------------------------------------------------------------
// The step table: what each family does at the steps where the families
// differ.

enum
{
    OPEN_HPI_DIGITAL = 0,
    OPEN_USAGE1,
    OPEN_16E1,
    OPEN_SHV,
    OPEN_284,
    OPEN_RSERIES,
    OPEN_VESXTK,
    OPEN_KIND_COUNT
};

typedef struct _OPEN_STEPS
{
    VOID (*Reset)(PBOARD);
    ULONG (*InitFramer)(PPCM); // null: no framers
    PCWSTR pszFramerError;
    ULONG (*InitDsp)(PBOARD);
    PCWSTR pszDspError;        // null: the loader's own text is kept
    ULONG (*ChParams)(PBOARD); // null: nothing
    ULONG (*CmdSections)(PBOARD);
    VOID (*Close)(PBOARD);
} OPEN_STEPS;

const OPEN_STEPS kOpenSteps[OPEN_KIND_COUNT] = {
    // OPEN_HPI_DIGITAL
    {ResetHpiDigital, Init9075, OPEN_ERR_9075, InitDigitalDsp, nullptr, OpsCmdSection, ClearLinkCtrl,
     CloseHpiDigital},
    // OPEN_USAGE1
    {ResetHpiDigital, Init9075, OPEN_ERR_9075, InitCasDsp, OPEN_ERR_DSP, InitChDspParaAec, ClearLinkCtrl,
     CloseHpiDigital},
    // OPEN_16E1
    {Reset16E1, InitDS21Q50, OPEN_ERR_DS21Q50, LoadDsp16E1, nullptr, ChParams16E1, SsxLinkPara, Close16E1},
    // OPEN_SHV
    {ResetShv, nullptr, nullptr, InitShvDsp, nullptr, InitChDspWordAll, ClearLinkCtrl, CloseShv},
    // OPEN_284
    {Reset284, nullptr, nullptr, InitDsp284, nullptr, nullptr, InitChCmdSection, Close284},
    // OPEN_RSERIES
    {ResetGain, nullptr, nullptr, LoadAnalogDsp, nullptr, nullptr, InitChDspPara, CloseRSeries},
    // OPEN_VESXTK
    {ResetModule, nullptr, nullptr, LoadVesxtkDsp, nullptr, nullptr, ModuleCmdSection, CloseVesxtk},
};

// The family of an identified board.
const OPEN_STEPS* OpenStepsOf(PBOARD pB)
{
    switch (pB->ucOpsFamily)
    {
    case BOARD_FAMILY_USAGE1:
        return &kOpenSteps[OPEN_USAGE1];
    case BOARD_FAMILY_16E1_TS:
    case BOARD_FAMILY_16E1_CH:
        return &kOpenSteps[OPEN_16E1];
    case BOARD_FAMILY_RSERIES:
        return &kOpenSteps[OPEN_RSERIES];
    case BOARD_FAMILY_VESXTK:
        return &kOpenSteps[OPEN_VESXTK];
    case BOARD_FAMILY_HPI_DIGITAL:
        if (pB->ucBoardCaps == 170)
            return &kOpenSteps[OPEN_SHV];
        if (pB->ucBoardCaps == 171)
            return &kOpenSteps[OPEN_284];
        return &kOpenSteps[OPEN_HPI_DIGITAL];
    default:
        return nullptr;
    }
}

// The least input of the record for the code in the device's usage mode.
ULONG RecordMinimum(PDEVICE_EXTENSION pdx)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pdx->Device.DeviceId);
    switch (pRow->ucCfgLayout)
    {
    case CFG_LAYOUT_TB:
        return sizeof(TB_CFG);
    case CFG_LAYOUT_284:
        return sizeof(CFG_284);
    default:
        return sizeof(B_CFG);
    }
}

// The record is a B_CFG read as one (not the usage-mode-1 record).
BOOLEAN PlainBCfg(PDEVICE_EXTENSION pdx)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pdx->Device.DeviceId);
    return pRow->ucCfgLayout == CFG_LAYOUT_B &&
           !(pRow->ucServed == BOARD_SERVED_MODES_0_1 && pdx->ucUsageMode == 1);
}

// ---------------------------------------------------------------------------
// What an open holds, for the unwind and the close.

typedef struct _OPEN_STATE
{
    PUCHAR pCopy;
    BOOLEAN bSys;  // InitSys done
    BOOLEAN bBPcm; // InitBPcm called
    BOOLEAN bDma3, bDma4;
} OPEN_STATE;

VOID FreeRecPcmDma(PBOARD pB)
{
    if (pB->RecPcm.pRecDmaBuf == nullptr)
        return;
    PlxPciPhysicalMemoryFree(&pB->pDevExt->Kit, &pB->RecPcm.RecDmaMem);
    pB->RecPcm.pRecDmaBuf = nullptr;
    pB->RecPcm.RecDmaMem.pKernelVa = nullptr;
    pB->RecPcm.RecDmaMem.Size = 0;
}

VOID PoolFree(PVOID p)
{
    if (p != nullptr)
        ExFreePoolWithTag(p, BOARD_POOL_TAG);
}

} // namespace

// Frees the board's records: the shared blocks, the channels, the
// coefficients, the spans' link handlers and DMA buffers, the record DMA
// buffer, the BOARD.
VOID FreeBoardRecords(PDEVICE_EXTENSION pdx, BOOLEAN bSys, BOOLEAN bBPcm)
{
    PBOARD pB = pdx->pBoard;
    if (bSys)
        FreeSys(pB);
    PoolFree(pB->pBCh);
    pB->pBCh = nullptr;
    PoolFree(pB->pAdjustParam);
    pB->pAdjustParam = nullptr;
    if (pB->pPcm != nullptr)
    {
        if (bBPcm)
        {
            FreeBPcm(pB);
            FreePcmDmaBuf(pB);
        }
        PoolFree(pB->pPcm);
        pB->pPcm = nullptr;
    }
    FreeRecPcmDma(pB);
    BoardFree(pdx);
}

namespace
{

NTSTATUS OpenFailed(PDEVICE_EXTENSION pdx, OPEN_STATE* pSt, NTSTATUS status, PCWSTR pszText)
{
    if (pszText != nullptr)
        BSetLastError(pdx, pszText);
    if (pSt->bDma4)
        DmaChannelClose(pdx, 4, 1);
    if (pSt->bDma3)
        DmaChannelClose(pdx, 3, 1);
    if (pdx->pBoard != nullptr)
        FreeBoardRecords(pdx, pSt->bSys, pSt->bBPcm);
    PoolFree(pSt->pCopy);
    pSt->pCopy = nullptr;
    return status;
}

} // namespace

PVOID PoolZeroed(ULONG cb)
{
    PVOID p = ExAllocatePoolWithTag(NonPagedPool, cb, BOARD_POOL_TAG);
    if (p != nullptr)
        RtlZeroMemory(p, cb);
    return p;
}

namespace
{

// The daughter-board checks on the first span's signalling: its text, or
// null when the board carries what the span needs.
PCWSTR DaughterBoardMissing(PBOARD pB)
{
    const UCHAR caps = pB->ucBoardCaps;
    switch (pB->pPcm[0].ucSsx)
    {
    case 1:
        return (caps & 0x01) ? nullptr : OPEN_ERR_SS1;
    case 7:
        pB->bSs7Daughter = 0;
        if (!(caps & 0x01))
            return OPEN_ERR_SS7;
        if (caps & 0x10)
            pB->bSs7Daughter = 1;
        return nullptr;
    case 0:
    case 2:
        return (caps & 0xE0) ? nullptr : OPEN_ERR_ISDN;
    default:
        return nullptr;
    }
}

VOID ReadChannels(PBOARD pB, const UCHAR* pCfg)
{
    const UCHAR caps = pB->ucBoardCaps;
    const UCHAR cls = caps & 0x0F;
    if (caps == 170)
    {
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            ChReadConfigShv(&pB->pBCh[i], reinterpret_cast<const CH_CFG*>(pCfg + 46));
    }
    else if (caps == 171)
    {
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            ChReadConfig284(&pB->pBCh[i], reinterpret_cast<const CH_CFG_284*>(pCfg + 2));
    }
    else if (cls == 2 || cls == 4 || cls == 8)
    {
        DbgPrint("TBChReadConfig...");
        TBChReadConfig(pB, pCfg);
    }
    else if (cls == 1)
    {
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            ChReadDigitalConfig(&pB->pBCh[i], reinterpret_cast<const CH_CFG*>(pCfg + 46));
    }
}

// The record DMA buffer of the recorders with DMA: 1, or 0 when the kit has
// no memory for it.
ULONG RecPcmDmaAlloc(PBOARD pB)
{
    PPCM pRec = &pB->RecPcm;
    pRec->RecDmaMem.Size = REC_PCM_DMA_BYTES;
    if (!PlxPciPhysicalMemoryAllocate(&pB->pDevExt->Kit, &pRec->RecDmaMem, FALSE))
    {
        pRec->RecDmaMem.Size = 0;
        return 0;
    }
    pRec->pRecDmaBuf = static_cast<PUCHAR>(pRec->RecDmaMem.pKernelVa);
    RtlFillMemory(pRec->pRecDmaBuf, REC_PCM_DMA_BYTES, REC_PCM_DMA_FILL);
    pRec->wDmaRdPos = 0;
    pRec->pBoard = pB;
    // The voice DSP that holds both the record ring and the status block
    // with its write pointer.
    pRec->ucVoxDspSel = REC_PCM_VOICE_DSP;
    return 1;
}

} // namespace

NTSTATUS HwInitBoard(PDEVICE_EXTENSION pdx, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG cbIn = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG cbOut = stack->Parameters.DeviceIoControl.OutputBufferLength;
    PUCHAR pBuffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
    OPEN_STATE st;
    RtlZeroMemory(&st, sizeof(st));
    irp->IoStatus.Information = 0;

    // Already open; no room for the reply.
    if (pdx->bOpened)
    {
        BSetLastError(pdx, OPEN_ERR_OPENED);
        return STATUS_INVALID_PARAMETER;
    }
    if (cbOut < HWINIT_OUT_BYTES || pBuffer == nullptr)
        return STATUS_INVALID_PARAMETER;

    // Not serviced, the bridge interrupt on. The bridge reset may clear the
    // interrupt enable, so it is turned on again after it.
    pdx->bService = 0;
    BridgeIntOn(pdx);
    if (BootModeAtOpen(pdx->Device.DeviceId))
        SetDspBootMode(pdx);
    if (pdx->ChipOps.BridgeReset != nullptr)
        pdx->ChipOps.BridgeReset(pdx);
    BridgeIntOn(pdx);
    AckPendingTick(pdx);

    // The copy of the record.
    if (cbIn == 0)
        return OpenFailed(pdx, &st, STATUS_INVALID_PARAMETER, CFG_ERR_TOO_SMALL);
    st.pCopy = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, cbIn, BOARD_POOL_TAG));
    if (st.pCopy == nullptr)
        return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_COPY);
    RtlCopyMemory(st.pCopy, pBuffer, cbIn);
    const PUCHAR pCfg = st.pCopy;

    // Its length for the family.
    if (BoardCodeHas(pdx->Device.DeviceId, BOARD_F_DMA_9050))
        PlxRegisterWrite(pdx, 0x04, 1);
    if (cbIn < RecordMinimum(pdx))
        return OpenFailed(pdx, &st, STATUS_INVALID_PARAMETER, CFG_ERR_TOO_SMALL);

    PBOARD pB = BoardCreate(pdx);
    if (pB == nullptr)
        return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_BOARD);
    InitBoardToneTables(pB);
    if (PlainBCfg(pdx))
    {
        pB->dwHpiDspVariant = CfgRd32(pCfg + 1782);
        pB->wMaxBCh = CfgRd16(pCfg + 19);
    }
    pB->nChPerPcm = 30;

    if (!InitBoardMode(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_MODE);
    const OPEN_STEPS* pSteps = OpenStepsOf(pB);
    if (pSteps == nullptr)
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_MODE);
    // Every count, index and size of the record, before anything is read.
    NTSTATUS status = BCheckConfig(pB, pCfg, cbIn);
    if (!NT_SUCCESS(status))
        return OpenFailed(pdx, &st, status, nullptr);

    BReadConfig(pB, pCfg);
    InitHpiRegs(pB);
    Init812Regs(pB);
    InitDspWindow(pB);
    InitCTInterfaceRegs(pB);
    // Board 284 serves its 32 channels whatever the record counts: its
    // channel array is made for all of them.
    if (pB->ucBoardCaps == 171)
        pB->wMaxBCh = 32;

    if (pB->wMaxBCh > 0)
    {
        pB->pBCh = static_cast<PCHANNEL>(PoolZeroed(ULONG(sizeof(CHANNEL)) * pB->wMaxBCh));
        if (pB->pBCh == nullptr)
            return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_MEM1);
    }
    DbgPrint("\n--debug--HwInitBoardline%d,pB->wMaxBCh=%d\n", __LINE__, pB->wMaxBCh);

    if (!(pSteps == &kOpenSteps[OPEN_SHV] || pSteps == &kOpenSteps[OPEN_RSERIES]))
    {
        const ULONG cb = ULONG(pB->usMaxChlOnBoard) * pB->ucAdjustParamLenOfChl * 2;
        if (cb > 0)
        {
            pB->pAdjustParam = static_cast<PUSHORT>(PoolZeroed(cb));
            if (pB->pAdjustParam == nullptr)
                return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_MEM2);
        }
        DbgPrint("\n--debug--HwInitBoardline%d,pB->usMaxChlOnBoard=%d,pB->ucAdjustParamLenOfChl=%d\n",
                 __LINE__, pB->usMaxChlOnBoard, pB->ucAdjustParamLenOfChl);
    }

    // Fax channels last (the intake keeps their count within the channels),
    // every Shv channel an analog port.
    if (pB->ucUsageMode == 0 && BoardCodeRow(pB->wBoardMode)->ucChInit == CH_INIT_HPI_16_FAX &&
        pB->nMaxFaxChNum > 0 && pB->nMaxFaxChNum <= pB->wMaxBCh)
        for (ULONG i = pB->wMaxBCh - pB->nMaxFaxChNum; i < pB->wMaxBCh; ++i)
            pB->pBCh[i].ucChType = CH_TYPE_FAX;
    if (pSteps == &kOpenSteps[OPEN_SHV])
        for (ULONG i = 0; i < pB->wMaxBCh; ++i)
            pB->pBCh[i].ucChType = 16;

    if (pB->ucMaxPcm > 0)
    {
        pB->pPcm = static_cast<PPCM>(PoolZeroed(ULONG(sizeof(PCM)) * pB->ucMaxPcm));
        if (pB->pPcm == nullptr)
            return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_MEM3);
    }
    else
    {
        pB->pPcm = nullptr;
    }

    ReadChannels(pB, pCfg);

    if (!InitSys(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_MEM4);
    st.bSys = TRUE;

    if (pB->pPcm != nullptr)
    {
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        {
            PPCM pPcm = &pB->pPcm[j];
            if (pSteps == &kOpenSteps[OPEN_USAGE1])
            {
                pPcm->ucSsx = 255;
                pPcm->dwLineFlags = 0x880C;
                pPcm->nTs16AsCircuit = 0;
                pPcm->nSs7SignalingTS = 16;
            }
            else
            {
                PcmReadConfig(pPcm, reinterpret_cast<const PCM_CFG*>(pCfg + 172 + 50 * j), j);
            }
        }
        st.bBPcm = TRUE;
        if (!InitBPcm(pB))
            return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_BPCM);
        InitDs21q50Regs(pB);
    }

    DbgPrint("InitBCh...\n");
    if (!InitBCh(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, nullptr);
    if (pSteps == &kOpenSteps[OPEN_16E1])
        InitSsxDspPara(pB);

    if (pB->pPcm != nullptr)
    {
        PCWSTR pszMissing = DaughterBoardMissing(pB);
        if (pszMissing != nullptr)
            return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, pszMissing);
    }

    pSteps->Reset(pB);

    if (pSteps->InitFramer != nullptr)
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
        {
            if (pSteps->InitFramer == Init9075)
                DbgPrint("-------------mInit.cL%ducMaxPcm=%x(%x)", __LINE__, pB->ucMaxPcm, j);
            if (!pSteps->InitFramer(&pB->pPcm[j]))
                return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, pSteps->pszFramerError);
        }

    if (!pSteps->InitDsp(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, pSteps->pszDspError);
    if (HasRecordDma(pB))
    {
        WinByte(pB, 0x40, 1);
        if (!RecPcmDmaAlloc(pB))
            return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_COPY);
    }

    if (pSteps->ChParams != nullptr && !pSteps->ChParams(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, nullptr);
    if (!pSteps->CmdSections(pB))
        return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, nullptr);

    if (pSteps != &kOpenSteps[OPEN_16E1] && pB->b812Present.bPresent)
    {
        if (pB->bClockMaster)
        {
            DbgPrint("Init_812 \n");
            if (Init_812(pB) != 1)
                return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_812);
        }
        else
        {
            DbgPrint("Init_812_Slaver \n");
            if (Init_812_Slaver(pB) != 1)
                return OpenFailed(pdx, &st, STATUS_DEVICE_NOT_READY, OPEN_ERR_812_SLAVE);
        }
    }

    if (pSteps == &kOpenSteps[OPEN_USAGE1])
        InitLineAndCas(pB, pCfg, cbIn);

    // The DMA channels of the record ring: one description for both.
    if (HasRecordDma(pB))
    {
        DMA_CHANNEL_DESC desc;
        RtlZeroMemory(&desc, sizeof(desc));
        desc.dwOptions = 0x78002021;
        desc.dwThreshold4 = 0xF;
        st.bDma3 = DmaChannelOpen(pdx, 3, &desc) == ApiSuccess;
        st.bDma4 = st.bDma3 && DmaChannelOpen(pdx, 4, &desc) == ApiSuccess;
        if (!st.bDma4)
            return OpenFailed(pdx, &st, STATUS_INSUFFICIENT_RESOURCES, OPEN_ERR_COPY);
    }
    PoolFree(st.pCopy);
    st.pCopy = nullptr;

    // The reply, over the request's buffer: the fields that these boards do
    // not give are zero, not the record's bytes.
    HWINIT_OUT* pOut = reinterpret_cast<HWINIT_OUT*>(pBuffer);
    RtlZeroMemory(pOut, sizeof(HWINIT_OUT));
    BuildHwInitReply(pB, pOut, FALSE);

    InitDllCmdTable();
    pdx->dwIntCount = 0;
    pdx->bService = 1;
    irp->IoStatus.Information = HWINIT_OUT_BYTES;
    pdx->bOpened = 1;
    pdx->pOwnerFileObject = stack->FileObject;
    return STATUS_SUCCESS;
}

NTSTATUS HwCloseBoard(PDEVICE_EXTENSION pdx, PIRP irp)
{
    // Only the owner closes an open board (its views of the shared blocks
    // exist only in its process); a stop passes no request.
    PIO_STACK_LOCATION stack = irp != nullptr ? IoGetCurrentIrpStackLocation(irp) : nullptr;
    if (pdx->bOpened && stack != nullptr && stack->FileObject != pdx->pOwnerFileObject)
        return STATUS_INVALID_PARAMETER;

    // Not serviced first; then no tick pass may still run before the
    // hardware is touched or a record freed.
    pdx->bOpened = 0;
    if (irp != nullptr)
        irp->IoStatus.Information = 0;
    pdx->bService = 0;
    PBOARD pB = pdx->pBoard;
    const ULONG family = pB != nullptr ? pB->ucOpsFamily : ULONG(BOARD_FAMILY_NONE);
    if (family == BOARD_FAMILY_16E1_TS || family == BOARD_FAMILY_16E1_CH)
        BridgeIntOff(pdx);
    WaitForTickPass(pdx);
    if (pB == nullptr)
        return STATUS_SUCCESS;

    const OPEN_STEPS* pSteps = OpenStepsOf(pB);
    if (pSteps == &kOpenSteps[OPEN_USAGE1])
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            for (UCHAR r = 1; r <= 15; ++r)
                io_Write9075(&pB->pPcm[j], 5, r, 0xFF);

    Wait(1000);
    if (pSteps != nullptr)
        pSteps->Close(pB);

    // The record ring's DMA channels close before the records their
    // completions reach are freed.
    if (HasRecordDma(pB))
    {
        DmaChannelClose(pdx, 4, 1);
        DmaChannelClose(pdx, 3, 1);
    }
    FreeBoardRecords(pdx, TRUE, TRUE);
    return STATUS_SUCCESS;
}
