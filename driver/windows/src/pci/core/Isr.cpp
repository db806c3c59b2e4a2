// The bridge interrupt and deferred routines.
#include "core/Isr.h"
#include "core/Dma.h"
#include "core/PlxChip.h"

namespace {

ISR_SERVICE_CORE g_ServiceCore;

// INTCSR of the 9030, 9050 and 9052 (0x4C).
const ULONG INTCSR_905X = 0x4C;
const ULONG LINT1_ENABLE = 1UL << 0;
const ULONG LINT1_ACTIVE = 1UL << 2;
const ULONG LINT2_ENABLE = 1UL << 3;
const ULONG LINT2_POLARITY = 1UL << 4;
const ULONG LINT2_ACTIVE = 1UL << 5;
const ULONG PCI_INT_905X = 1UL << 6;
const ULONG SOFTWARE_INT = 1UL << 7;
const ULONG LINT1_EDGE = 1UL << 8;
const ULONG LINT2_EDGE = 1UL << 9;
const ULONG LINT1_EDGE_CLEAR = 1UL << 10;
const ULONG LINT2_EDGE_CLEAR = 1UL << 11;

// INTCSR of the 9054 (0x68).
const ULONG INTCSR_9054 = 0x68;
const ULONG PCI_INT_9054 = 1UL << 8;
const ULONG DOORBELL_ENABLE = 1UL << 9;
const ULONG ABORT_ENABLE = 1UL << 10;
const ULONG LOCAL_INT_ENABLE = 1UL << 11;
const ULONG DOORBELL_ACTIVE = 1UL << 13;
const ULONG ABORT_ACTIVE = 1UL << 14;
const ULONG LOCAL_INT_ACTIVE = 1UL << 15;

// DMA bits, at the same places in both INTCSR layouts.
const ULONG DMA0_INT_ENABLE = 1UL << 18;
const ULONG DMA1_INT_ENABLE = 1UL << 19;
const ULONG DMA0_INT_ACTIVE = 1UL << 21;
const ULONG DMA1_INT_ACTIVE = 1UL << 22;
const ULONG DMAMODE0 = 0x80;
const ULONG DMAMODE1 = 0x94;
const ULONG DMAMODE_SGL = 1UL << 9;
const ULONG DMAMODE_TO_PCI = 1UL << 17;

const ULONG DOORBELL_TO_PCI = 0x64;
const ULONG OUTPOST_STATUS = 0x30;
const ULONG OUTPOST_MASK = 0x34;
const ULONG OUTPOST_INT = 1UL << 3;

inline BOOLEAN AllSet(ULONG value, ULONG bits) { return (value & bits) == bits; }

ULONG ReadLocal(PDEVICE_EXTENSION pdx, ULONG offset) { return PlxRegRead(&pdx->Kit, offset); }
VOID WriteLocal(PDEVICE_EXTENSION pdx, ULONG offset, ULONG value) { PlxRegWrite(&pdx->Kit, offset, value); }

UCHAR ReadBoard(PDEVICE_EXTENSION pdx, ULONG offset)
{
    return READ_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + offset);
}

VOID WriteBoard(PDEVICE_EXTENSION pdx, ULONG offset, UCHAR value)
{
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + offset, value);
    KeMemoryBarrier();
}

BOOLEAN IsRecorder400(USHORT code) { return code >= 400 && code <= 402; }

// The acknowledge read that takes the tick request away from the board logic:
// 0x20, or 0x11 on 320 and 368; the 16E1 codes 278 and 279 acknowledge at
// 0x02 as their tick does. recorders: the 9050 routine, which acknowledges
// the recorder codes 293, 294, 297 and 400 to 402 as well.
VOID AckBoard(PDEVICE_EXTENSION pdx, BOOLEAN recorders)
{
    switch (pdx->Device.DeviceId)
    {
    case 15:
    case 16:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 282:
    case 283:
    case 284:
    case 303:
    case 304:
        (void)ReadBoard(pdx, 0x20);
        break;
    case 278:
    case 279:
        (void)ReadBoard(pdx, 0x02);
        break;
    case 320:
    case 368:
        (void)ReadBoard(pdx, 0x11);
        break;
    case 293:
    case 294:
    case 297:
    case 400:
    case 401:
    case 402:
        if (recorders)
            (void)ReadBoard(pdx, 0x20);
        break;
    default:
        break;
    }
}

BOOLEAN SyncIntEnable(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    if (pdx->ChipOps.PciIntEnable)
        pdx->ChipOps.PciIntEnable(pdx);
    return TRUE;
}

// After the tick of a 9050 or 9052: in edge mode the latched edge is cleared
// so that the next tick latches again. In level mode LINTi1 stays enabled:
// the acknowledge read has already taken the request away, and disabling the
// input would end the board's ticks for good.
BOOLEAN SyncLint1Rearm(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    ULONG value = ReadLocal(pdx, INTCSR_905X);
    if (value & LINT1_EDGE)
        WriteLocal(pdx, INTCSR_905X, value | LINT1_EDGE_CLEAR);
    return TRUE;
}

// LINTi2 has no acknowledge on the board side: in edge mode (active high)
// the latched edge is cleared, otherwise the input is turned off.
BOOLEAN SyncLint2Rearm(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    ULONG value = ReadLocal(pdx, INTCSR_905X);
    if (AllSet(value, LINT2_POLARITY | LINT2_EDGE))
        WriteLocal(pdx, INTCSR_905X, value | LINT2_EDGE_CLEAR);
    else
        WriteLocal(pdx, INTCSR_905X, value & ~LINT2_ENABLE);
    return TRUE;
}

// Completes a DMA channel whose done interrupt was taken: clears the
// interrupt and, in scatter-gather mode, completes the transfer.
VOID DpcDmaDone(PDEVICE_EXTENSION pdx, UCHAR channel, BOOLEAN clear)
{
    if (clear)
        DmaClearInterrupt(pdx, channel);
    if (ReadLocal(pdx, channel == 0 ? DMAMODE0 : DMAMODE1) & DMAMODE_SGL)
        SglDmaTransferComplete(pdx, channel);
}

} // namespace

VOID IsrServiceCoreInstall(const ISR_SERVICE_CORE* pCore)
{
    if (pCore)
        g_ServiceCore = *pCore;
    else
        RtlZeroMemory(&g_ServiceCore, sizeof g_ServiceCore);
}

VOID IsrSynchronizedRegisterModify(PDEVICE_EXTENSION pdx, ULONG offset, ULONG set, ULONG clear)
{
    PLX_REG_RMW_CONTEXT context = {&pdx->Kit, offset, set, clear};
    if (pdx->pInterrupt)
        KeSynchronizeExecution(pdx->pInterrupt, PlxSynchronizedRegisterModify, &context);
    else
        PlxSynchronizedRegisterModify(&context);
}

VOID IsrSynchronizedIntEnable(PDEVICE_EXTENSION pdx)
{
    if (pdx->pInterrupt)
        KeSynchronizeExecution(pdx->pInterrupt, SyncIntEnable, pdx);
    else
        SyncIntEnable(pdx);
}

VOID IsrServiceStart(PDEVICE_EXTENSION pdx, ULONG tickRegister, UCHAR tickOn)
{
    KIRQL irql;
    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    pdx->bService = 1;
    PlxRegisterWrite(pdx, 0x04, 1);
    WriteBoard(pdx, tickRegister, tickOn);
    KeReleaseSpinLock(&pdx->IsrLock, irql);
}

VOID IsrChipSetup(PDEVICE_EXTENSION pdx)
{
    switch (pdx->ChipType)
    {
    case 0x9030:
        pdx->ChipOps.Isr = BoardIsr9030;
        break;
    case 0x9050:
    case 0x9052:
        pdx->ChipOps.Isr = BoardIsr9050;
        KeInitializeDpc(&pdx->BoardDpc, BoardDpc9050, pdx);
        break;
    default:
        pdx->ChipOps.Isr = BoardIsr9054;
        KeInitializeDpc(&pdx->BoardDpc, BoardDpc9054, pdx);
        break;
    }
}

// ---- 9030 ---------------------------------------------------------------------

BOOLEAN BoardIsr9030(PKINTERRUPT pInterrupt, PVOID pContext)
{
    (void)pInterrupt;
    auto* pdx = static_cast<PDEVICE_EXTENSION>(pContext);
    ULONG intcsr = ReadLocal(pdx, INTCSR_905X);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI_INT_905X))
        return FALSE;
    const BOOLEAN lint1 = AllSet(intcsr, LINT1_ACTIVE | LINT1_ENABLE);
    const BOOLEAN lint2 = AllSet(intcsr, LINT2_ACTIVE | LINT2_ENABLE);
    const BOOLEAN software = (intcsr & SOFTWARE_INT) != 0;

    // A device that is stopping serves nothing more: the interrupt is
    // claimed and the PCI interrupt left off until the stop disconnects it.
    if (DeviceHardwareGone(pdx))
    {
        if (!lint1 && !lint2 && !software)
            return FALSE;
        WriteLocal(pdx, INTCSR_905X, intcsr & ~PCI_INT_905X);
        return TRUE;
    }

    if (lint1)
    {
        WriteLocal(pdx, INTCSR_905X, intcsr & ~PCI_INT_905X);
        if (pdx->bService == 1)
        {
            pdx->dwIntCount++;
            if (g_ServiceCore.HwIsr)
                g_ServiceCore.HwIsr(pdx);
            else
                AckBoard(pdx, FALSE);
        }
        else
        {
            AckBoard(pdx, FALSE);
        }
        // LINTi1 enabled, active high, edge mode, latched edge cleared.
        WriteLocal(pdx, INTCSR_905X, ReadLocal(pdx, INTCSR_905X) | 0x503);
        if (pdx->ChipOps.PciIntEnable)
            pdx->ChipOps.PciIntEnable(pdx);
        AckBoard(pdx, FALSE);
        return TRUE;
    }

    if (lint2 || software)
    {
        WriteLocal(pdx, INTCSR_905X, intcsr & ~PCI_INT_905X);
        // The cause is taken away here, as the 9050's deferred routine does,
        // and the PCI interrupt turned on again: left off, the board would
        // never tick again.
        if (lint2)
            SyncLint2Rearm(pdx);
        if (software)
            WriteLocal(pdx, INTCSR_905X, ReadLocal(pdx, INTCSR_905X) & ~SOFTWARE_INT);
        if (pdx->ChipOps.PciIntEnable)
            pdx->ChipOps.PciIntEnable(pdx);
        return TRUE;
    }
    return FALSE;
}

// ---- 9050, 9052 ------------------------------------------------------------------

BOOLEAN BoardIsr9050(PKINTERRUPT pInterrupt, PVOID pContext)
{
    (void)pInterrupt;
    auto* pdx = static_cast<PDEVICE_EXTENSION>(pContext);
    ULONG intcsr = ReadLocal(pdx, INTCSR_905X);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI_INT_905X))
        return FALSE;

    ULONG source = 0;
    if (AllSet(intcsr, LINT1_ACTIVE | LINT1_ENABLE))
    {
        source |= BOARD_INT_LOCAL;
        WriteLocal(pdx, INTCSR_905X, intcsr & ~PCI_INT_905X);
        AckBoard(pdx, TRUE);
        pdx->dwIntCount++;
    }
    if (AllSet(intcsr, LINT2_ACTIVE | LINT2_ENABLE))
        source |= BOARD_INT_LINT2;
    if (intcsr & SOFTWARE_INT)
        source |= BOARD_INT_SOFTWARE;
    if (IsRecorder400(pdx->Device.DeviceId))
    {
        if (AllSet(intcsr, DMA0_INT_ACTIVE | DMA0_INT_ENABLE) && (ReadLocal(pdx, DMAMODE0) & DMAMODE_TO_PCI))
            source |= BOARD_INT_DMA0;
        if (AllSet(intcsr, DMA1_INT_ACTIVE | DMA1_INT_ENABLE) && (ReadLocal(pdx, DMAMODE1) & DMAMODE_TO_PCI))
            source |= BOARD_INT_DMA1;
    }
    if (!source)
        return FALSE;

    WriteLocal(pdx, INTCSR_905X, intcsr & ~PCI_INT_905X);
    KeInsertQueueDpc(&pdx->BoardDpc, reinterpret_cast<PVOID>(ULONG_PTR(source)), nullptr);
    return TRUE;
}

// Takes IsrLock for a deferred routine; FALSE (lock not held) when the device
// began to stop after the interrupt that queued it: the routine does nothing,
// and leaves the PCI interrupt off.
static BOOLEAN DpcEnter(PDEVICE_EXTENSION pdx)
{
    KeAcquireSpinLockAtDpcLevel(&pdx->IsrLock);
    if (!DeviceHardwareGone(pdx))
        return TRUE;
    KeReleaseSpinLockFromDpcLevel(&pdx->IsrLock);
    return FALSE;
}

VOID BoardDpc9050(PKDPC pDpc, PVOID pContext, PVOID pSource, PVOID pUnused)
{
    (void)pDpc;
    (void)pUnused;
    auto* pdx = static_cast<PDEVICE_EXTENSION>(pContext);
    ULONG source = ULONG(ULONG_PTR(pSource));

    if (!DpcEnter(pdx))
        return;
    if (source & BOARD_INT_LOCAL)
    {
        if (pdx->bService == 1 && g_ServiceCore.HwIsr)
            g_ServiceCore.HwIsr(pdx);
        if (pdx->pInterrupt)
            KeSynchronizeExecution(pdx->pInterrupt, SyncLint1Rearm, pdx);
        else
            SyncLint1Rearm(pdx);
    }
    if (source & BOARD_INT_LINT2)
    {
        if (pdx->pInterrupt)
            KeSynchronizeExecution(pdx->pInterrupt, SyncLint2Rearm, pdx);
        else
            SyncLint2Rearm(pdx);
    }
    if (source & BOARD_INT_SOFTWARE)
        IsrSynchronizedRegisterModify(pdx, INTCSR_905X, 0, SOFTWARE_INT);
    if (IsRecorder400(pdx->Device.DeviceId))
    {
        if (source & BOARD_INT_DMA0)
            DpcDmaDone(pdx, 0, TRUE);
        if (source & BOARD_INT_DMA1)
            DpcDmaDone(pdx, 1, TRUE);
    }
    // Still under IsrLock, so that a stop that has taken the lock finds no
    // deferred routine left that touches the bridge.
    IsrSynchronizedIntEnable(pdx);
    KeReleaseSpinLockFromDpcLevel(&pdx->IsrLock);
}

// ---- 9054 -------------------------------------------------------------------------

BOOLEAN BoardIsr9054(PKINTERRUPT pInterrupt, PVOID pContext)
{
    (void)pInterrupt;
    auto* pdx = static_cast<PDEVICE_EXTENSION>(pContext);
    ULONG intcsr = ReadLocal(pdx, INTCSR_9054);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI_INT_9054))
        return FALSE;

    const USHORT code = pdx->Device.DeviceId;
    const BOOLEAN clearDmaHere = code == 369 || code == 384;
    ULONG source = 0;
    if (AllSet(intcsr, DOORBELL_ACTIVE | DOORBELL_ENABLE))
        source |= BOARD_INT_DOORBELL;
    if (AllSet(intcsr, ABORT_ACTIVE | ABORT_ENABLE))
        source |= BOARD_INT_PCI_ABORT;
    if (AllSet(intcsr, LOCAL_INT_ACTIVE | LOCAL_INT_ENABLE))
    {
        source |= BOARD_INT_LOCAL;
        PlxRegisterWrite(pdx, 0x04, 1);
        WriteBoard(pdx, code == 325 ? 0x08 : 0x28, 0);
        pdx->dwIntCount++;
    }
    if (AllSet(intcsr, DMA0_INT_ACTIVE | DMA0_INT_ENABLE))
    {
        if (ReadLocal(pdx, DMAMODE0) & DMAMODE_TO_PCI)
            source |= BOARD_INT_DMA0;
        if (clearDmaHere)
            DmaClearInterrupt(pdx, 0);
    }
    if (AllSet(intcsr, DMA1_INT_ACTIVE | DMA1_INT_ENABLE))
    {
        if (ReadLocal(pdx, DMAMODE1) & DMAMODE_TO_PCI)
            source |= BOARD_INT_DMA1;
        if (clearDmaHere)
            DmaClearInterrupt(pdx, 1);
    }
    if ((ReadLocal(pdx, OUTPOST_STATUS) & OUTPOST_INT) && !(ReadLocal(pdx, OUTPOST_MASK) & OUTPOST_INT))
        source |= BOARD_INT_OUTPOST;
    if (!source)
        return FALSE;

    WriteLocal(pdx, INTCSR_9054, ReadLocal(pdx, INTCSR_9054) & ~PCI_INT_9054);
    KeInsertQueueDpc(&pdx->BoardDpc, reinterpret_cast<PVOID>(ULONG_PTR(source)), nullptr);
    return TRUE;
}

VOID BoardDpc9054(PKDPC pDpc, PVOID pContext, PVOID pSource, PVOID pUnused)
{
    (void)pDpc;
    (void)pUnused;
    auto* pdx = static_cast<PDEVICE_EXTENSION>(pContext);
    ULONG source = ULONG(ULONG_PTR(pSource));
    const USHORT code = pdx->Device.DeviceId;
    const BOOLEAN clearDmaHere = code == 369 || code == 384;

    if (!DpcEnter(pdx))
        return;
    if (source & BOARD_INT_LOCAL)
    {
        if (pdx->bService == 1 && g_ServiceCore.HwIsr9054)
            g_ServiceCore.HwIsr9054(pdx);
        IsrSynchronizedRegisterModify(pdx, INTCSR_9054, 0, LOCAL_INT_ENABLE);
    }
    if (source & BOARD_INT_DOORBELL)
        WriteLocal(pdx, DOORBELL_TO_PCI, ReadLocal(pdx, DOORBELL_TO_PCI));
    if (source & BOARD_INT_PCI_ABORT)
    {
        ULONG status = 0;
        if (NT_SUCCESS(PlxPciConfigRead(&pdx->Kit, 0x04, &status, sizeof status)))
            PlxPciConfigWrite(&pdx->Kit, 0x04, &status, sizeof status);
    }
    if (source & BOARD_INT_DMA0)
        DpcDmaDone(pdx, 0, !clearDmaHere);
    if (source & BOARD_INT_DMA1)
        DpcDmaDone(pdx, 1, !clearDmaHere);
    if (source & BOARD_INT_OUTPOST)
        WriteLocal(pdx, OUTPOST_MASK, OUTPOST_INT);
    // Still under IsrLock, so that a stop that has taken the lock finds no
    // deferred routine left that touches the bridge.
    IsrSynchronizedIntEnable(pdx);
    KeReleaseSpinLockFromDpcLevel(&pdx->IsrLock);
}
