// Opening and closing the 120e board behind its 9054 bridge.
#include "bringup/BoardOpen.h"
#include "core/LastError.h"

NTSTATUS HwInitBoard120e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    BSetLastError(pdx, u"HwInitBoard120e:board bring-up is not available!");
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS HwCloseBoard120e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    if (pdx->pBoard == nullptr)
        return STATUS_SUCCESS;
    BSetLastError(pdx, u"HwCloseBoard120e:board teardown is not available!");
    return STATUS_NOT_IMPLEMENTED;
}
