// The echo canceller's image upload by TFTP through the Ethernet module.
#include "hw/OctImage.h"

#include "core/Board.h"
#include "hw/EthModule.h"

const UCHAR OctTftpServerIp[4] = {192, 168, 100, 2};

namespace
{

const USHORT kTftpData = 3;
const USHORT kTftpAck = 4;
const USHORT kTftpError = 5;
const USHORT kTftpOack = 6;

// Receive tries while waiting for the option acknowledgment, 2 ms apart.
const ULONG kOackTries = 1000;
const ULONG kOackPauseUs = 2000;
// Receive polls, without pause, while waiting for a block's acknowledgment.
const ULONG kAckPolls = 1000;
// The most of a reply that is taken in.
const USHORT kReplyBytes = 200;

// The write request: oct2200.img, octet mode, 1024-byte blocks.
const UCHAR kWriteRequest[] = {0x00, 0x02, 'o',  'c', 't', '2',  '2', '0', '0',  '.', 'i',
                               'm',  'g',  0x00, 'o', 'c', 't',  'e', 't', 0x00, 'b', 'l',
                               'k',  's',  'i',  'z', 'e', 0x00, '1', '0', '2',  '4', 0x00};
static_assert(sizeof(kWriteRequest) == 33, "the write request is 33 bytes");
// What the option acknowledgment carries after its opcode.
const UCHAR kOackOptions[] = {'b', 'l', 'k', 's', 'i', 'z', 'e', 0x00, '1', '0', '2', '4', 0x00};

USHORT Opcode(const UCHAR* p)
{
    return USHORT(p[0] << 8 | p[1]);
}

// Polls for the acknowledgment of block wBlock: TRUE when it comes, FALSE on
// an ERROR or when it has not come after the polls. Acknowledgments of other
// blocks (a repeat of an earlier one) are passed over.
BOOLEAN WaitAck(PDEVICE_EXTENSION pDevExt, UCHAR s, USHORT wBlock)
{
    UCHAR reply[kReplyBytes];
    UCHAR from[4];
    USHORT port = 0;
    for (ULONG i = 0; i < kAckPolls; ++i)
    {
        const USHORT n = w5500_recvfrom(pDevExt, s, reply, sizeof(reply), from, &port);
        if (n < 2)
            continue;
        const USHORT op = Opcode(reply);
        if (op == kTftpError)
            return FALSE;
        if (op != kTftpAck || n < 4)
            continue;
        const USHORT acked = Opcode(reply + 2);
        DbgPrint("w5500 data Block Send[%d]: rcv[%d] \n", wBlock, acked);
        if (acked == wBlock)
            return TRUE;
    }
    return FALSE;
}

// Reads dwLength bytes of the image at dwOffset behind the header and sends
// them as DATA block wBlock: FALSE when the file gives fewer bytes or the
// send fails.
BOOLEAN SendBlock(PDEVICE_EXTENSION pDevExt, UCHAR s, HANDLE hFile, PUCHAR pBuf, USHORT wBlock,
                  ULONG dwLength, ULONG dwOffset)
{
    if (dwLength != 0 && SpiReadFile(hFile, pBuf + OCT_TFTP_HEADER_BYTES, dwLength, dwOffset) != dwLength)
        return FALSE;
    pBuf[0] = UCHAR(kTftpData >> 8);
    pBuf[1] = UCHAR(kTftpData);
    pBuf[2] = UCHAR(wBlock >> 8);
    pBuf[3] = UCHAR(wBlock);
    const USHORT n = USHORT(OCT_TFTP_HEADER_BYTES + dwLength);
    if (w5500_send(pDevExt, s, pBuf, n) != n)
    {
        DbgPrint("w5500_send failed\n");
        return FALSE;
    }
    return TRUE;
}

} // namespace

HANDLE SpiOpenFile()
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, OCT_IMAGE_NAME);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE h = nullptr;
    IO_STATUS_BLOCK iosb;
    const NTSTATUS status =
        ZwCreateFile(&h, SYNCHRONIZE | FILE_READ_DATA, &oa, &iosb, NULL, FILE_ATTRIBUTE_NORMAL,
                     FILE_SHARE_READ, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (!NT_SUCCESS(status))
    {
        DbgPrint("SpiOpenFile :ZwCreateFile failed ntStatus=%08x \n", status);
        return nullptr;
    }
    return h;
}

ULONG SpiReadFile(HANDLE hFile, PVOID pBuf, ULONG dwLength, ULONG dwOffset)
{
    LARGE_INTEGER offset;
    offset.QuadPart = dwOffset;
    IO_STATUS_BLOCK iosb;
    const NTSTATUS status = ZwReadFile(hFile, NULL, NULL, NULL, &iosb, pBuf, dwLength, &offset, NULL);
    return NT_SUCCESS(status) ? ULONG(iosb.Information) : 0;
}

ULONG SpiGetFileSize(HANDLE hFile)
{
    FILE_STANDARD_INFORMATION info;
    IO_STATUS_BLOCK iosb;
    const NTSTATUS status =
        ZwQueryInformationFile(hFile, &iosb, &info, sizeof(info), FileStandardInformation);
    return NT_SUCCESS(status) ? info.EndOfFile.u.LowPart : 0;
}

ULONG TftpSendOctImage(PDEVICE_EXTENSION pDevExt, UCHAR s)
{
    PUCHAR pBuf = static_cast<PUCHAR>(
        ExAllocatePoolWithTag(NonPagedPool, OCT_TFTP_HEADER_BYTES + OCT_TFTP_BLOCK_BYTES, BOARD_POOL_TAG));
    if (pBuf == nullptr)
    {
        DbgPrint("ExAllocatePool failed !\n");
        return 0;
    }
    HANDLE hFile = SpiOpenFile();
    if (hFile == nullptr)
    {
        DbgPrint("SpiOpenFile failed !\n");
        ExFreePool(pBuf);
        return 0;
    }
    const ULONG length = SpiGetFileSize(hFile);
    DbgPrint("SpiGetFileSize = %d\n", length);
    // A length of 0 is an empty image or a failed query: nothing to boot.
    ULONG ok = length != 0;
    const ULONG full = length / OCT_TFTP_BLOCK_BYTES;
    USHORT block = 0;
    for (ULONG i = 0; ok && i < full; ++i)
    {
        ++block;
        ok = SendBlock(pDevExt, s, hFile, pBuf, block, OCT_TFTP_BLOCK_BYTES, i * OCT_TFTP_BLOCK_BYTES) &&
             WaitAck(pDevExt, s, block);
    }
    // The last block, shorter than a full one (empty when the length is a
    // multiple of the block size), ends the transfer once it is acknowledged.
    if (ok)
    {
        ++block;
        ok = SendBlock(pDevExt, s, hFile, pBuf, block, length % OCT_TFTP_BLOCK_BYTES,
                       full * OCT_TFTP_BLOCK_BYTES) &&
             WaitAck(pDevExt, s, block);
    }
    ExFreePool(pBuf);
    ZwClose(hFile);
    return ok;
}

ULONG LoadOctImageByTftp(PDEVICE_EXTENSION pDevExt)
{
    io_88e6131_write(pDevExt, 0x5D92, 0x81);
    KeStallExecutionProcessor(20000);
    if (!setNetPortState(pDevExt, 1, 0))
    {
        DbgPrint("setNetPortState Failed \n");
        return 0;
    }
    for (USHORT off = 0; off <= 128; off = USHORT(off + 128))
    {
        KeStallExecutionProcessor(10000);
        io_88e6131_write(pDevExt, USHORT(0x5602 + off), 0x8140);
        KeStallExecutionProcessor(10000);
        io_88e6131_write(pDevExt, USHORT(0x5A06 + off), 0x3E);
    }
    KeStallExecutionProcessor(20000);
    initW5500(pDevExt);
    DbgPrint(" initW5500 ok \n");

    const UCHAR s = 0;
    (VOID) w5500_socket(pDevExt, s, Sn_MR_UDP, OCT_TFTP_LOCAL_PORT);
    w5500_bind(pDevExt, s, OctTftpServerIp, OCT_TFTP_SERVER_PORT);
    if (w5500_send(pDevExt, s, kWriteRequest, sizeof(kWriteRequest)) == 0)
        return 0;

    UCHAR reply[kReplyBytes];
    UCHAR from[4];
    USHORT port = 0;
    USHORT n = 0;
    ULONG tries = 0;
    for (; tries < kOackTries; ++tries)
    {
        KeStallExecutionProcessor(kOackPauseUs);
        // A reply shorter than four bytes prints zeros, not an earlier one.
        RtlZeroMemory(reply, 4);
        n = w5500_recvfrom(pDevExt, s, reply, sizeof(reply), from, &port);
        if (n == 0)
            continue;
        DbgPrint("Data =%02x %02x %02x %02x  \n", reply[0], reply[1], reply[2], reply[3]);
        if (n < 2)
            continue;
        if (Opcode(reply) == kTftpOack)
            break;
        if (Opcode(reply) == kTftpError)
            return 0;
    }
    if (tries == kOackTries)
        return 0;
    if (n != 2 + sizeof(kOackOptions) ||
        RtlCompareMemory(reply + 2, kOackOptions, sizeof(kOackOptions)) != sizeof(kOackOptions))
        return 0;

    UCHAR mac[6];
    for (USHORT i = 0; i < 6; ++i)
        mac[i] = io_W5500Read(pDevExt, USHORT(Sn_DHAR + i), W5500_SOCK_REG_BLOCK(s));
    DbgPrint("OCT MAC: %x-%x-%x-%x-%x-%x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    w5500_bind(pDevExt, s, OctTftpServerIp, port);

    const ULONG result = TftpSendOctImage(pDevExt, s);
    KeStallExecutionProcessor(5000);
    w5500_close(pDevExt, s);
    setNetPortState(pDevExt, 1, 1);
    return result;
}
