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
// The 120e (325) and the 32e (384), which HwInitBoard8et and HwCloseBoard8et
// hand over.
NTSTATUS HwInitBoard120e(PDEVICE_EXTENSION pdx, PIRP irp);
NTSTATUS HwCloseBoard120e(PDEVICE_EXTENSION pdx, PIRP irp);
NTSTATUS HwInitBoard32e(PDEVICE_EXTENSION pdx, PIRP irp);
NTSTATUS HwCloseBoard32e(PDEVICE_EXTENSION pdx, PIRP irp);
