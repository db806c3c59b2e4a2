// Opening and closing a board behind a 9054 bridge: HwInitBoard8et and
// HwCloseBoard8et, which hand the 120e (325), the module board (341) and the
// 32e (384) to their own bring-up and teardown.
#include "bringup/BoardOpen.h"
#include "core/LastError.h"

NTSTATUS HwInitBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    switch (pdx->Device.DeviceId)
    {
    case 325:
        return HwInitBoard120e(pdx, irp);
    case 341:
        return HwInitBoardModule(pdx, irp);
    case 384:
        DbgPrint("HwInitBoard32e called at line:%d\n", __LINE__);
        return HwInitBoard32e(pdx, irp);
    default:
        break;
    }
    BSetLastError(pdx, u"HwInitBoard8et:board bring-up is not available for this board family!");
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS HwCloseBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    switch (pdx->Device.DeviceId)
    {
    case 325:
        return HwCloseBoard120e(pdx, irp);
    case 341:
        return HwCloseBoardModule(pdx, irp);
    case 384:
        return HwCloseBoard32e(pdx, irp);
    default:
        break;
    }
    if (pdx->pBoard == nullptr)
        return STATUS_SUCCESS;
    BSetLastError(pdx, u"HwCloseBoard8et:board teardown is not available!");
    return STATUS_NOT_IMPLEMENTED;
}
