// The bridge interrupt and deferred routines.
#include "core/Isr.h"
#include "core/BoardCodes.h"
#include "core/Dma.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"

namespace
{

ISR_SERVICE_CORE g_ServiceCore;

inline BOOLEAN AllSet(ULONG value, ULONG bits)
{
    return (value & bits) == bits;
}

ULONG ReadLocal(PDEVICE_EXTENSION pdx, ULONG offset)
{
    return PlxRegRead(&pdx->Kit, offset);
}
VOID WriteLocal(PDEVICE_EXTENSION pdx, ULONG offset, ULONG value)
{
    PlxRegWrite(&pdx->Kit, offset, value);
}

// The acknowledge read that takes the tick request away from the board logic,
// at the row's acknowledge register. recorders: the 9050 routine, which
// acknowledges the boards whose row leaves the acknowledge to it as well.
VOID AckBoard(PDEVICE_EXTENSION pdx, BOOLEAN recorders)
{
    const BOARD_CODE_ROW* pRow = BoardCodeRow(pdx->Device.DeviceId);
    if (pRow->ucTickAckReg == 0)
        return;
    if ((pRow->dwFlags & BOARD_F_TICK_ACK_9050) && !recorders)
        return;
    (void)BoardRegisterRead(pdx, pRow->ucTickAckReg);
}

// At the tick of a 9050 or 9052: in edge mode the latched edge is cleared
// so that the next tick latches again. In level mode LINTi1 stays enabled:
// the acknowledge read has already taken the request away, and disabling the
// input would end the board's ticks for good.
BOOLEAN SyncLint1Rearm(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    ULONG value = ReadLocal(pdx, PCI905X_INT_CTRL_STAT);
    if (value & PCI905X_INT_LINT1_EDGE)
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, value | PCI905X_INT_LINT1_EDGE_CLEAR);
    return TRUE;
}

// LINTi2 has no acknowledge on the board side: in edge mode (active high)
// the latched edge is cleared, otherwise the input is turned off.
BOOLEAN SyncLint2Rearm(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    ULONG value = ReadLocal(pdx, PCI905X_INT_CTRL_STAT);
    if (AllSet(value, PCI905X_INT_LINT2_POLARITY | PCI905X_INT_LINT2_EDGE))
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, value | PCI905X_INT_LINT2_EDGE_CLEAR);
    else
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, value & ~PCI905X_INT_LINT2_ENABLE);
    return TRUE;
}

// Completes a DMA channel whose done interrupt was taken: clears the
// interrupt and, in scatter-gather mode, completes the transfer.
VOID DpcDmaDone(PDEVICE_EXTENSION pdx, UCHAR channel, BOOLEAN clear)
{
    if (clear)
        DmaClearInterrupt(pdx, channel);
    if (ReadLocal(pdx, channel == 0 ? PCI9054_DMA0_MODE : PCI9054_DMA1_MODE) & PCI9054_DMAMODE_SGL)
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

VOID IsrServiceCoreInstallDefault(const ISR_SERVICE_CORE* pCore)
{
    if (g_ServiceCore.HwIsr == nullptr && g_ServiceCore.HwIsr9054 == nullptr)
        IsrServiceCoreInstall(pCore);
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
        KeSynchronizeExecution(pdx->pInterrupt, PlxChipSynchronizedIntEnable, pdx);
    else
        PlxChipSynchronizedIntEnable(pdx);
}

VOID IsrServiceStart(PDEVICE_EXTENSION pdx, ULONG tickRegister, UCHAR tickOn)
{
    KIRQL irql;
    KeAcquireSpinLock(&pdx->IsrLock, &irql);
    pdx->bService = 1;
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pdx, tickRegister, tickOn);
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
    ULONG intcsr = ReadLocal(pdx, PCI905X_INT_CTRL_STAT);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI905X_INT_PCI_ENABLE))
        return FALSE;
    const BOOLEAN lint1 = AllSet(intcsr, PCI905X_INT_LINT1_ACTIVE | PCI905X_INT_LINT1_ENABLE);
    const BOOLEAN lint2 = AllSet(intcsr, PCI905X_INT_LINT2_ACTIVE | PCI905X_INT_LINT2_ENABLE);
    const BOOLEAN software = (intcsr & PCI905X_INT_SOFTWARE) != 0;

    // A device that is stopping serves nothing more: the interrupt is
    // claimed and the PCI interrupt left off until the stop disconnects it.
    if (DeviceHardwareGone(pdx))
    {
        if (!lint1 && !lint2 && !software)
            return FALSE;
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, intcsr & ~PCI905X_INT_PCI_ENABLE);
        return TRUE;
    }

    if (lint1)
    {
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, intcsr & ~PCI905X_INT_PCI_ENABLE);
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
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT,
                   ReadLocal(pdx, PCI905X_INT_CTRL_STAT) | PCI905X_INT_LINT1_ENABLE |
                       PCI905X_INT_LINT1_POLARITY | PCI905X_INT_LINT1_EDGE | PCI905X_INT_LINT1_EDGE_CLEAR);
        if (pdx->ChipOps.PciIntEnable)
            pdx->ChipOps.PciIntEnable(pdx);
        AckBoard(pdx, FALSE);
        return TRUE;
    }

    if (lint2 || software)
    {
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, intcsr & ~PCI905X_INT_PCI_ENABLE);
        // The cause is taken away here, as the 9050's deferred routine does,
        // and the PCI interrupt turned on again: left off, the board would
        // never tick again.
        if (lint2)
            SyncLint2Rearm(pdx);
        if (software)
            WriteLocal(pdx, PCI905X_INT_CTRL_STAT,
                       ReadLocal(pdx, PCI905X_INT_CTRL_STAT) & ~PCI905X_INT_SOFTWARE);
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
    ULONG intcsr = ReadLocal(pdx, PCI905X_INT_CTRL_STAT);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI905X_INT_PCI_ENABLE))
        return FALSE;

    ULONG source = 0;
    if (AllSet(intcsr, PCI905X_INT_LINT1_ACTIVE | PCI905X_INT_LINT1_ENABLE))
    {
        source |= BOARD_INT_LOCAL;
        WriteLocal(pdx, PCI905X_INT_CTRL_STAT, intcsr & ~PCI905X_INT_PCI_ENABLE);
        AckBoard(pdx, TRUE);
        pdx->dwIntCount++;
    }
    if (AllSet(intcsr, PCI905X_INT_LINT2_ACTIVE | PCI905X_INT_LINT2_ENABLE))
        source |= BOARD_INT_LINT2;
    if (intcsr & PCI905X_INT_SOFTWARE)
        source |= BOARD_INT_SOFTWARE;
    if (BoardCodeHas(pdx->Device.DeviceId, BOARD_F_DMA_9050))
    {
        if (AllSet(intcsr, PLX_INT_DMA0_ACTIVE | PLX_INT_DMA0_ENABLE) &&
            (ReadLocal(pdx, PCI9054_DMA0_MODE) & PCI9054_DMAMODE_INT_TO_PCI))
            source |= BOARD_INT_DMA0;
        if (AllSet(intcsr, PLX_INT_DMA1_ACTIVE | PLX_INT_DMA1_ENABLE) &&
            (ReadLocal(pdx, PCI9054_DMA1_MODE) & PCI9054_DMAMODE_INT_TO_PCI))
            source |= BOARD_INT_DMA1;
    }
    if (!source)
        return FALSE;

    WriteLocal(pdx, PCI905X_INT_CTRL_STAT, intcsr & ~PCI905X_INT_PCI_ENABLE);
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
        // The latched edge is the tick that the interrupt routine has
        // acknowledged; it is cleared before the core runs. Cleared after it,
        // the edge of a tick that fell while the core ran would go with it,
        // and that tick's request, which only the interrupt routine
        // acknowledges, would stand for good: the board would never tick again.
        if (pdx->pInterrupt)
            KeSynchronizeExecution(pdx->pInterrupt, SyncLint1Rearm, pdx);
        else
            SyncLint1Rearm(pdx);
        if (pdx->bService == 1 && g_ServiceCore.HwIsr)
            g_ServiceCore.HwIsr(pdx);
    }
    if (source & BOARD_INT_LINT2)
    {
        if (pdx->pInterrupt)
            KeSynchronizeExecution(pdx->pInterrupt, SyncLint2Rearm, pdx);
        else
            SyncLint2Rearm(pdx);
    }
    if (source & BOARD_INT_SOFTWARE)
        IsrSynchronizedRegisterModify(pdx, PCI905X_INT_CTRL_STAT, 0, PCI905X_INT_SOFTWARE);
    if (BoardCodeHas(pdx->Device.DeviceId, BOARD_F_DMA_9050))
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
    ULONG intcsr = ReadLocal(pdx, PCI9054_INT_CTRL_STAT);
    if (intcsr == 0xFFFFFFFF || !(intcsr & PCI9054_INT_PCI_ENABLE))
        return FALSE;

    const USHORT code = pdx->Device.DeviceId;
    const BOOLEAN clearDmaHere = BoardCodeHas(code, BOARD_F_DMA_CLEAR_IN_ISR);
    ULONG source = 0;
    if (AllSet(intcsr, PCI9054_INT_DOORBELL_ACTIVE | PCI9054_INT_DOORBELL_ENABLE))
        source |= BOARD_INT_DOORBELL;
    if (AllSet(intcsr, PCI9054_INT_ABORT_ACTIVE | PCI9054_INT_ABORT_ENABLE))
        source |= BOARD_INT_PCI_ABORT;
    if (AllSet(intcsr, PCI9054_INT_LOCAL_ACTIVE | PCI9054_INT_LOCAL_ENABLE))
    {
        source |= BOARD_INT_LOCAL;
        PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
        BoardRegisterWrite(pdx, BoardTickReg9054(code), 0);
        pdx->dwIntCount++;
    }
    if (AllSet(intcsr, PLX_INT_DMA0_ACTIVE | PLX_INT_DMA0_ENABLE))
    {
        if (ReadLocal(pdx, PCI9054_DMA0_MODE) & PCI9054_DMAMODE_INT_TO_PCI)
            source |= BOARD_INT_DMA0;
        if (clearDmaHere)
            DmaClearInterrupt(pdx, 0);
    }
    if (AllSet(intcsr, PLX_INT_DMA1_ACTIVE | PLX_INT_DMA1_ENABLE))
    {
        if (ReadLocal(pdx, PCI9054_DMA1_MODE) & PCI9054_DMAMODE_INT_TO_PCI)
            source |= BOARD_INT_DMA1;
        if (clearDmaHere)
            DmaClearInterrupt(pdx, 1);
    }
    if ((ReadLocal(pdx, PCI9054_OUTPOST_INT_STAT) & PCI9054_OUTPOST_INT) &&
        !(ReadLocal(pdx, PCI9054_OUTPOST_INT_MASK) & PCI9054_OUTPOST_INT))
        source |= BOARD_INT_OUTPOST;
    if (!source)
        return FALSE;

    WriteLocal(pdx, PCI9054_INT_CTRL_STAT, ReadLocal(pdx, PCI9054_INT_CTRL_STAT) & ~PCI9054_INT_PCI_ENABLE);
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
    const BOOLEAN clearDmaHere = BoardCodeHas(code, BOARD_F_DMA_CLEAR_IN_ISR);

    if (!DpcEnter(pdx))
        return;
    if (source & BOARD_INT_LOCAL)
    {
        if (pdx->bService == 1 && g_ServiceCore.HwIsr9054)
            g_ServiceCore.HwIsr9054(pdx);
        IsrSynchronizedRegisterModify(pdx, PCI9054_INT_CTRL_STAT, 0, PCI9054_INT_LOCAL_ENABLE);
    }
    if (source & BOARD_INT_DOORBELL)
        WriteLocal(pdx, PCI9054_LOCAL_DOORBELL, ReadLocal(pdx, PCI9054_LOCAL_DOORBELL));
    if (source & BOARD_INT_PCI_ABORT)
    {
        ULONG status = 0;
        if (NT_SUCCESS(PlxPciConfigRead(&pdx->Kit, PCI_CONFIG_COMMAND_STATUS, &status, sizeof status)))
            PlxPciConfigWrite(&pdx->Kit, PCI_CONFIG_COMMAND_STATUS, &status, sizeof status);
    }
    if (source & BOARD_INT_DMA0)
        DpcDmaDone(pdx, 0, !clearDmaHere);
    if (source & BOARD_INT_DMA1)
        DpcDmaDone(pdx, 1, !clearDmaHere);
    if (source & BOARD_INT_OUTPOST)
        WriteLocal(pdx, PCI9054_OUTPOST_INT_MASK, PCI9054_OUTPOST_INT);
    // Still under IsrLock, so that a stop that has taken the lock finds no
    // deferred routine left that touches the bridge.
    IsrSynchronizedIntEnable(pdx);
    KeReleaseSpinLockFromDpcLevel(&pdx->IsrLock);
}
