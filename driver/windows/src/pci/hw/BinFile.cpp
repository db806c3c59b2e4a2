// Files of the system's drivers folder.
#include "hw/BinFile.h"

PVOID LoadBinFile(PCUNICODE_STRING pName, PULONG pdwLen)
{
    const USHORT cbFolder = USHORT(sizeof(BIN_FILE_FOLDER) - sizeof(WCHAR));
    const ULONG cbPath = ULONG(pName->Length) + 60;
    if (cbPath > MAXUSHORT)
        return nullptr;
    PWSTR pPath = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, cbPath, BOARD_POOL_TAG));
    if (pPath == nullptr)
        return nullptr;
    UNICODE_STRING path;
    path.Buffer = pPath;
    path.Length = 0;
    path.MaximumLength = USHORT(cbPath);
    RtlAppendUnicodeToString(&path, BIN_FILE_FOLDER);
    RtlAppendUnicodeStringToString(&path, pName);
    if (path.Length != cbFolder + pName->Length)
    {
        ExFreePool(pPath);
        return nullptr;
    }

    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb;
    NTSTATUS status = ZwCreateFile(&h, SYNCHRONIZE | FILE_READ_DATA, &oa, &iosb, NULL, FILE_ATTRIBUTE_NORMAL,
                                   FILE_SHARE_READ, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    ExFreePool(pPath);
    if (!NT_SUCCESS(status))
        return nullptr;

    PVOID pBuf = nullptr;
    FILE_STANDARD_INFORMATION info;
    status = ZwQueryInformationFile(h, &iosb, &info, sizeof(info), FileStandardInformation);
    const ULONG size = NT_SUCCESS(status) ? info.EndOfFile.u.LowPart : 0;
    if (size != 0)
        pBuf = ExAllocatePoolWithTag(NonPagedPool, size, BOARD_POOL_TAG);
    if (pBuf != nullptr)
    {
        LARGE_INTEGER offset;
        offset.QuadPart = 0;
        status = ZwReadFile(h, NULL, NULL, NULL, &iosb, pBuf, size, &offset, NULL);
        if (!NT_SUCCESS(status) || iosb.Information != size)
        {
            ExFreePool(pBuf);
            pBuf = nullptr;
        }
    }
    ZwClose(h);
    if (pBuf != nullptr && pdwLen != nullptr)
        *pdwLen = size;
    return pBuf;
}
