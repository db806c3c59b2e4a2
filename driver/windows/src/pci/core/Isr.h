// The bridge interrupt routines (PLX_CHIP_OPS slot 0) and the deferred
// routines they queue, per bridge chip, and the interrupt service cores they
// hand the tick to.
//
// Context of the tick: on 9030 boards the core runs inside the interrupt
// routine at the device IRQL; on 9050, 9052 and 9054 boards the interrupt
// routine only claims, acknowledges, counts and queues BoardDpc, and the core
// runs in the deferred routine at DISPATCH_LEVEL holding IsrLock.
//
// The cores are reached through the driver-wide service table below. An empty
// slot (the default) means the routines only acknowledge and count the tick,
// as they do while bService is 0. The cores install themselves with
// IsrServiceCoreInstall before the first board is brought up.
#pragma once

#include "core/DevExt.h"

// Source word handed from the interrupt routine to the deferred routine.
#define BOARD_INT_LOCAL 0x001     // the board tick (LINTi1 / LINT#)
#define BOARD_INT_LINT2 0x002     // LINTi2 (9050, 9052)
#define BOARD_INT_PCI_ABORT 0x004 // PCI abort (9054)
#define BOARD_INT_DOORBELL 0x008  // local-to-PCI doorbell (9054)
#define BOARD_INT_OUTPOST 0x010   // outbound post queue (9054)
#define BOARD_INT_DMA0 0x020      // DMA channel 0 done
#define BOARD_INT_DMA1 0x040      // DMA channel 1 done
#define BOARD_INT_SOFTWARE 0x200  // software interrupt (9050, 9052)

// An interrupt service core: one call is one 8 ms tick (the cores are the
// services' HwIsr and HwIsr9054).
typedef UCHAR (*PFN_HW_ISR)(PDEVICE_EXTENSION pDevExt);

typedef struct _ISR_SERVICE_CORE
{
    PFN_HW_ISR HwIsr;
    PFN_HW_ISR HwIsr9054;
} ISR_SERVICE_CORE;

// Copies the table (null: every slot empty). Not while a board ticks.
VOID IsrServiceCoreInstall(const ISR_SERVICE_CORE* pCore);
// The same, unless a core is installed already (the driver's own cores at
// load, which leave a core put in before them).
VOID IsrServiceCoreInstallDefault(const ISR_SERVICE_CORE* pCore);

BOOLEAN BoardIsr9030(PKINTERRUPT pInterrupt, PVOID pContext);
BOOLEAN BoardIsr9050(PKINTERRUPT pInterrupt, PVOID pContext);
BOOLEAN BoardIsr9054(PKINTERRUPT pInterrupt, PVOID pContext);
VOID BoardDpc9050(PKDPC pDpc, PVOID pContext, PVOID pSource, PVOID pUnused);
VOID BoardDpc9054(PKDPC pDpc, PVOID pContext, PVOID pSource, PVOID pUnused);

// Installs slot 0 and initialises BoardDpc for pDevExt->ChipType (the 9030
// queues no deferred routine).
VOID IsrChipSetup(PDEVICE_EXTENSION pDevExt);

// The last steps of a 9054 bring-up, in the one order that cannot lose the
// tick: bService := 1, then the board's tick on (bridge local register 4 :=
// 1, board register tickRegister := tickOn), under IsrLock. The 9054
// interrupt routine takes a tick by turning the board's tick off and only
// the service core turns it on again: a tick taken while bService is 0
// leaves it off until these steps, so the tick must not be turned on before
// bService is 1.
VOID IsrServiceStart(PDEVICE_EXTENSION pDevExt, ULONG tickRegister, UCHAR tickOn);

// Bridge register read-modify-write, (value | set) & ~clear, excluding the
// interrupt routine: through KeSynchronizeExecution when an interrupt is
// connected, else directly (no interrupt routine can run then).
VOID IsrSynchronizedRegisterModify(PDEVICE_EXTENSION pDevExt, ULONG offset, ULONG set, ULONG clear);
// PLX_CHIP_OPS slot 1 (bridge PCI interrupt on), the same way.
VOID IsrSynchronizedIntEnable(PDEVICE_EXTENSION pDevExt);
