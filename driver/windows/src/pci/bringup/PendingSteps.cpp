// Steps whose routines this build does not carry yet.
#include "bringup/PendingSteps.h"
#include "hw/BinFile.h"
#include "hw/ParamBlocks.h"

namespace
{

VOID Skipped(PCSTR pszStep, USHORT wCode)
{
    DbgPrint("KVdev: %s is not built yet, skipped on board %d\n", pszStep, wCode);
}

USHORT CodeOf(PBOARD pB)
{
    return pB->wBoardMode;
}

USHORT CodeOf(PPCM pPcm)
{
    return pPcm->pBoard != nullptr ? pPcm->pBoard->wBoardMode : 0;
}

} // namespace

VOID Pending_SetDspBootMode(PDEVICE_EXTENSION pDevExt)
{
    Skipped("SetDspBootMode", pDevExt->Device.DeviceId);
}
VOID Pending_ResetBoardOnInit(PDEVICE_EXTENSION pDevExt)
{
    Skipped("ResetBoardOnInit", pDevExt->Device.DeviceId);
}
VOID Pending_HoldDspReset(PDEVICE_EXTENSION pDevExt)
{
    Skipped("HoldDspReset", pDevExt->Device.DeviceId);
}
VOID Pending_PulseDspReset(PDEVICE_EXTENSION pDevExt)
{
    Skipped("PulseDspReset", pDevExt->Device.DeviceId);
}
VOID Pending_ResetBoardOnClose(PDEVICE_EXTENSION pDevExt)
{
    Skipped("ResetBoardOnClose", pDevExt->Device.DeviceId);
}

ULONG Pending_InitDigitalDsp(PBOARD pB)
{
    Skipped("InitDigitalDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitCasDsp(PBOARD pB)
{
    Skipped("InitCasDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitShvDsp(PBOARD pB)
{
    Skipped("InitShvDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitDsp284(PBOARD pB)
{
    Skipped("InitDsp284", CodeOf(pB));
    return 1;
}
ULONG Pending_InitAnalogDsp(PBOARD pB)
{
    Skipped("InitAnalogDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitVESXTKDsp(PBOARD pB)
{
    Skipped("InitVESXTKDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitDsp5502x20(PBOARD pB)
{
    Skipped("InitDsp5502x20", CodeOf(pB));
    return 1;
}

ULONG Pending_InitChCmdSection(PBOARD pB)
{
    Skipped("InitChCmdSection", CodeOf(pB));
    return 1;
}
VOID Pending_io_SS7ClearLinkCtrl(PPCM pPcm)
{
    Skipped("io_SS7ClearLinkCtrl", CodeOf(pPcm));
}


VOID Pending_SaveBinFile(PCUNICODE_STRING pName, const VOID* pBuf, ULONG cbBuf)
{
    static const WCHAR kFolder[] = BIN_FILE_FOLDER;
    WCHAR szPath[ADJUST_FILE_NAME_CHARS + sizeof(kFolder) / sizeof(WCHAR)];
    UNICODE_STRING path;
    path.Buffer = szPath;
    path.Length = 0;
    path.MaximumLength = sizeof(szPath);
    RtlAppendUnicodeToString(&path, kFolder);
    if (!NT_SUCCESS(RtlAppendUnicodeStringToString(&path, pName)))
        return;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb;
    if (!NT_SUCCESS(ZwCreateFile(&h, SYNCHRONIZE | FILE_WRITE_DATA, &oa, &iosb, NULL, FILE_ATTRIBUTE_NORMAL,
                                 0, FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0)))
        return;
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    ZwWriteFile(h, NULL, NULL, NULL, &iosb, const_cast<PVOID>(pBuf), cbBuf, &offset, NULL);
    ZwClose(h);
}
