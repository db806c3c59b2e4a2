// I/O-control dispatch and the board-information controls.
#pragma once

#include "core/DevExt.h"
#include "kvioctl.h"

NTSTATUS DispatchIoControl(PDEVICE_OBJECT fdo, PIRP irp);

// Closes the open board through its family's close routine. irp is the
// request being served (null when the device stops).
NTSTATUS HwCloseBoardByChip(PDEVICE_EXTENSION pdx, PIRP irp);
// Closes a board still open when its device stops or is removed.
VOID HwCloseBoardForStop(PDEVICE_EXTENSION pdx);
