// I/O-control dispatch and the board-information controls.
#include "frame/IoCtl.h"
#include "bringup/BoardOpen.h"
#include "core/BoardCodes.h"
#include "core/PlxChip.h"
#include "core/PlxRegs.h"
#include "frame/Driver.h"

#define IoPrint(...) DbgPrint("KVdev: " __VA_ARGS__)

namespace
{

struct Request
{
    PDEVICE_EXTENSION pdx;
    PIRP irp;
    PIO_STACK_LOCATION stack;

    ULONG InLength() const { return stack->Parameters.DeviceIoControl.InputBufferLength; }
    ULONG OutLength() const { return stack->Parameters.DeviceIoControl.OutputBufferLength; }
    PUCHAR Buffer() const { return static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer); }
    VOID SetInformation(ULONG_PTR n) const { irp->IoStatus.Information = n; }
    // The one rule for every control that changes the board or its EEPROM
    // (HwInitBoard, HwCloseBoard, the EEPROM write, HwSetUsageMode,
    // HwSetJkWatchDog, HwSetBoardModel): a handle opened for writing.
    BOOLEAN MayChangeBoard() const { return stack->FileObject && stack->FileObject->WriteAccess; }
};

NTSTATUS HwGetErrMsg(const Request& r)
{
    r.SetInformation(0);
    if (r.OutLength() < 400 || !r.Buffer() || !r.pdx->LastError.Buffer)
        return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(r.Buffer(), r.pdx->LastError.Buffer, 400);
    r.SetInformation(400);
    return STATUS_SUCCESS;
}

NTSTATUS HwGetSerialNum(const Request& r)
{
    if (r.OutLength() < sizeof(ULONG))
    {
        IoPrint("HwGetSerialNum:Error!OutLength<ULONG \n");
        return STATUS_INVALID_PARAMETER;
    }
    ULONG d = 0;
    EepromReadByOffset(r.pdx, PlxEepromPartType(r.pdx), PlxEepromSerialOffset(r.pdx), &d);
    ULONG serial = (d << 16) + (d >> 16);
    RtlCopyMemory(r.Buffer(), &serial, sizeof serial);
    IoPrint("HwGetSerialNum:Serial=%d\n", (int)serial);
    r.SetInformation(4);
    return STATUS_SUCCESS;
}

NTSTATUS HwGetChType(const Request& r)
{
    if (r.OutLength() < sizeof(ULONG))
        return STATUS_INVALID_PARAMETER;
    ULONG zero = 0;
    RtlCopyMemory(r.Buffer(), &zero, sizeof zero);
    r.SetInformation(4);
    return STATUS_SUCCESS;
}

NTSTATUS HwGetVersion(const Request& r)
{
    if (r.OutLength() < 8)
    {
        IoPrint("HwGetVersion:Error:OutLength<%d\n", 8);
        return STATUS_INVALID_PARAMETER;
    }
    const USHORT version[4] = {4, 0, 0, 0};
    RtlCopyMemory(r.Buffer(), version, sizeof version);
    r.SetInformation(8);
    return STATUS_SUCCESS;
}

// Writes bytes to the caller's own buffer (METHOD_NEITHER): the address is
// a user address, probed and written inside a guarded region. An output
// buffer shorter than the value is refused before anything is written.
NTSTATUS WriteUserBytes(const Request& r, const VOID* data, ULONG length)
{
    PVOID user = r.irp->UserBuffer;
    if (r.OutLength() < length)
        return STATUS_INVALID_PARAMETER;
    return kernel::guarded(
        [&]
        {
            ProbeForWrite(user, length, 1);
            RtlCopyMemory(user, data, length);
        });
}

NTSTATUS HwGetBoardModel(const Request& r)
{
    if (!r.irp->UserBuffer)
    {
        IoPrint("HwGetBoardModel:Error!OutBufisNULL!\n");
        return STATUS_INVALID_PARAMETER;
    }
    ULONG d = 0;
    EepromReadByOffset(r.pdx, PlxEepromPartType(r.pdx), PlxEepromCodeOffset(r.pdx), &d);
    USHORT model = USHORT(d >> 16);
    if (!NT_SUCCESS(WriteUserBytes(r, &model, sizeof model)))
        return STATUS_INVALID_PARAMETER;
    IoPrint("HwGetBoardModel:Model%x %08x\n", (unsigned)model, (unsigned)d);
    r.SetInformation(4);
    return STATUS_SUCCESS;
}

NTSTATUS HwGetDeviceLocation(const Request& r)
{
    if (!r.irp->UserBuffer)
        return STATUS_INVALID_PARAMETER;
    UCHAR location[2] = {r.pdx->Device.BusNumber, r.pdx->Device.SlotNumber};
    if (!NT_SUCCESS(WriteUserBytes(r, location, sizeof location)))
        return STATUS_INVALID_PARAMETER;
    IoPrint("TheBus:%d,Slot:%d\n", (int)location[0], (int)location[1]);
    r.SetInformation(2);
    return STATUS_SUCCESS;
}

NTSTATUS HwRdWtEeprom(const Request& r)
{
    if (r.InLength() < 17)
    {
        IoPrint("HwRdWtEepromfatalerror:dwInLentoosmall\n");
        return STATUS_INVALID_PARAMETER;
    }
    PUCHAR buffer = r.Buffer();
    UCHAR op = buffer[0];
    if (op != 0 && op != 1)
    {
        IoPrint("HwRdWtEepromfatalerror:operationnotsupport\n");
        return STATUS_INVALID_PARAMETER;
    }
    if (r.OutLength() < 17)
    {
        IoPrint("HwRdWtEepromfatalerror:dwOutLentoosmall\n");
        return STATUS_INVALID_PARAMETER;
    }
    static const USHORT cs66Offsets[EEPROM_USER_WORDS_66] = {EEPROM_USER0_OFFSET_66, EEPROM_USER1_OFFSET_66};
    static const USHORT cs46Offsets[EEPROM_USER_WORDS_46] = {EEPROM_USER0_OFFSET_46, EEPROM_USER1_OFFSET_46,
                                                             EEPROM_USER2_OFFSET_46, EEPROM_USER3_OFFSET_46};
    const BOOLEAN cs66 = PlxEepromIsCs66(r.pdx);
    const USHORT* offsets = cs66 ? cs66Offsets : cs46Offsets;
    ULONG count = cs66 ? EEPROM_USER_WORDS_66 : EEPROM_USER_WORDS_46;
    if (op == 1)
    {
        if (!r.MayChangeBoard())
            return STATUS_ACCESS_DENIED;
        for (ULONG i = 0; i < count; ++i)
        {
            ULONG value;
            RtlCopyMemory(&value, buffer + 1 + i * 4, sizeof value);
            if (!EepromWriteByOffset(r.pdx, PlxEepromPartType(r.pdx), offsets[i], value))
            {
                IoPrint("HwRdWtEepromfatalerror:EEPROM write failed\n");
                return STATUS_INVALID_PARAMETER;
            }
        }
    }
    else
    {
        for (ULONG i = 0; i < count; ++i)
        {
            ULONG value = 0;
            EepromReadByOffset(r.pdx, PlxEepromPartType(r.pdx), offsets[i], &value);
            RtlCopyMemory(buffer + i * 4, &value, sizeof value);
        }
    }
    r.SetInformation(17);
    return STATUS_SUCCESS;
}

NTSTATUS HwSetUsageMode(const Request& r)
{
    if (r.InLength() < 2)
    {
        IoPrint("HwSetUsageModefatalerror:dwInLentoosmall\n");
        return STATUS_INVALID_PARAMETER;
    }
    if (!r.MayChangeBoard())
        return STATUS_ACCESS_DENIED;
    r.pdx->ucUsageMode = BoardTakesUsageMode(r.pdx->Device.DeviceId) ? r.Buffer()[0] : 0;
    r.pdx->ucUsageMode2 = r.Buffer()[1];
    r.SetInformation(1);
    return STATUS_SUCCESS;
}

struct WatchdogDisarm
{
    PDEVICE_EXTENSION pdx;
};

BOOLEAN WatchdogDisarmSynchronized(PVOID context)
{
    PDEVICE_EXTENSION pdx = static_cast<WatchdogDisarm*>(context)->pdx;
    PlxRegWrite(&pdx->Kit, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pdx, BOARD_REG_WATCHDOG, 0);
    return TRUE;
}

NTSTATUS HwSetJkWatchDog(const Request& r)
{
    if (r.InLength() < 2)
    {
        IoPrint("HwSetJkWatchDog:dwInLentoosmall\n");
        return STATUS_INVALID_PARAMETER;
    }
    if (!r.MayChangeBoard())
        return STATUS_ACCESS_DENIED;
    UCHAR type = r.Buffer()[0];
    UCHAR enable = r.Buffer()[1];
    IoPrint("HwSetJkWatchDog:type=%d,en=%d\n", (int)type, (int)enable);
    PBOARD board = r.pdx->pBoard;
    if (!board)
    {
        IoPrint("HwSetJkWatchDog:board not open\n");
        return STATUS_DEVICE_NOT_READY;
    }
    if (type != 0)
    {
        board->ucWdKickReq = board->ucWdKickSeen == 1 ? 0 : 1;
    }
    else if (enable != 0)
    {
        board->ucWdKickReq = 1;
        board->ucWdKickSeen = 0;
        board->bWatchDog = 1;
    }
    else
    {
        board->bWatchDog = 0;
        board->bWatchDogActive = 0;
        // Register 4 also pages the board window for the tick: change it
        // only where no tick runs, under IsrLock (the deferred routines' tick
        // on 9050, 9052 and 9054 boards) and synchronised with the interrupt
        // routine (the 9030 boards' tick).
        WatchdogDisarm ctx{r.pdx};
        KIRQL irql;
        KeAcquireSpinLock(&r.pdx->IsrLock, &irql);
        if (r.pdx->pInterrupt)
            KeSynchronizeExecution(r.pdx->pInterrupt, WatchdogDisarmSynchronized, &ctx);
        else
            WatchdogDisarmSynchronized(&ctx);
        KeReleaseSpinLock(&r.pdx->IsrLock, irql);
    }
    r.SetInformation(1);
    return STATUS_SUCCESS;
}

NTSTATUS HwSetBoardModel(const Request& r)
{
    if (r.InLength() < 4)
    {
        IoPrint("HwSetBoardModel fatal Error:dwInLen too small\n");
        return STATUS_INVALID_PARAMETER;
    }
    if (!r.MayChangeBoard())
        return STATUS_ACCESS_DENIED;
    ULONG value;
    RtlCopyMemory(&value, r.Buffer(), sizeof value);
    if (!EepromWriteByOffset(r.pdx, PlxEepromPartType(r.pdx), PlxEepromCodeOffset(r.pdx), value))
    {
        IoPrint("HwSetBoardModel fatal Error:EEPROM write failed\n");
        return STATUS_INVALID_PARAMETER;
    }
    r.SetInformation(1);
    return STATUS_SUCCESS;
}

NTSTATUS HwInitBoardByChip(const Request& r)
{
    if (!r.MayChangeBoard())
        return STATUS_ACCESS_DENIED;
    if (r.pdx->ChipType == 0x9054)
        return HwInitBoard8et(r.pdx, r.irp);
    return HwInitBoard(r.pdx, r.irp);
}

NTSTATUS HwCloseBoardRequest(const Request& r)
{
    if (!r.MayChangeBoard())
        return STATUS_ACCESS_DENIED;
    // The close returns no bytes, also when no board is open: the request's
    // buffer, which holds its input, must not go back to the caller.
    r.SetInformation(0);
    return HwCloseBoardByChip(r.pdx, r.irp);
}

// A device whose start did not finish has no mapped bridge registers or board
// window to answer from.
BOOLEAN DeviceStarted(PDEVICE_EXTENSION pdx)
{
    return pdx->Kit.PciBar[0].pVa != nullptr && pdx->pRegBase != 0;
}

} // namespace

NTSTATUS HwCloseBoardByChip(PDEVICE_EXTENSION pdx, PIRP irp)
{
    if (pdx->ChipType == 0x9054)
        return HwCloseBoard8et(pdx, irp);
    return HwCloseBoard(pdx, irp);
}

VOID HwCloseBoardForStop(PDEVICE_EXTENSION pdx)
{
    if (pdx->pBoard)
        HwCloseBoardByChip(pdx, nullptr);
}

NTSTATUS DispatchIoControl(PDEVICE_OBJECT fdo, PIRP irp)
{
    auto* pdx = static_cast<PDEVICE_EXTENSION>(fdo->DeviceExtension);
    Request r{pdx, irp, IoGetCurrentIrpStackLocation(irp)};
    irp->IoStatus.Information = 64;

    if (!PlxLockDevice(&pdx->Kit))
        return PlxCompleteIrpWithInformation(irp, STATUS_DELETE_PENDING, 0);
    IoPrint("Received PLX message (IRP=0x%p) ===> ", (void*)irp);

    // One control at a time per device: the EEPROM sequences and the board
    // record must not be shared by two requests.
    FrameLock(pdx);
    NTSTATUS status;
    ULONG code = r.stack->Parameters.DeviceIoControl.IoControlCode;
    if (pdx->bHardwareGone && code != IOCTL_HwGetErrMsg)
    {
        status = STATUS_DEVICE_REMOVED;
    }
    else if (!DeviceStarted(pdx) && code != IOCTL_HwGetErrMsg)
    {
        status = STATUS_DEVICE_NOT_READY;
    }
    else
    {
        switch (code)
        {
        case IOCTL_HwInitBoard:
            status = HwInitBoardByChip(r);
            break;
        case IOCTL_HwCloseBoard:
            status = HwCloseBoardRequest(r);
            break;
        case IOCTL_HwGetErrMsg:
            status = HwGetErrMsg(r);
            break;
        case IOCTL_HwGetSerialNum:
            status = HwGetSerialNum(r);
            break;
        case IOCTL_HwGetChType:
            status = HwGetChType(r);
            break;
        case IOCTL_HwGetVersion:
            status = HwGetVersion(r);
            break;
        case IOCTL_HwGetBoardModel:
            status = HwGetBoardModel(r);
            break;
        case IOCTL_HwGetDeviceLocation:
            status = HwGetDeviceLocation(r);
            break;
        case IOCTL_HwRdWtEeprom:
            status = HwRdWtEeprom(r);
            break;
        case IOCTL_HwSetUsageMode:
            status = HwSetUsageMode(r);
            break;
        case IOCTL_HwSetJkWatchDog:
            status = HwSetJkWatchDog(r);
            break;
        case IOCTL_HwSetBoardModel:
            status = HwSetBoardModel(r);
            break;
        default:
            IoPrint("fatal error @DispatchIoControl() Unsupported IOCTL_HwXxx (0x%08x)\n", (unsigned)code);
            status = STATUS_NOT_IMPLEMENTED;
            break;
        }
    }
    FrameUnlock(pdx);
    PlxUnlockDevice(&pdx->Kit);
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}
