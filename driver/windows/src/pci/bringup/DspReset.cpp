// DSP reset and boot mode of the host-port boards.
#include "bringup/Firmware.h"
#include "core/BoardFirmware.h"
#include "core/PlxChip.h"

namespace
{

VOID CtrlWrite(PDEVICE_EXTENSION pDevExt, ULONG off, UCHAR value)
{
    BoardRegisterWrite(pDevExt, off, value);
}

VOID StallMs(ULONG ms)
{
    for (ULONG i = 0; i < ms; ++i)
        KeStallExecutionProcessor(1000);
}

BOOLEAN SmallWindow(PDEVICE_EXTENSION pDevExt)
{
    return pDevExt->dwRegSize == 256;
}

// Offset 2 and the boot register: 0x20, 0, 0x20, then 4, 12, 4.
VOID SmallWindowReset(PDEVICE_EXTENSION pDevExt, ULONG off)
{
    CtrlWrite(pDevExt, off, 0x20);
    CtrlWrite(pDevExt, off, 0);
    CtrlWrite(pDevExt, off, 0x20);
    CtrlWrite(pDevExt, DSP_BOOT_REG, 4);
    CtrlWrite(pDevExt, DSP_BOOT_REG, 12);
    CtrlWrite(pDevExt, DSP_BOOT_REG, 4);
}

} // namespace

ULONG DspCtrlOffset(PDEVICE_EXTENSION pDevExt)
{
    switch (BoardFirmwareRow(pDevExt->Device.DeviceId)->ucDspCtrl)
    {
    case FW_DSPCTRL_32:
        return 32;
    case FW_DSPCTRL_10:
        return 10;
    default:
        return SmallWindow(pDevExt) ? 2 : 10;
    }
}

VOID ResetBoardOnInit(PDEVICE_EXTENSION pDevExt)
{
    const ULONG r = DspCtrlOffset(pDevExt);
    if (r == 32)
    {
        PulseDspReset(pDevExt);
        return;
    }
    if (r == 2)
    {
        SmallWindowReset(pDevExt, 2);
        return;
    }
    CtrlWrite(pDevExt, 10, 2);
    CtrlWrite(pDevExt, 10, 0);
    CtrlWrite(pDevExt, 10, 2);
}

VOID PulseDspReset(PDEVICE_EXTENSION pDevExt)
{
    CtrlWrite(pDevExt, 32, 0xFF);
    StallMs(10);
    CtrlWrite(pDevExt, 32, 0);
    StallMs(10);
    CtrlWrite(pDevExt, 32, 0xFF);
}

VOID ResetBoardOnClose(PDEVICE_EXTENSION pDevExt)
{
    const ULONG r = DspCtrlOffset(pDevExt);
    if (r == 2)
    {
        SmallWindowReset(pDevExt, 2);
        return;
    }
    if (BoardFirmwareRow(pDevExt->Device.DeviceId)->wFlags & FW_F_RSERIES_CLOSE)
    {
        CtrlWrite(pDevExt, 2, 0xFF);
        KeStallExecutionProcessor(250);
        CtrlWrite(pDevExt, 2, 0);
        KeStallExecutionProcessor(250);
        CtrlWrite(pDevExt, 2, 0xFF);
        KeStallExecutionProcessor(250);
        return;
    }
    CtrlWrite(pDevExt, r, 2);
    CtrlWrite(pDevExt, r, 0);
    CtrlWrite(pDevExt, r, 2);
}

VOID HoldDspReset(PDEVICE_EXTENSION pDevExt)
{
    const ULONG r = DspCtrlOffset(pDevExt);
    CtrlWrite(pDevExt, r, 0);
    for (ULONG i = 0; i < 50; ++i)
        StallMs(5);
    CtrlWrite(pDevExt, r, 0xFF);
    for (ULONG i = 0; i < 50; ++i)
        StallMs(5);
}

VOID SetDspBootMode(PDEVICE_EXTENSION pDevExt)
{
    const ULONG r = DspCtrlOffset(pDevExt);
    CtrlWrite(pDevExt, r, 0);
    CtrlWrite(pDevExt, r, 12);
}
