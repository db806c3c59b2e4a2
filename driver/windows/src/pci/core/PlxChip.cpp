// Bridge registers: the checked register write, chip identification, the
// per-bridge routine tables, and the bit-banged serial EEPROM.
#include "core/PlxChip.h"
#include "core/Isr.h"

#define ChipPrint(...) DbgPrint("KVdev: " __VA_ARGS__)

namespace {

const ULONG EE_CLOCK = 0x01000000;
const ULONG EE_SELECT = 0x02000000;
const ULONG EE_DATA_IN = 0x04000000;
const ULONG EE_DATA_OUT = 0x08000000;
const ULONG EE_READ_ENABLE = 0x80000000;

ULONG ReadLocal(PDEVICE_EXTENSION pdx, ULONG offset) { return PlxRegRead(&pdx->Kit, offset); }
VOID WriteLocal(PDEVICE_EXTENSION pdx, ULONG offset, ULONG value) { PlxRegWrite(&pdx->Kit, offset, value); }

// ---- per-bridge routines (slots 1, 2, 3, 6) ----------------------------------

VOID IntOn905x(PDEVICE_EXTENSION pdx) { PlxChipPciInterruptEnable(&pdx->Kit, 0x4C, 1UL << 6); }
VOID IntOff905x(PDEVICE_EXTENSION pdx) { PlxChipPciInterruptDisable(&pdx->Kit, 0x4C, 1UL << 6); }
VOID IntOn9054(PDEVICE_EXTENSION pdx) { PlxChipPciInterruptEnable(&pdx->Kit, 0x68, 0x900); }
VOID IntOff9054(PDEVICE_EXTENSION pdx) { PlxChipPciInterruptDisable(&pdx->Kit, 0x68, 1UL << 8); }
VOID Reset905x(PDEVICE_EXTENSION pdx) { PlxChipReset(&pdx->Kit, 0x50); }
VOID Reset9054(PDEVICE_EXTENSION pdx) { PlxChipReset(&pdx->Kit, 0x6C); }
VOID CommonBufferNotifyNone(PDEVICE_EXTENSION, ULONG, ULONG) {}
VOID CommonBufferNotify9054(PDEVICE_EXTENSION pdx, ULONG address, ULONG size)
{
    // Mailboxes 3 and 4 tell the local side where the common buffer is.
    PlxChipMailboxWrite(&pdx->Kit, 3, address);
    PlxChipMailboxWrite(&pdx->Kit, 4, size);
}

} // namespace

BOOLEAN PlxChipSynchronizedIntDisable(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    if (pdx->ChipOps.PciIntDisable)
        pdx->ChipOps.PciIntDisable(pdx);
    return TRUE;
}

BOOLEAN PlxChipSynchronizedIntEnable(PVOID context)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(context);
    if (pdx->ChipOps.PciIntEnable)
        pdx->ChipOps.PciIntEnable(pdx);
    return TRUE;
}

VOID PlxChipSetup(PDEVICE_EXTENSION pdx)
{
    RtlZeroMemory(&pdx->ChipOps, sizeof pdx->ChipOps);
    switch (pdx->ChipType)
    {
    case 0x9030:
    case 0x9050:
    case 0x9052:
        pdx->wEepromCtrlReg = 0x50;
        pdx->wRegBound = pdx->ChipType == 0x9030 ? 120 : 84;
        pdx->ChipOps.PciIntEnable = IntOn905x;
        pdx->ChipOps.PciIntDisable = IntOff905x;
        pdx->ChipOps.BridgeReset = Reset905x;
        pdx->ChipOps.CommonBufferNotify = CommonBufferNotifyNone;
        break;
    default:
        pdx->wEepromCtrlReg = 0x6C;
        pdx->wRegBound = 256;
        pdx->ChipOps.PciIntEnable = IntOn9054;
        pdx->ChipOps.PciIntDisable = IntOff9054;
        pdx->ChipOps.BridgeReset = Reset9054;
        pdx->ChipOps.CommonBufferNotify = CommonBufferNotify9054;
        break;
    }
    // Slot 0 and the deferred routine.
    IsrChipSetup(pdx);
}

BOOLEAN PlxEepromIsCs66(PDEVICE_EXTENSION pdx)
{
    return pdx->ChipType == 0x9030 || pdx->ChipType == 0x9054;
}

ULONG PlxRegisterWrite(PDEVICE_EXTENSION pdx, USHORT offset, ULONG value)
{
    if ((offset & 3) != 0 || offset >= pdx->wRegBound)
    {
        ChipPrint("ERROR - invalid register offset (0x%x)\n", (unsigned)offset);
        return ApiInvalidOffset;
    }
    WriteLocal(pdx, offset, value);
    return ApiSuccess;
}

VOID PlxChipTypeGet(PDEVICE_EXTENSION pdx, PULONG chipType, PUCHAR revision)
{
    ULONG first = ReadLocal(pdx, 4);
    WriteLocal(pdx, 4, first | 0xFF000000);
    ULONG second = ReadLocal(pdx, 4);
    WriteLocal(pdx, 4, first);

    *chipType = 0;
    *revision = 0;
    if ((second & 0xFF000000) == 0)
        return;
    if ((second & 0xF0000000) != 0xF0000000)
    {
        ULONG capabilities = PlxPciConfigReadDword(&pdx->Kit, 0x34);
        if (capabilities != 0 && capabilities != 0xFFFFFFFF)
        {
            *chipType = 0x9030;
            *revision = 1;
        }
        else
        {
            *chipType = 0x9050;
            *revision = (PlxPciConfigReadDword(&pdx->Kit, 0x08) & 0xF) == 2 ? 2 : 1;
        }
        return;
    }
    ULONG id = ReadLocal(pdx, 0x70);
    ULONG rev = ReadLocal(pdx, 0x74);
    switch (id)
    {
    case 0x905410B5:
        *chipType = 0x9054;
        if (rev == 10)
            *revision = (PlxPciConfigReadDword(&pdx->Kit, 0x08) & 0xF) == 11 ? 0xAB : 0xAA;
        else if (rev == 12)
            *revision = 0xAC;
        else
            *revision = UCHAR(rev);
        break;
    case 0x908010B5:
        *chipType = 0x9080;
        *revision = UCHAR(rev);
        break;
    case 0x905610B5:
        *chipType = 0x9056;
        *revision = UCHAR(rev);
        break;
    case 0x965610B5:
        *chipType = 0x9656;
        *revision = UCHAR(rev);
        break;
    default:
        break;
    }
}

// ---- serial EEPROM ----------------------------------------------------------------

VOID EepromClock(PDEVICE_EXTENSION pdx)
{
    ULONG reg = pdx->wEepromCtrlReg;
    ULONG value = ReadLocal(pdx, reg);
    WriteLocal(pdx, reg, value | EE_CLOCK);
    for (int i = 0; i < 20; ++i)
        value = ReadLocal(pdx, reg);
    WriteLocal(pdx, reg, value & ~EE_CLOCK);
}

VOID EepromSendCommand(PDEVICE_EXTENSION pdx, ULONG command, UCHAR bits)
{
    ULONG reg = pdx->wEepromCtrlReg;
    ULONG value = ReadLocal(pdx, reg) & ~(EE_CLOCK | EE_SELECT | EE_DATA_IN | EE_DATA_OUT);
    WriteLocal(pdx, reg, value);
    WriteLocal(pdx, reg, value | EE_SELECT);
    for (int i = bits - 1; i >= 0; --i)
    {
        ULONG out = value | EE_SELECT;
        if (command & (1UL << i))
            out |= EE_DATA_IN;
        WriteLocal(pdx, reg, out);
        EepromClock(pdx);
    }
}

BOOLEAN EepromReadByOffset(PDEVICE_EXTENSION pdx, ULONG partType, USHORT offset, PULONG value)
{
    if (partType > 2)
    {
        *value = 0xFFFFFFFF;
        return FALSE;
    }
    ULONG reg = pdx->wEepromCtrlReg;
    ULONG word = offset / 2;
    if (partType == 0)
        EepromSendCommand(pdx, 0x180 + word, 9);
    else
        EepromSendCommand(pdx, 0x600 + word, 11);

    ULONG regValue = ReadLocal(pdx, reg);
    WriteLocal(pdx, reg, regValue | EE_READ_ENABLE | EE_DATA_IN);
    ULONG result = 0;
    ULONG last = 0;
    for (int i = 0; i < 32; ++i)
    {
        EepromClock(pdx);
        for (int k = 0; k < 20; ++k)
            last = ReadLocal(pdx, reg);
        result = (result << 1) | ((last & EE_DATA_OUT) ? 1 : 0);
    }
    WriteLocal(pdx, reg, last & 0x70FFFFFF);
    *value = result;
    return TRUE;
}

// Writes one 16-bit word; FALSE when the part never reported ready.
static BOOLEAN EepromWriteWord(PDEVICE_EXTENSION pdx, ULONG partType, ULONG word, USHORT data)
{
    ULONG reg = pdx->wEepromCtrlReg;
    UCHAR bits = partType == 0 ? 9 : 11;
    EepromSendCommand(pdx, partType == 0 ? 0x130 : 0x4C0, bits);
    EepromSendCommand(pdx, (partType == 0 ? 0x140 : 0x500) + word, bits);

    ULONG value = (ReadLocal(pdx, reg) & ~(EE_CLOCK | EE_SELECT | EE_DATA_IN | EE_DATA_OUT | EE_READ_ENABLE)) |
                  EE_SELECT;
    for (int i = 15; i >= 0; --i)
    {
        ULONG out = value;
        if (data & (1U << i))
            out |= EE_DATA_IN;
        WriteLocal(pdx, reg, out);
        EepromClock(pdx);
    }
    WriteLocal(pdx, reg, value & ~EE_SELECT);
    WriteLocal(pdx, reg, value);
    ULONG last = 0;
    BOOLEAN ready = FALSE;
    for (int poll = 0; poll < 20000; ++poll)
    {
        last = ReadLocal(pdx, reg);
        if (last & EE_DATA_OUT)
        {
            ready = TRUE;
            break;
        }
    }
    EepromSendCommand(pdx, partType == 0 ? 0x100 : 0x400, bits);
    WriteLocal(pdx, reg, last & 0xF0FFFFFF);
    return ready;
}

BOOLEAN EepromWriteByOffset(PDEVICE_EXTENSION pdx, ULONG partType, USHORT offset, ULONG value)
{
    if (partType > 2)
        return FALSE;
    ULONG word = offset / 2;
    BOOLEAN high = EepromWriteWord(pdx, partType, word, USHORT(value >> 16));
    BOOLEAN low = EepromWriteWord(pdx, partType, word + 1, USHORT(value & 0xFFFF));
    if (!high || !low)
        return FALSE;
    // A part that takes the cycles but keeps its old contents (write
    // protected) reports ready all the same: only the read-back tells.
    ULONG back = 0;
    EepromReadByOffset(pdx, partType, offset, &back);
    if (back != value)
    {
        ChipPrint("EEPROM offset %u reads back 0x%08x after writing 0x%08x\n", unsigned(offset), unsigned(back),
                  unsigned(value));
        return FALSE;
    }
    return TRUE;
}
