// Files of the system's drivers folder, read whole into nonpaged pool: the
// DSP firmware images and the echo-canceller coefficient files; and the
// image format of the DSP firmware, read within the bytes of its file.
#pragma once

#include "core/Board.h"

// The drivers folder, as the kernel names it.
#define BIN_FILE_FOLDER u"\\SystemRoot\\system32\\drivers\\"

// The whole file pName of the drivers folder in a nonpaged buffer (tag of
// BOARD), which the caller frees; *pdwLen (when given) receives its length.
// Null when the file is missing, empty or cannot be read whole.
PVOID LoadBinFile(PCUNICODE_STRING pName, PULONG pdwLen);
// LoadBinFile with the name as a NUL-terminated text.
PVOID LoadBinFileW(PCWSTR pszName, PULONG pdwLen);

// Creates the file pName of the drivers folder, or replaces its content,
// with cbBuf bytes of pBuf. A step that fails ends the call; nothing is
// reported.
VOID SaveBinFile(PCUNICODE_STRING pName, const VOID* pBuf, ULONG cbBuf);

// ---------------------------------------------------------------------------
// DSP_IMAGE: little-endian 16-bit words: the image type, the entry address
// (wStartAddr), the section count, then each section: its load address (a
// word address on the host-port DSPs, a byte address on the DSP5502), its
// length in bytes and (length + 1) / 2 data words. A section of odd length
// carries one more byte to fill its last word.

#define DSP_IMAGE_HEADER_BYTES 6
#define DSP_IMAGE_SECTION_HEADER_BYTES 4

typedef struct _DSP_IMAGE
{
    const UCHAR* pBytes;
    ULONG cbImage;
    USHORT wType;
    USHORT wStartAddr;
    USHORT wSections;
} DSP_IMAGE;

typedef struct _DSP_IMAGE_SECTION
{
    USHORT wLoadAddr;
    USHORT wBytes;        // as the image gives it
    ULONG nWords;         // (wBytes + 1) / 2; 0 for an empty section
    const USHORT* pwData; // the data words, inside the image
} DSP_IMAGE_SECTION;

// Reads the header of the cbImage bytes at pBuf (a pool buffer, so its words
// are aligned) and checks that the header and every section with all its
// data words lie inside them. 1 when they do; 0 for an image that is too
// short for its header, or whose sections run past its end: such an image is
// refused whole, before anything of it is used.
ULONG DspImageOpen(DSP_IMAGE* pImage, const VOID* pBuf, ULONG cbImage);

// Where DspImageNextSection goes on; zero-filled for the first section.
typedef struct _DSP_IMAGE_CURSOR
{
    ULONG dwOffset; // byte offset of the next section header; 0: the first
    USHORT wIndex;  // sections taken
} DSP_IMAGE_CURSOR;

// The sections of an opened image in file order: 1 with the next section in
// *pSection, 0 after the last.
ULONG DspImageNextSection(const DSP_IMAGE* pImage, DSP_IMAGE_CURSOR* pCursor, DSP_IMAGE_SECTION* pSection);
