// Files of the system's drivers folder.
#include "hw/BinFile.h"

namespace
{

// The path of a file of the drivers folder in a nonpaged buffer that the
// caller frees; null when it cannot be built.
PWSTR BinFilePath(PCUNICODE_STRING pName, PUNICODE_STRING pPath)
{
    const USHORT cbFolder = USHORT(sizeof(BIN_FILE_FOLDER) - sizeof(WCHAR));
    const ULONG cbPath = ULONG(pName->Length) + 60;
    if (cbPath > MAXUSHORT)
        return nullptr;
    PWSTR pBuf = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, cbPath, BOARD_POOL_TAG));
    if (pBuf == nullptr)
        return nullptr;
    pPath->Buffer = pBuf;
    pPath->Length = 0;
    pPath->MaximumLength = USHORT(cbPath);
    RtlAppendUnicodeToString(pPath, BIN_FILE_FOLDER);
    RtlAppendUnicodeStringToString(pPath, pName);
    if (pPath->Length != cbFolder + pName->Length)
    {
        ExFreePool(pBuf);
        return nullptr;
    }
    return pBuf;
}

} // namespace

PVOID LoadBinFile(PCUNICODE_STRING pName, PULONG pdwLen)
{
    UNICODE_STRING path;
    PWSTR pPath = BinFilePath(pName, &path);
    if (pPath == nullptr)
        return nullptr;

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

ULONG SaveBinFile(PCUNICODE_STRING pName, const VOID* pData, ULONG dwLen)
{
    UNICODE_STRING path;
    PWSTR pPath = BinFilePath(pName, &path);
    if (pPath == nullptr)
        return 0;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb;
    NTSTATUS status = ZwCreateFile(&h, SYNCHRONIZE | FILE_WRITE_DATA, &oa, &iosb, NULL, FILE_ATTRIBUTE_NORMAL,
                                   0, FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    ExFreePool(pPath);
    if (!NT_SUCCESS(status))
        return 0;
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    status = ZwWriteFile(h, NULL, NULL, NULL, &iosb, const_cast<PVOID>(pData), dwLen, &offset, NULL);
    ZwClose(h);
    return NT_SUCCESS(status) && iosb.Information == dwLen ? 1 : 0;
}
