// Scatter-gather DMA channels.
#include "core/Dma.h"
#include "core/BoardCodes.h"
#include "core/Isr.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"

#define DmaPrint(...) DbgPrint("KVdev: " __VA_ARGS__)

namespace
{

DMA_COMPLETION_ROUTINES g_Completions;

const ULONG DMAMODE_BASE = PCI9054_DMAMODE_SGL | PCI9054_DMAMODE_DONE_INT | PCI9054_DMAMODE_INT_TO_PCI;

ULONG ModeOffset(UCHAR ch)
{
    return ch == 0 ? PCI9054_DMA0_MODE : PCI9054_DMA1_MODE;
}
ULONG DprOffset(UCHAR ch)
{
    return ch == 0 ? PCI9054_DMA0_DESC_PTR : PCI9054_DMA1_DESC_PTR;
}
ULONG DacOffset(UCHAR ch)
{
    return ch == 0 ? PCI9054_DMA0_PCI_DAC : PCI9054_DMA1_PCI_DAC;
}
ULONG IntcsrOffset(PDEVICE_EXTENSION pdx)
{
    return pdx->ChipType == 0x9054 ? PCI9054_INT_CTRL_STAT : PCI905X_INT_CTRL_STAT;
}

PUCHAR CsrLane(PDEVICE_EXTENSION pdx, UCHAR ch)
{
    return static_cast<PUCHAR>(pdx->Kit.PciBar[0].pVa) + PCI9054_DMA_COMMAND_STAT + ch;
}

// Driver channel 3 or 4 to bridge channel 0 or 1.
BOOLEAN BridgeChannel(ULONG channel, UCHAR* ch)
{
    if (channel != 3 && channel != 4)
        return FALSE;
    *ch = UCHAR(channel - 3);
    return TRUE;
}

// The mode bits from the transfer options of the channel description.
ULONG ModeFromOptions(ULONG o)
{
    ULONG mode = DMAMODE_BASE;
    mode |= (o >> 13) & PCI9054_DMAMODE_WIDTH_MASK;         // bits 13-14: local bus width
    mode |= ((o >> 9) & 0xF) << PCI9054_DMAMODE_WAIT_SHIFT; // bits 9-12: wait states
    // The option bit of each mode bit.
    const struct
    {
        ULONG from, mode;
    } bits[] = {{0, PCI9054_DMAMODE_READY_INPUT}, {1, PCI9054_DMAMODE_BTERM_INPUT},
                {2, PCI9054_DMAMODE_LOCAL_BURST}, {6, PCI9054_DMAMODE_LOCAL_CONST},
                {7, PCI9054_DMAMODE_DEMAND},      {3, PCI9054_DMAMODE_WRITE_INVALIDATE},
                {4, PCI9054_DMAMODE_EOT},         {5, PCI9054_DMAMODE_STOP_MODE}};
    for (const auto& b : bits)
        if (o & (1UL << b.from))
            mode |= b.mode;
    return mode;
}

// Re-arms the board's tick once no transfer is in flight.
VOID RearmBoard(PDEVICE_EXTENSION pdx)
{
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pdx->Device.DeviceId);
    if (pRow->ucTickOn != 0)
        BoardRegisterWrite(pdx, pRow->ucTickReg, pRow->ucTickOn);
}

VOID Dispatch(const DMA_SGL_ELEMENT& e)
{
    const DMA_COMPLETION_ROUTINES& r = g_Completions;
    if (e.Flags & DMA_SGL_LOCAL_TO_PCI)
    {
        switch (e.dwKind)
        {
        case DMA_KIND_RECORD:
            if (r.HDCRecord_TransferOK)
                r.HDCRecord_TransferOK(static_cast<PPCM>(e.pContext), e.wValue);
            break;
        case DMA_KIND_HDLC:
            if (r.HDCHDLC_TransferOK)
                r.HDCHDLC_TransferOK(static_cast<PPCM>(e.pContext), e.wValue);
            break;
        case DMA_KIND_IP_DATA:
            if (r.IpDataRcv_TransferOK)
                r.IpDataRcv_TransferOK(e.pContext, e.wValue);
            break;
        default:
            break;
        }
        return;
    }
    if (e.dwKind == DMA_KIND_IP_WRITE)
    {
        if (r.io_IPWriteRcvReadPtr)
            r.io_IPWriteRcvReadPtr(e.pContext);
    }
    else if (r.HDCPlay_TransferOK)
    {
        r.HDCPlay_TransferOK(static_cast<PPCM>(e.pContext));
    }
}

// Ends the channel's transfer; DmaLock held. run: call the completions
// (a finished transfer); rearm: re-arm the board when no transfer is left.
VOID EndTransferLocked(PDEVICE_EXTENSION pdx, UCHAR ch, BOOLEAN run, BOOLEAN rearm)
{
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    if (run)
    {
        ULONG count = rec.ElementCount <= DMA_SGL_MAX_ELEMENTS ? rec.ElementCount : DMA_SGL_MAX_ELEMENTS;
        for (ULONG i = 0; i < count; ++i)
            if (rec.Element[i].bLastPiece)
                Dispatch(rec.Element[i]);
    }
    rec.bInProgress = 0;
    rec.bAborted = 0;
    rec.ElementCount = 0;
    if (rearm && !pdx->DmaChannel[0].bInProgress && !pdx->DmaChannel[1].bInProgress)
        RearmBoard(pdx);
}

} // namespace

VOID DmaCompletionsInstall(const DMA_COMPLETION_ROUTINES* pRoutines)
{
    if (pRoutines)
        g_Completions = *pRoutines;
    else
        RtlZeroMemory(&g_Completions, sizeof g_Completions);
}

VOID DmaCompletionsInstallDefault(const DMA_COMPLETION_ROUTINES* pRoutines)
{
    const DMA_COMPLETION_ROUTINES& r = g_Completions;
    if (!r.HDCPlay_TransferOK && !r.HDCRecord_TransferOK && !r.HDCHDLC_TransferOK &&
        !r.io_IPWriteRcvReadPtr && !r.IpDataRcv_TransferOK)
        DmaCompletionsInstall(pRoutines);
}

UCHAR DmaCsrRead(PDEVICE_EXTENSION pdx, UCHAR ch)
{
    return READ_REGISTER_UCHAR(CsrLane(pdx, ch));
}

VOID DmaCsrWrite(PDEVICE_EXTENSION pdx, UCHAR ch, UCHAR value)
{
    WRITE_REGISTER_UCHAR(CsrLane(pdx, ch), value);
    KeMemoryBarrier();
}

VOID DmaClearInterrupt(PDEVICE_EXTENSION pdx, UCHAR ch)
{
    DmaCsrWrite(pdx, ch, UCHAR((DmaCsrRead(pdx, ch) & DMA_CSR_ENABLE) | DMA_CSR_CLEAR_INT));
}

ULONG DmaChannelOpen(PDEVICE_EXTENSION pdx, ULONG channel, const DMA_CHANNEL_DESC* pDesc)
{
    UCHAR ch;
    if (!BridgeChannel(channel, &ch))
        return ApiDmaChannelInvalid;
    if (!pDesc)
        return ApiNullParam;
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];

    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    if (rec.bOpen)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("ERROR - DMA channel already opened\n");
        return ApiDmaChannelUnavailable;
    }
    rec.bOpen = TRUE;
    rec.bInProgress = 0;
    rec.bAborted = 0;
    rec.ElementCount = 0;
    BOOLEAN needBuffer = rec.Descriptors.pKernelVa == nullptr;
    KeReleaseSpinLock(&pdx->DmaLock, irql);

    // The descriptor buffer for the largest chain, here at PASSIVE_LEVEL, so
    // that a start on the interrupt side never allocates. A channel that
    // cannot have one is not opened.
    if (needBuffer)
    {
        PLX_PHYSICAL_MEM mem;
        RtlZeroMemory(&mem, sizeof mem);
        mem.Size = DMA_SGL_DESCRIPTOR_BYTES;
        DmaPrint("Allocating PCI memory for SGL descriptor buffer...\n");
        BOOLEAN allocated = PlxPciPhysicalMemoryAllocate(&pdx->Kit, &mem, FALSE);
        KeAcquireSpinLock(&pdx->DmaLock, &irql);
        if (allocated)
            rec.Descriptors = mem;
        else
            rec.bOpen = FALSE;
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        if (!allocated)
        {
            DmaPrint("ERROR - Unable to allocate %d bytes for %d SGL descriptors\n",
                     int(DMA_SGL_DESCRIPTOR_BYTES), int(DMA_SGL_MAX_ELEMENTS));
            return ApiInsufficientResources;
        }
    }

    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    ULONG priority = pDesc->dwPriority;
    if (priority == 0 || priority == 1 || priority == 4)
    {
        ULONG marbr = PlxRegRead(&pdx->Kit, PCI9054_LOCAL_DMA_ARBIT) &
                      ~(PCI9054_ARBIT_DMA0_PRIORITY | PCI9054_ARBIT_DMA1_PRIORITY);
        if (priority == 0)
            marbr |= PCI9054_ARBIT_DMA0_PRIORITY;
        else if (priority == 1)
            marbr |= PCI9054_ARBIT_DMA1_PRIORITY;
        PlxRegWrite(&pdx->Kit, PCI9054_LOCAL_DMA_ARBIT, marbr);
    }
    else
    {
        DmaPrint("WARNING - DmaChannelOpen() invalid priority state\n");
    }

    const ULONG o = pDesc->dwOptions;
    const ULONG threshold = ((o >> 19) & 0xF) | ((o >> 23) & 0xF) << 4 | ((o >> 27) & 0xF) << 8 |
                            (pDesc->dwThreshold4 & 0xF) << 12;
    ULONG thr = PlxRegRead(&pdx->Kit, PCI9054_DMA_THRESHOLD);
    thr = ch == 0 ? (thr & 0xFFFF0000) | threshold : (thr & 0x0000FFFF) | threshold << 16;
    PlxRegWrite(&pdx->Kit, PCI9054_DMA_THRESHOLD, thr);

    PlxRegWrite(&pdx->Kit, ModeOffset(ch), ModeFromOptions(o));

    // With no interrupt connected the modify is done directly.
    IsrSynchronizedRegisterModify(pdx, IntcsrOffset(pdx), ch == 0 ? PLX_INT_DMA0_ENABLE : PLX_INT_DMA1_ENABLE,
                                  0);
    PlxRegWrite(&pdx->Kit, DacOffset(ch), 0);
    KeReleaseSpinLock(&pdx->IsrLock, irql);
    return ApiSuccess;
}

ULONG DmaSglAppend(PDEVICE_EXTENSION pdx, ULONG channel, const DMA_SGL_ELEMENT* pElement)
{
    UCHAR ch;
    if (!BridgeChannel(channel, &ch))
        return ApiDmaChannelInvalid;
    if (!pElement)
        return ApiNullParam;
    if (!(DmaCsrRead(pdx, ch) & DMA_CSR_DONE))
    {
        DmaPrint("ERROR - DMA Channel is currently active\n");
        return ApiDmaInProgress;
    }
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    ULONG status = ApiSuccess;
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    if (!rec.bOpen)
    {
        DmaPrint("ERROR - DMA channel has not been opened for SGL DMA\n");
        status = ApiDmaChannelUnavailable;
    }
    else if (rec.bInProgress)
    {
        DmaPrint("ERROR - A DMA transfer is currently in progress\n");
        status = ApiDmaInProgress;
    }
    else if (rec.ElementCount >= DMA_SGL_MAX_ELEMENTS)
    {
        status = ApiInsufficientResources;
    }
    else
    {
        rec.Element[rec.ElementCount] = *pElement;
        rec.ElementCount++;
    }
    KeReleaseSpinLock(&pdx->DmaLock, irql);
    return status;
}

ULONG SglDescriptorBuild(PDEVICE_EXTENSION pdx, UCHAR ch)
{
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    const ULONG count = rec.ElementCount;
    const ULONG needed = count * PCI9054_DESC_BYTES + PCI9054_DESC_BYTES;
    PLX_PHYSICAL_MEM& mem = rec.Descriptors;
    if (count > DMA_SGL_MAX_ELEMENTS || !mem.pKernelVa || mem.Size < needed ||
        mem.PhysicalAddr + mem.Size > 0x100000000ULL)
    {
        DmaPrint("ERROR - Unable to allocate %d bytes for %d SGL descriptors\n", int(needed), int(count));
        rec.ElementCount = 0;
        return 0;
    }
    const ULONG64 bus = (mem.PhysicalAddr + PCI9054_DESC_BYTES - 1) & ~ULONG64(PCI9054_DESC_BYTES - 1);
    auto* desc = reinterpret_cast<PULONG>(static_cast<PUCHAR>(mem.pKernelVa) + (bus - mem.PhysicalAddr));
    for (ULONG i = 0; i < count; ++i)
    {
        const DMA_SGL_ELEMENT& e = rec.Element[i];
        const BOOLEAN toPci = (e.Flags & DMA_SGL_LOCAL_TO_PCI) != 0;
        ULONG next;
        const ULONG flags = PCI9054_DESC_IN_PCI | (toPci ? PCI9054_DESC_TO_PCI : 0);
        if (i + 1 == count)
            next = flags | PCI9054_DESC_END_OF_CHAIN;
        else
            next = ULONG(bus + PCI9054_DESC_BYTES * (i + 1)) + flags;
        desc[4 * i + 0] = e.PciAddr;
        desc[4 * i + 1] = e.LocalAddr;
        desc[4 * i + 2] = e.ByteCount;
        desc[4 * i + 3] = next;
    }
    KeMemoryBarrier();
    return ULONG(bus);
}

ULONG DmaSglStart(PDEVICE_EXTENSION pdx, ULONG channel)
{
    UCHAR ch;
    if (!BridgeChannel(channel, &ch))
        return ApiDmaChannelInvalid;
    if (!(DmaCsrRead(pdx, ch) & DMA_CSR_DONE))
    {
        DmaPrint("ERROR - DMA Channel is currently active\n");
        return ApiDmaInProgress;
    }
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    if (!rec.bOpen)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("ERROR - DMA channel has not been opened for SGL DMA\n");
        return ApiDmaChannelUnavailable;
    }
    if (rec.bInProgress)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("ERROR - A DMA transfer is currently in progress\n");
        return ApiDmaInProgress;
    }
    // An empty list starts nothing and leaves the hardware alone.
    if (rec.ElementCount == 0)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        return ApiDmaSglBuildFailed;
    }
    const ULONG queued = rec.ElementCount <= DMA_SGL_MAX_ELEMENTS ? rec.ElementCount : DMA_SGL_MAX_ELEMENTS;
    ULONG first = SglDescriptorBuild(pdx, ch);
    if (!first)
    {
        // The queued pieces are dropped: each fetch they carried reads its
        // bytes again at its next turn.
        for (ULONG i = queued; i-- > 0;)
            if (rec.Element[i].bLastPiece && rec.Element[i].pFetchPos != nullptr)
                *rec.Element[i].pFetchPos = rec.Element[i].wValue;
        // Nothing is in flight for this start: with no other transfer
        // running, the board's tick is re-armed as a completion would, so that
        // a tick that left it off for this transfer does not stop for good.
        rec.bInProgress = 0;
        if (!pdx->DmaChannel[0].bInProgress && !pdx->DmaChannel[1].bInProgress)
            RearmBoard(pdx);
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("ERROR - Unable to lock buffer and build SGL list\n");
        return ApiDmaSglBuildFailed;
    }
    // Marked before the start: the completion takes DmaLock, so it cannot
    // see the channel before this start is over.
    rec.bInProgress = 1;
    rec.bAborted = 0;
    PlxRegWrite(&pdx->Kit, DprOffset(ch), first + PCI9054_DESC_IN_PCI);
    DmaCsrWrite(pdx, ch, DMA_CSR_ENABLE);
    DmaCsrWrite(pdx, ch, DMA_CSR_ENABLE | DMA_CSR_START);
    KeReleaseSpinLock(&pdx->DmaLock, irql);
    return ApiSuccess;
}

ULONG DmaControl(PDEVICE_EXTENSION pdx, ULONG channel, ULONG command)
{
    UCHAR ch;
    if (!BridgeChannel(channel, &ch))
        return ApiDmaChannelInvalid;
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    if (!rec.bOpen)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("ERROR - DMA Channel has not been opened\n");
        return ApiDmaChannelUnavailable;
    }
    if (command != 3)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        return ApiDmaCommandInvalid;
    }
    DmaCsrWrite(pdx, ch, 0);
    ULONG status = ApiSuccess;
    if (DmaCsrRead(pdx, ch) & DMA_CSR_DONE)
    {
        status = ApiDmaDone;
    }
    else
    {
        DmaCsrWrite(pdx, ch, DMA_CSR_ABORT);
        if (rec.bInProgress)
            rec.bAborted = 1;
    }
    KeReleaseSpinLock(&pdx->DmaLock, irql);
    return status;
}

ULONG DmaChannelClose(PDEVICE_EXTENSION pdx, ULONG channel, UCHAR check)
{
    UCHAR ch;
    if (!BridgeChannel(channel, &ch))
        return ApiDmaChannelInvalid;
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    BOOLEAN open = rec.bOpen;
    KeReleaseSpinLock(&pdx->DmaLock, irql);
    if (!open)
    {
        DmaPrint("ERROR - DMA channel has not been opened for SGL DMA\n");
        return ApiDmaChannelUnavailable;
    }

    // A channel still running: with the check, wait (bounded) for it to end,
    // as after an abort; without it, stop it. Either way the channel closes;
    // one that never ended is stopped, and the result says it was active.
    ULONG status = ApiSuccess;
    UCHAR csr = DmaCsrRead(pdx, ch);
    BOOLEAN stopped = FALSE;
    if (!(csr & DMA_CSR_DONE))
    {
        if (!check)
        {
            DmaCsrWrite(pdx, ch, DMA_CSR_ABORT);
            stopped = TRUE;
        }
        for (ULONG waited = 0; waited < DMA_CLOSE_WAIT_US && !(DmaCsrRead(pdx, ch) & DMA_CSR_DONE);
             waited += DMA_CLOSE_POLL_US)
            KeStallExecutionProcessor(DMA_CLOSE_POLL_US);
        if (!(DmaCsrRead(pdx, ch) & DMA_CSR_DONE))
        {
            status = (csr & DMA_CSR_ENABLE) ? ApiDmaInProgress : ApiDmaPaused;
            DmaCsrWrite(pdx, ch, DMA_CSR_ABORT);
            stopped = TRUE;
        }
    }
    const BOOLEAN done = (DmaCsrRead(pdx, ch) & DMA_CSR_DONE) != 0;
    const BOOLEAN finished = done && !stopped;

    PLX_PHYSICAL_MEM mem;
    RtlZeroMemory(&mem, sizeof mem);
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    rec.bOpen = FALSE;
    if (rec.bInProgress)
    {
        // A finished transfer hands its data on; an aborted or stopped one
        // is dropped. The board is being closed: its tick is not re-armed.
        EndTransferLocked(pdx, ch, finished && !rec.bAborted, FALSE);
    }
    rec.ElementCount = 0;
    rec.bAborted = 0;
    // An engine that has not stopped may still fetch descriptors: its
    // buffer is kept until a later close, or the stop, finds it stopped.
    if (done)
    {
        mem = rec.Descriptors;
        RtlZeroMemory(&rec.Descriptors, sizeof rec.Descriptors);
    }
    KeReleaseSpinLock(&pdx->DmaLock, irql);

    if (mem.pKernelVa)
    {
        DmaPrint("Releasing memory used for SGL descriptors...\n");
        PlxPciPhysicalMemoryFree(&pdx->Kit, &mem);
    }
    return status;
}

VOID DmaChannelsRelease(PDEVICE_EXTENSION pdx)
{
    BOOLEAN running = FALSE;
    for (UCHAR ch = 0; ch < 2; ++ch)
    {
        if (pdx->DmaChannel[ch].bOpen)
            DmaChannelClose(pdx, ULONG(ch) + 3, 0);
        if (pdx->DmaChannel[ch].Descriptors.pKernelVa && !(DmaCsrRead(pdx, ch) & DMA_CSR_DONE))
            running = TRUE;
    }
    // An engine that an abort did not stop is stopped for good by the
    // bridge's software reset before its descriptors go.
    if (running && pdx->ChipOps.BridgeReset)
        pdx->ChipOps.BridgeReset(pdx);
    for (UCHAR ch = 0; ch < 2; ++ch)
    {
        DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
        if (!rec.Descriptors.pKernelVa)
            continue;
        PLX_PHYSICAL_MEM mem = rec.Descriptors;
        RtlZeroMemory(&rec.Descriptors, sizeof rec.Descriptors);
        DmaPrint("Releasing memory used for SGL descriptors...\n");
        PlxPciPhysicalMemoryFree(&pdx->Kit, &mem);
    }
}

VOID SglDmaTransferComplete(PDEVICE_EXTENSION pdx, UCHAR ch)
{
    if (ch > 1)
        return;
    DMA_CHANNEL_RECORD& rec = pdx->DmaChannel[ch];
    KIRQL irql;
    KeAcquireSpinLock(&pdx->DmaLock, &irql);
    if (!rec.bInProgress)
    {
        KeReleaseSpinLock(&pdx->DmaLock, irql);
        DmaPrint("No pending SGL DMA to complete\n");
        return;
    }
    // An aborted transfer carries no good data and belongs to a teardown.
    const BOOLEAN good = !rec.bAborted;
    EndTransferLocked(pdx, ch, good, good);
    KeReleaseSpinLock(&pdx->DmaLock, irql);
}
