// Bridge registers: the checked register write, chip identification, the
// per-bridge routine tables, and the bit-banged serial EEPROM.
#include "core/PlxChip.h"
#include "core/Isr.h"
#include "core/PlxRegs.h"

#define ChipPrint(...) DbgPrint("KVdev: " __VA_ARGS__)

namespace
{

ULONG ReadLocal(PDEVICE_EXTENSION pdx, ULONG offset)
{
    return PlxRegRead(&pdx->Kit, offset);
}
VOID WriteLocal(PDEVICE_EXTENSION pdx, ULONG offset, ULONG value)
{
    PlxRegWrite(&pdx->Kit, offset, value);
}

// ---- per-bridge routines (slots 1, 2, 3, 6) ----------------------------------

VOID IntOn905x(PDEVICE_EXTENSION pdx)
{
    PlxChipPciInterruptEnable(&pdx->Kit, PCI905X_INT_CTRL_STAT, PCI905X_INT_PCI_ENABLE);
}
VOID IntOff905x(PDEVICE_EXTENSION pdx)
{
    PlxChipPciInterruptDisable(&pdx->Kit, PCI905X_INT_CTRL_STAT, PCI905X_INT_PCI_ENABLE);
}
VOID IntOn9054(PDEVICE_EXTENSION pdx)
{
    PlxChipPciInterruptEnable(&pdx->Kit, PCI9054_INT_CTRL_STAT,
                              PCI9054_INT_PCI_ENABLE | PCI9054_INT_LOCAL_ENABLE);
}
VOID IntOff9054(PDEVICE_EXTENSION pdx)
{
    PlxChipPciInterruptDisable(&pdx->Kit, PCI9054_INT_CTRL_STAT, PCI9054_INT_PCI_ENABLE);
}
VOID Reset905x(PDEVICE_EXTENSION pdx)
{
    PlxChipReset(&pdx->Kit, PCI905X_EEPROM_CTRL);
}
VOID Reset9054(PDEVICE_EXTENSION pdx)
{
    PlxChipReset(&pdx->Kit, PCI9054_EEPROM_CTRL_STAT);
}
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
        pdx->wEepromCtrlReg = PCI905X_EEPROM_CTRL;
        pdx->wRegBound = pdx->ChipType == 0x9030 ? PCI9030_REG_BOUND : PCI9050_REG_BOUND;
        pdx->ChipOps.PciIntEnable = IntOn905x;
        pdx->ChipOps.PciIntDisable = IntOff905x;
        pdx->ChipOps.BridgeReset = Reset905x;
        pdx->ChipOps.CommonBufferNotify = CommonBufferNotifyNone;
        break;
    default:
        pdx->wEepromCtrlReg = PCI9054_EEPROM_CTRL_STAT;
        pdx->wRegBound = PCI9054_REG_BOUND;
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

ULONG PlxEepromPartType(PDEVICE_EXTENSION pdx)
{
    return PlxEepromIsCs66(pdx) ? EEPROM_PART_66 : EEPROM_PART_46;
}

USHORT PlxEepromSerialOffset(PDEVICE_EXTENSION pdx)
{
    return PlxEepromIsCs66(pdx) ? EEPROM_SERIAL_OFFSET_66 : EEPROM_SERIAL_OFFSET_46;
}

USHORT PlxEepromCodeOffset(PDEVICE_EXTENSION pdx)
{
    return PlxEepromIsCs66(pdx) ? EEPROM_CODE_OFFSET_66 : EEPROM_CODE_OFFSET_46;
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
    ULONG first = ReadLocal(pdx, PLX_SPACE0_REMAP);
    WriteLocal(pdx, PLX_SPACE0_REMAP, first | PLX_REMAP_TOP_BYTE);
    ULONG second = ReadLocal(pdx, PLX_SPACE0_REMAP);
    WriteLocal(pdx, PLX_SPACE0_REMAP, first);

    *chipType = 0;
    *revision = 0;
    if ((second & PLX_REMAP_TOP_BYTE) == 0)
        return;
    if ((second & PLX_REMAP_TOP_NIBBLE) != PLX_REMAP_TOP_NIBBLE)
    {
        ULONG capabilities = PlxPciConfigReadDword(&pdx->Kit, PCI_CONFIG_CAPABILITY_PTR);
        if (capabilities != 0 && capabilities != 0xFFFFFFFF)
        {
            *chipType = 0x9030;
            *revision = 1;
        }
        else
        {
            *chipType = 0x9050;
            *revision = (PlxPciConfigReadDword(&pdx->Kit, PCI_CONFIG_CLASS_REVISION) & 0xF) == PCI9052_PCI_REV
                            ? 2
                            : 1;
        }
        return;
    }
    ULONG id = ReadLocal(pdx, PCI9054_PERM_VENDOR_ID);
    ULONG rev = ReadLocal(pdx, PCI9054_REVISION_ID);
    switch (id)
    {
    case PCI9054_HARD_ID:
        *chipType = 0x9054;
        if (rev == PCI9054_HARD_REV_AA_AB)
            *revision =
                (PlxPciConfigReadDword(&pdx->Kit, PCI_CONFIG_CLASS_REVISION) & 0xF) == PCI9054_PCI_REV_AB
                    ? 0xAB
                    : 0xAA;
        else if (rev == PCI9054_HARD_REV_AC)
            *revision = 0xAC;
        else
            *revision = UCHAR(rev);
        break;
    case PCI9080_HARD_ID:
        *chipType = 0x9080;
        *revision = UCHAR(rev);
        break;
    case PCI9056_HARD_ID:
        *chipType = 0x9056;
        *revision = UCHAR(rev);
        break;
    case PCI9656_HARD_ID:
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
    WriteLocal(pdx, reg, value | PLX_EE_CLOCK);
    for (int i = 0; i < 20; ++i)
        value = ReadLocal(pdx, reg);
    WriteLocal(pdx, reg, value & ~PLX_EE_CLOCK);
}

VOID EepromSendCommand(PDEVICE_EXTENSION pdx, ULONG command, UCHAR bits)
{
    ULONG reg = pdx->wEepromCtrlReg;
    ULONG value = ReadLocal(pdx, reg) & ~(PLX_EE_CLOCK | PLX_EE_SELECT | PLX_EE_DATA_IN | PLX_EE_DATA_OUT);
    WriteLocal(pdx, reg, value);
    WriteLocal(pdx, reg, value | PLX_EE_SELECT);
    for (int i = bits - 1; i >= 0; --i)
    {
        ULONG out = value | PLX_EE_SELECT;
        if (command & (1UL << i))
            out |= PLX_EE_DATA_IN;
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
    if (partType == EEPROM_PART_46)
        EepromSendCommand(pdx, EE46_CMD_READ + word, EE46_CMD_BITS);
    else
        EepromSendCommand(pdx, EE66_CMD_READ + word, EE66_CMD_BITS);

    ULONG regValue = ReadLocal(pdx, reg);
    WriteLocal(pdx, reg, regValue | PLX_EE_READ_ENABLE | PLX_EE_DATA_IN);
    ULONG result = 0;
    ULONG last = 0;
    for (int i = 0; i < 32; ++i)
    {
        EepromClock(pdx);
        for (int k = 0; k < 20; ++k)
            last = ReadLocal(pdx, reg);
        result = (result << 1) | ((last & PLX_EE_DATA_OUT) ? 1 : 0);
    }
    WriteLocal(pdx, reg, last & ~(PLX_EE_BITS | PLX_EE_READ_ENABLE));
    *value = result;
    return TRUE;
}

// Writes one 16-bit word; FALSE when the part never reported ready.
static BOOLEAN EepromWriteWord(PDEVICE_EXTENSION pdx, ULONG partType, ULONG word, USHORT data)
{
    ULONG reg = pdx->wEepromCtrlReg;
    const BOOLEAN part46 = partType == EEPROM_PART_46;
    UCHAR bits = part46 ? EE46_CMD_BITS : EE66_CMD_BITS;
    EepromSendCommand(pdx, part46 ? EE46_CMD_WRITE_ENABLE : EE66_CMD_WRITE_ENABLE, bits);
    EepromSendCommand(pdx, (part46 ? EE46_CMD_WRITE : EE66_CMD_WRITE) + word, bits);

    ULONG value = (ReadLocal(pdx, reg) &
                   ~(PLX_EE_CLOCK | PLX_EE_SELECT | PLX_EE_DATA_IN | PLX_EE_DATA_OUT | PLX_EE_READ_ENABLE)) |
                  PLX_EE_SELECT;
    for (int i = 15; i >= 0; --i)
    {
        ULONG out = value;
        if (data & (1U << i))
            out |= PLX_EE_DATA_IN;
        WriteLocal(pdx, reg, out);
        EepromClock(pdx);
    }
    WriteLocal(pdx, reg, value & ~PLX_EE_SELECT);
    WriteLocal(pdx, reg, value);
    ULONG last = 0;
    BOOLEAN ready = FALSE;
    for (int poll = 0; poll < 20000; ++poll)
    {
        last = ReadLocal(pdx, reg);
        if (last & PLX_EE_DATA_OUT)
        {
            ready = TRUE;
            break;
        }
    }
    EepromSendCommand(pdx, part46 ? EE46_CMD_WRITE_DISABLE : EE66_CMD_WRITE_DISABLE, bits);
    WriteLocal(pdx, reg, last & ~PLX_EE_BITS);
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
        ChipPrint("EEPROM offset %u reads back 0x%08x after writing 0x%08x\n", unsigned(offset),
                  unsigned(back), unsigned(value));
        return FALSE;
    }
    return TRUE;
}
