// Opening and closing the 32e board behind its 9054 bridge.
#include "bringup/BoardOpen.h"
#include "core/LastError.h"

NTSTATUS HwInitBoard32e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    BSetLastError(pdx, u"HwInitBoard32e:board bring-up is not available!");
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS HwCloseBoard32e(PDEVICE_EXTENSION pdx, PIRP irp)
{
    (void)irp;
    if (pdx->pBoard == nullptr)
        return STATUS_SUCCESS;
    BSetLastError(pdx, u"HwCloseBoard32e:board teardown is not available!");
    return STATUS_NOT_IMPLEMENTED;
}
