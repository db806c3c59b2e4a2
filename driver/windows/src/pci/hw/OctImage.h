// The echo canceller's image upload on board codes 321 and 322: the file
// oct2200.img of the drivers folder written by TFTP (octet mode, 1024-byte
// blocks by the block-size option) through the Ethernet module's W5500 to
// the echo canceller's TFTP server, from UDP port 30000 to its port 69 and
// then to the port its option acknowledgment came from.
//
// The 9054 bring-up calls LoadOctImageByTftp, at PASSIVE_LEVEL, when the
// configuration asks for the echo-canceller image, after writing 1 to the
// bridge's local register 4 (the board registers in BAR 2).
#pragma once

#include "core/DevExt.h"

#define OCT_IMAGE_NAME u"\\SystemRoot\\system32\\drivers\\oct2200.img"
#define OCT_TFTP_LOCAL_PORT 30000
#define OCT_TFTP_SERVER_PORT 69
#define OCT_TFTP_BLOCK_BYTES 1024
#define OCT_TFTP_HEADER_BYTES 4

// Setting of the installation: the echo canceller's TFTP server address.
extern const UCHAR OctTftpServerIp[4];

// 1 when the whole image was sent and acknowledged, 0 on any failure.
ULONG LoadOctImageByTftp(PDEVICE_EXTENSION pDevExt);
// The DATA phase on socket s, aimed at the server's transfer port: 1 or 0.
ULONG TftpSendOctImage(PDEVICE_EXTENSION pDevExt, UCHAR s);

// The image file opened for reading (synchronous, read sharing, name
// without regard to case); null when it cannot be opened.
HANDLE SpiOpenFile();
// Bytes read at dwOffset (0 on failure).
ULONG SpiReadFile(HANDLE hFile, PVOID pBuf, ULONG dwLength, ULONG dwOffset);
// The low 32 bits of the file's length (0 on failure).
ULONG SpiGetFileSize(HANDLE hFile);
