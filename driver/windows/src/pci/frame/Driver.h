// The device frame of the driver.
#pragma once

#include "core/DevExt.h"

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

NTSTATUS DmaAdapterAllocate(PDEVICE_EXTENSION pdx);
NTSTATUS DmaAdapterFree(PDEVICE_EXTENSION pdx);

// Serialises the device's I/O controls, cleanup and stop.
VOID FrameLock(PDEVICE_EXTENSION pdx);
VOID FrameUnlock(PDEVICE_EXTENSION pdx);
