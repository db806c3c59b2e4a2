// The device frame of the driver.
#pragma once

#include "core/DevExt.h"

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

NTSTATUS DmaAdapterAllocate(PDEVICE_EXTENSION pdx);
NTSTATUS DmaAdapterFree(PDEVICE_EXTENSION pdx);

// Appends a text to the device's last-error string (at most 400 bytes; a text
// that does not fit is cut at the limit).
VOID LastErrorAppend(PDEVICE_EXTENSION pdx, PCWSTR text);

// Serialises the device's I/O controls, cleanup and stop.
VOID FrameLock(PDEVICE_EXTENSION pdx);
VOID FrameUnlock(PDEVICE_EXTENSION pdx);
