// Files of the system's drivers folder.
#include "hw/BinFile.h"

namespace
{

// Opens the file pName of the drivers folder: the full path in a pool buffer
// of the name's length + 60 bytes, freed once the file is open or refused.
NTSTATUS OpenBinFile(PCUNICODE_STRING pName, ACCESS_MASK access, ULONG share, ULONG disposition, PHANDLE ph)
{
    const USHORT cbFolder = USHORT(sizeof(BIN_FILE_FOLDER) - sizeof(WCHAR));
    const ULONG cbPath = ULONG(pName->Length) + 60;
    if (cbPath > MAXUSHORT)
        return STATUS_OBJECT_NAME_INVALID;
    PWSTR pPath = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, cbPath, BOARD_POOL_TAG));
    if (pPath == nullptr)
        return STATUS_INSUFFICIENT_RESOURCES;
    UNICODE_STRING path;
    path.Buffer = pPath;
    path.Length = 0;
    path.MaximumLength = USHORT(cbPath);
    RtlAppendUnicodeToString(&path, BIN_FILE_FOLDER);
    RtlAppendUnicodeStringToString(&path, pName);
    if (path.Length != cbFolder + pName->Length)
    {
        ExFreePool(pPath);
        return STATUS_OBJECT_NAME_INVALID;
    }
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    IO_STATUS_BLOCK iosb;
    NTSTATUS status = ZwCreateFile(ph, SYNCHRONIZE | access, &oa, &iosb, NULL, FILE_ATTRIBUTE_NORMAL, share,
                                   disposition, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    ExFreePool(pPath);
    return status;
}

USHORT ImageWord(const UCHAR* p)
{
    return USHORT(p[0] | (p[1] << 8));
}

} // namespace

PVOID LoadBinFile(PCUNICODE_STRING pName, PULONG pdwLen)
{
    HANDLE h = nullptr;
    NTSTATUS status = OpenBinFile(pName, FILE_READ_DATA, FILE_SHARE_READ, FILE_OPEN, &h);
    if (!NT_SUCCESS(status))
        return nullptr;
    IO_STATUS_BLOCK iosb;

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

PVOID LoadBinFileW(PCWSTR pszName, PULONG pdwLen)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, pszName);
    return LoadBinFile(&name, pdwLen);
}

VOID SaveBinFile(PCUNICODE_STRING pName, const VOID* pBuf, ULONG cbBuf)
{
    HANDLE h = nullptr;
    if (!NT_SUCCESS(OpenBinFile(pName, FILE_WRITE_DATA, 0, FILE_OVERWRITE_IF, &h)))
        return;
    IO_STATUS_BLOCK iosb;
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    ZwWriteFile(h, NULL, NULL, NULL, &iosb, const_cast<PVOID>(pBuf), cbBuf, &offset, NULL);
    ZwClose(h);
}

ULONG DspImageOpen(DSP_IMAGE* pImage, const VOID* pBuf, ULONG cbImage)
{
    RtlZeroMemory(pImage, sizeof(*pImage));
    const UCHAR* p = static_cast<const UCHAR*>(pBuf);
    if (p == nullptr || cbImage < DSP_IMAGE_HEADER_BYTES)
        return 0;
    const USHORT wSections = ImageWord(p + 4);
    // Every section header and its data words inside the image; the
    // offsets stay far below 32 bits (65535 sections of at most 65540 bytes).
    ULONG64 off = DSP_IMAGE_HEADER_BYTES;
    for (ULONG i = 0; i < wSections; ++i)
    {
        if (off + DSP_IMAGE_SECTION_HEADER_BYTES > cbImage)
            return 0;
        const ULONG nWords = (ULONG(ImageWord(p + off + 2)) + 1) / 2;
        off += DSP_IMAGE_SECTION_HEADER_BYTES + ULONG64(nWords) * 2;
        if (off > cbImage)
            return 0;
    }
    pImage->pBytes = p;
    pImage->cbImage = cbImage;
    pImage->wType = ImageWord(p);
    pImage->wStartAddr = ImageWord(p + 2);
    pImage->wSections = wSections;
    return 1;
}

ULONG DspImageNextSection(const DSP_IMAGE* pImage, DSP_IMAGE_CURSOR* pCursor, DSP_IMAGE_SECTION* pSection)
{
    if (pImage->pBytes == nullptr || pCursor->wIndex >= pImage->wSections)
        return 0;
    if (pCursor->dwOffset == 0)
        pCursor->dwOffset = DSP_IMAGE_HEADER_BYTES;
    const UCHAR* p = pImage->pBytes + pCursor->dwOffset;
    pSection->wLoadAddr = ImageWord(p);
    pSection->wBytes = ImageWord(p + 2);
    pSection->nWords = (ULONG(pSection->wBytes) + 1) / 2;
    pSection->pwData = reinterpret_cast<const USHORT*>(p + DSP_IMAGE_SECTION_HEADER_BYTES);
    pCursor->dwOffset += DSP_IMAGE_SECTION_HEADER_BYTES + pSection->nWords * 2;
    pCursor->wIndex = USHORT(pCursor->wIndex + 1);
    return 1;
}
