// Bridge registers, chip identification, the per-bridge routine tables and
// the serial EEPROM.
#pragma once

#include "core/DevExt.h"

// Writes a bridge local register; ApiSuccess, or ApiInvalidOffset for an
// offset that is not a multiple of 4 or not below wRegBound.
ULONG PlxRegisterWrite(PDEVICE_EXTENSION pdx, USHORT offset, ULONG value);

VOID PlxChipTypeGet(PDEVICE_EXTENSION pdx, PULONG chipType, PUCHAR revision);
// Sets wEepromCtrlReg, wRegBound and the routine table for ChipType.
VOID PlxChipSetup(PDEVICE_EXTENSION pdx);
// The 9030 and 9054 boards carry the 8-bit-address part (type 2).
BOOLEAN PlxEepromIsCs66(PDEVICE_EXTENSION pdx);
// The part type of the board's EEPROM and the byte offsets of its serial
// number and board code.
ULONG PlxEepromPartType(PDEVICE_EXTENSION pdx);
USHORT PlxEepromSerialOffset(PDEVICE_EXTENSION pdx);
USHORT PlxEepromCodeOffset(PDEVICE_EXTENSION pdx);

BOOLEAN PlxChipSynchronizedIntDisable(PVOID pdx);
BOOLEAN PlxChipSynchronizedIntEnable(PVOID pdx);

VOID EepromClock(PDEVICE_EXTENSION pdx);
VOID EepromSendCommand(PDEVICE_EXTENSION pdx, ULONG command, UCHAR bits);
// EEPROM types 0 (6-bit word address) and 1, 2 (8-bit); another type reads
// 0xFFFFFFFF and returns FALSE.
BOOLEAN EepromReadByOffset(PDEVICE_EXTENSION pdx, ULONG partType, USHORT offset, PULONG value);
// FALSE when a word never became ready, the value does not read back or the
// part type is unknown.
BOOLEAN EepromWriteByOffset(PDEVICE_EXTENSION pdx, ULONG partType, USHORT offset, ULONG value);

// A byte register of the board window (BAR 2); a write is followed by a full
// memory barrier.
inline UCHAR BoardRegisterRead(PDEVICE_EXTENSION pdx, ULONG offset)
{
    return READ_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + offset);
}
inline VOID BoardRegisterWrite(PDEVICE_EXTENSION pdx, ULONG offset, UCHAR value)
{
    WRITE_REGISTER_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(pdx->pRegBase)) + offset, value);
    KeMemoryBarrier();
}
