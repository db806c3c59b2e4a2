// Opening and closing a board of a family whose bring-up this build does not
// carry: the request fails with a clear status and last-error text.
#include "bringup/BoardOpen.h"
#include "core/LastError.h"

static NTSTATUS BringUpMissing(PDEVICE_EXTENSION pdx, PCWSTR text)
{
    // The text replaces the last failure's: the string holds one failure.
    BSetLastError(pdx, text);
    DbgPrint("KVdev: %ws\n", text);
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS HwInitBoard(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    return BringUpMissing(pdx, u"HwInitBoard:board bring-up is not available for this board family!");
}

NTSTATUS HwInitBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (pdx->Device.DeviceId == 341)
        return HwInitBoardModule(pdx, irp);
    return BringUpMissing(pdx, u"HwInitBoard8et:board bring-up is not available for this board family!");
}

NTSTATUS HwCloseBoard(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    return pdx->pBoard ? BringUpMissing(pdx, u"HwCloseBoard:board teardown is not available!")
                       : STATUS_SUCCESS;
}

NTSTATUS HwCloseBoard8et(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    return pdx->pBoard ? BringUpMissing(pdx, u"HwCloseBoard8et:board teardown is not available!")
                       : STATUS_SUCCESS;
}
