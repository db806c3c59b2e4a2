// The steps that the 9054 bring-ups and teardowns share.
#include "bringup/Open9054.h"

#include "bringup/ChannelInit.h"
#include "bringup/SpanSetup.h"
#include "core/Dma.h"
#include "core/Isr.h"
#include "core/LastError.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "hw/BinFile.h"
#include "hw/ParamBlocks.h"
#include "services/DllCmdTable.h"
#include "services/SsxDsp.h"

namespace
{

// The channel description of the 9054 boards' DMA channels: 16-bit local
// bus, READY input on, both threshold fields 15.
const DMA_CHANNEL_DESC kDmaDesc = {0x78002021, 0x0000000F, 0};
const ULONG kDmaChannels[] = {3, 4};

// The echo-canceller coefficient block of a channel on its voice DSP, by its
// timeslot on the span.
const USHORT kCoefBase = 0x2380;
const USHORT kCoefStride = 128;
const ULONG kParamBlockWords = 31;

PVOID AllocZeroed(ULONG64 bytes)
{
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return nullptr;
    PVOID p = ExAllocatePoolWithTag(NonPagedPool, SIZE_T(bytes), BOARD_POOL_TAG);
    if (p != nullptr)
        RtlZeroMemory(p, SIZE_T(bytes));
    return p;
}

VOID PoolFree(PVOID p)
{
    if (p != nullptr)
        ExFreePoolWithTag(p, BOARD_POOL_TAG);
}

// Everything a board holds: the shared blocks, the arrays, the spans' DMA
// buffers and link handlers, the span array, BOARD.
VOID FreeBoard(PDEVICE_EXTENSION pdx)
{
    PBOARD pB = pdx->pBoard;
    FreeSys(pB);
    PoolFree(pB->pBCh);
    pB->pBCh = nullptr;
    PoolFree(pB->pAdjustParam);
    pB->pAdjustParam = nullptr;
    if (pB->pPcm != nullptr)
    {
        FreePcmDmaBuf(pB);
        FreeBPcm(pB);
        PoolFree(pB->pPcm);
        pB->pPcm = nullptr;
    }
    BoardFree(pdx);
}

BOOLEAN NoWork(PVOID)
{
    return TRUE;
}

VOID SaveCoefficients(PBOARD pB)
{
    const ULONG len = pB->ucAdjustParamLenOfChl;
    if (pB->pAdjustParam == nullptr || pB->ops.WriteDsp32 == nullptr || pB->ops.ReadDspBurstEx == nullptr)
        return;
    // The array holds usMaxChlOnBoard channels, equal to wMaxBCh on these
    // boards; never more than the array.
    const ULONG n = pB->wMaxBCh < pB->usMaxChlOnBoard ? pB->wMaxBCh : pB->usMaxChlOnBoard;
    for (ULONG i = 0; i < n; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        pCh->wHdcCtrlWord = 0;
        pB->ops.WriteDsp32(pB->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcCtrlAddr, &pCh->wHdcCtrlWord,
                           1);
        if (pCh->ucTs == 0)
            continue; // no timeslot, no block
        const USHORT wAddr = USHORT(kCoefBase + (pCh->ucTs - 1) * kCoefStride);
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
    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
    {
        PCHANNEL pCh = &pB->pBCh[i];
        pCh->wHdcParam0 = 0;
        pCh->wHdcParamCtrl = 0;
        io_HDCWriteChParamBlock(pCh);
    }
}

VOID IntOff(PDEVICE_EXTENSION pdx)
{
    if (pdx->pInterrupt != nullptr)
        KeSynchronizeExecution(pdx->pInterrupt, PlxChipSynchronizedIntDisable, pdx);
    else
        PlxChipSynchronizedIntDisable(pdx);
}

} // namespace

VOID Board9054Registers(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
}

USHORT BoardRegisterRead16(PDEVICE_EXTENSION pdx, ULONG offset)
{
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(pdx->pRegBase) + offset));
}

VOID BoardRegisterWrite16(PDEVICE_EXTENSION pdx, ULONG offset, USHORT value)
{
    WRITE_REGISTER_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(pdx->pRegBase) + offset), value);
    KeMemoryBarrier();
}

NTSTATUS Open9054Enter(OPEN_9054* o, PDEVICE_EXTENSION pdx, PIRP irp)
{
    RtlZeroMemory(o, sizeof(*o));
    o->pdx = pdx;
    o->irp = irp;
    o->stack = IoGetCurrentIrpStackLocation(irp);
    o->cbIn = o->stack->Parameters.DeviceIoControl.InputBufferLength;
    o->pBuffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
    if (pdx->bOpened)
    {
        BSetLastError(pdx, OPEN9054_ERR_OPENED);
        return STATUS_INVALID_PARAMETER;
    }
    if (o->stack->Parameters.DeviceIoControl.OutputBufferLength < OPEN9054_REPLY_BYTES ||
        o->pBuffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    irp->IoStatus.Information = 0;
    pdx->bService = 0;
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Copy(OPEN_9054* o, PCWSTR pszTooSmall)
{
    o->pCopy =
        static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, o->cbIn ? o->cbIn : 1, BOARD_POOL_TAG));
    if (o->pCopy == nullptr)
        return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, OPEN9054_ERR_COPY);
    if (o->cbIn != 0)
        RtlCopyMemory(o->pCopy, o->pBuffer, o->cbIn);
    if (o->cbIn < sizeof(B_CFG))
        return Open9054Fail(o, STATUS_INVALID_PARAMETER, pszTooSmall);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Board(OPEN_9054* o, PCWSTR pszNoMemory)
{
    PBOARD pB = BoardCreate(o->pdx);
    if (pB == nullptr)
        return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, pszNoMemory);
    InitBoardToneTables(pB);
    pB->dwHpiDspVariant = CfgRd32(o->pCopy + 1782);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Records(OPEN_9054* o, PCWSTR pszNotSupported, UCHAR ucResDspNum)
{
    PBOARD pB = o->pdx->pBoard;
    Board9054Registers(o->pdx);
    if (InitBoardMode(pB) == 0)
        return Open9054Fail(o, STATUS_DEVICE_NOT_READY, pszNotSupported);

    pB->ucAdjustParamLenOfChl = 63;
    // Every count of the record against the board, before anything is read
    // from it: the span loop and the arrays follow these counts.
    const NTSTATUS intake = BCheckConfig(pB, o->pCopy, o->cbIn);
    if (intake != STATUS_SUCCESS)
        return Open9054Fail(o, intake, nullptr);
    BReadConfig(pB, o->pCopy);
    pB->ucAdjustParamLenOfChl = 63;
    pB->usMaxChlOnBoard = pB->wMaxBCh;
    pB->ucResDspNum = ucResDspNum;
    pB->bCTInterface.bPresent = 0;

    if (pB->wMaxBCh > 0)
    {
        pB->pBCh = static_cast<PCHANNEL>(AllocZeroed(ULONG64(sizeof(CHANNEL)) * pB->wMaxBCh));
        if (pB->pBCh == nullptr)
            return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, OPEN9054_ERR_MEM5);
    }
    const ULONG64 adjust = ULONG64(pB->usMaxChlOnBoard) * pB->ucAdjustParamLenOfChl * sizeof(USHORT);
    if (adjust != 0)
    {
        pB->pAdjustParam = static_cast<PUSHORT>(AllocZeroed(adjust));
        if (pB->pAdjustParam == nullptr)
            return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, OPEN9054_ERR_MEM6);
    }
    if (pB->ucMaxPcm > 0)
    {
        pB->pPcm = static_cast<PPCM>(AllocZeroed(ULONG64(sizeof(PCM)) * pB->ucMaxPcm));
        if (pB->pPcm == nullptr)
            return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, OPEN9054_ERR_MEM7);
    }

    for (ULONG i = 0; i < pB->wMaxBCh; ++i)
        ChReadDigitalConfig(&pB->pBCh[i], reinterpret_cast<const CH_CFG*>(o->pCopy + 46));

    DbgPrint("InitSys...\n");
    if (InitSys(pB) == 0)
        return Open9054Fail(o, STATUS_DEVICE_NOT_READY, OPEN9054_ERR_MEM8);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Spans(OPEN_9054* o)
{
    PBOARD pB = o->pdx->pBoard;
    if (pB->pPcm != nullptr)
    {
        for (ULONG j = 0; j < pB->ucMaxPcm; ++j)
            PcmReadConfig(&pB->pPcm[j], reinterpret_cast<const PCM_CFG*>(o->pCopy + 172 + 50 * j), j);
        if (InitBPcm(pB) == 0)
            return Open9054Fail(o, STATUS_DEVICE_NOT_READY, OPEN9054_ERR_BPCM);
    }
    DbgPrint("InitBCh...\n");
    if (InitBCh(pB) == 0)
        return Open9054Fail(o, STATUS_DEVICE_NOT_READY, nullptr);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Dma(OPEN_9054* o)
{
    for (ULONG ch : kDmaChannels)
        if (DmaChannelOpen(o->pdx, ch, &kDmaDesc) != ApiSuccess)
            return Open9054Fail(o, STATUS_INSUFFICIENT_RESOURCES, OPEN9054_ERR_COPY);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Dsps(OPEN_9054* o, PCWSTR pszNotSupported)
{
    PBOARD pB = o->pdx->pBoard;
    if (BOARD_OPS_NEED(pB, InitDsp, pszNotSupported, pB) == 0)
        return Open9054Fail(o, STATUS_DEVICE_NOT_READY, nullptr);
    return STATUS_SUCCESS;
}

NTSTATUS Open9054CmdSections(OPEN_9054* o, PCWSTR pszNotSupported)
{
    PBOARD pB = o->pdx->pBoard;
    if (BOARD_OPS_NEED(pB, InitCmdSection, pszNotSupported, pB) == 0)
        return Open9054Fail(o, STATUS_DEVICE_NOT_READY, nullptr);
    if (!InitSsxLinkPara(pB))
        DbgPrint("InitSsxLinkPara: a signalling DSP did not take its link words\n");
    return STATUS_SUCCESS;
}

NTSTATUS Open9054Fail(OPEN_9054* o, NTSTATUS status, PCWSTR pszText)
{
    PDEVICE_EXTENSION pdx = o->pdx;
    if (pszText != nullptr)
    {
        BSetLastError(pdx, pszText);
        DbgPrint("KVdev: %ws\n", pszText);
    }
    if (pdx->pBoard != nullptr)
    {
        for (ULONG ch : kDmaChannels)
            if (pdx->DmaChannel[ch - 3].bOpen)
                DmaChannelClose(pdx, ch, 1);
        FreeBoard(pdx);
    }
    PoolFree(o->pCopy);
    o->pCopy = nullptr;
    return status;
}

VOID Open9054Reply(OPEN_9054* o, BOOLEAN bIp)
{
    PBOARD pB = o->pdx->pBoard;
    PoolFree(o->pCopy);
    o->pCopy = nullptr;
    HWINIT_OUT all = {};
    BuildHwInitReply(pB, &all, TRUE);
    HWINIT_OUT* pOut = reinterpret_cast<HWINIT_OUT*>(o->pBuffer);
    pOut->dwSlot = all.dwSlot;
    pOut->pQ_SysToDll = all.pQ_SysToDll;
    pOut->pQ_DllToSys = all.pQ_DllToSys;
    pOut->pVoiceBase = all.pVoiceBase;
    pOut->pRecBase = all.pRecBase;
    if (bIp)
    {
        pOut->pIpBase = all.pIpBase;
        pOut->pIpSysToDllBase = all.pIpSysToDllBase;
    }
    pOut->ucCertificate = all.ucCertificate;
    pOut->wBoardMode = all.wBoardMode;
    o->irp->IoStatus.Information = OPEN9054_REPLY_BYTES;
}

VOID Open9054Serviced(OPEN_9054* o, ULONG tickReg)
{
    PDEVICE_EXTENSION pdx = o->pdx;
    InitDllCmdTable();
    pdx->dwIntCount = 0;
    if (pdx->pInterrupt != nullptr)
        IsrSynchronizedIntEnable(pdx);
    pdx->bOpened = 1;
    pdx->pOwnerFileObject = o->stack->FileObject;
    // Serviced, then the tick on: the one order that cannot lose the tick.
    IsrServiceStart(pdx, tickReg, 0x0F);
}

BOOLEAN Close9054Refused(PDEVICE_EXTENSION pdx, PIRP irp)
{
    PIO_STACK_LOCATION stack = irp != nullptr ? IoGetCurrentIrpStackLocation(irp) : nullptr;
    return pdx->bOpened && stack != nullptr && stack->FileObject != pdx->pOwnerFileObject;
}

VOID Close9054WaitPass(PDEVICE_EXTENSION pdx)
{
    if (pdx->pInterrupt != nullptr)
        KeSynchronizeExecution(pdx->pInterrupt, NoWork, nullptr);
    KIRQL irql;
    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    KeReleaseSpinLock(&pdx->IsrLock, irql);
}

VOID Close9054DmaStop(PDEVICE_EXTENSION pdx, ULONG stallUs)
{
    for (ULONG ch : kDmaChannels)
        if (pdx->DmaChannel[ch - 3].bOpen && pdx->DmaChannel[ch - 3].bInProgress)
            DmaControl(pdx, ch, 3);
    KeStallExecutionProcessor(stallUs);
    BOOLEAN running = FALSE;
    for (ULONG ch : kDmaChannels)
    {
        if (pdx->DmaChannel[ch - 3].bOpen)
            DmaChannelClose(pdx, ch, 1);
        if (!(DmaCsrRead(pdx, UCHAR(ch - 3)) & DMA_CSR_DONE))
            running = TRUE;
    }
    if (running && pdx->ChipOps.BridgeReset != nullptr)
    {
        DbgPrint("KVdev: a DMA engine did not stop; bridge reset\n");
        pdx->ChipOps.BridgeReset(pdx);
    }
}

VOID Close9054IntOff(PDEVICE_EXTENSION pdx)
{
    IntOff(pdx);
    KeFlushQueuedDpcs();
    IntOff(pdx);
}

VOID Close9054Channels(PBOARD pB)
{
    if (pB->pBCh == nullptr)
        return;
    if (pB->dwWorkMode == 0)
        SaveCoefficients(pB);
    else if (pB->dwWorkMode == 3)
        ClearParamBlocks(pB);
}

VOID Close9054Free(PDEVICE_EXTENSION pdx)
{
    if (pdx->pBoard != nullptr)
        FreeBoard(pdx);
    pdx->bOpened = 0;
}

ULONG io_HDCWriteChParamBlock(PCHANNEL pCh)
{
    PBOARD pB = pCh->pBoard;
    if (pB == nullptr || pB->ops.WriteDsp32 == nullptr)
        return 0;
    pB->ops.WriteDsp32(pB->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcParamBlockAddr,
                       pCh->wHdcParamBlock, kParamBlockWords);
    return pB->ops.WriteDsp32(pB->pDevExt, pCh->pDspWin, pCh->ucVoxDspSel, pCh->wHdcParamCtrlAddr,
                              &pCh->wHdcParamCtrl, 1);
}
