// Opening and closing a board: the bring-up and teardown per bridge family,
// reached from the I/O controls HwInitBoard and HwCloseBoard (HwInitBoard8et
// and HwCloseBoard8et serve the boards behind a 9054).
#pragma once

#include "core/DevExt.h"

NTSTATUS HwInitBoard(PDEVICE_EXTENSION pdx, PIRP irp);
NTSTATUS HwInitBoard8et(PDEVICE_EXTENSION pdx, PIRP irp);
NTSTATUS HwCloseBoard(PDEVICE_EXTENSION pdx, PIRP irp);
// The analog module board (code 341), which HwInitBoard8et hands over.
NTSTATUS HwInitBoardModule(PDEVICE_EXTENSION pdx, PIRP irp);
// The module board's line step at the end of its bring-up, by module kind:
// the E&M module's CPLD writes, or the initialiser of its line interfaces.
VOID ModuleLineStep(PDEVICE_EXTENSION pdx);
NTSTATUS HwCloseBoard8et(PDEVICE_EXTENSION pdx, PIRP irp);
