// Ring header FIFO and message record FIFO_ITEM, shared byte for byte by the
// driver and the user-mode board library.
//
// A ring is a 52-byte FIFO header followed at once by dwSize data bytes. The
// producer writes only dwWrite and the data ahead of it, the consumer only
// dwRead; dwWrite == dwRead means empty and one byte always stays unused. Both
// sides address the data area as header + 52; pData is the driver's own
// address of it and means nothing in user mode.
//
// Message rings hold whole FIFO_ITEMs (5 + Head.wLen bytes) that never wrap:
// when an item does not fit before the end of the data area, the byte
// FIFO_WRAP_MARK is written at the write index and the item goes to offset 0.
//
// Every ring header in a shared block starts on a multiple of FIFO_ALIGN bytes
// from the start of its block (blocks are whole pages, mapped at the same page
// offset on both sides), so that dwWrite and dwRead are aligned 32-bit fields:
// an aligned field never straddles a cache line, and each index is read and
// written with one indivisible access. The sizes below include the padding
// that keeps the next header aligned; the padding belongs to no ring.
//
// The ring operations themselves are in kvring.h.
#pragma once

#include <cstddef>
#include <cstdint>

#define FIFO_NAME_CHARS 16u
#define FIFO_HEADER_SIZE 52u
#define FIFO_ITEM_HEAD_SIZE 5u
#define FIFO_WRAP_MARK 0xFFu
#define FIFO_ALIGN 4u

// n rounded up to a multiple of FIFO_ALIGN, in the type of n.
#define FIFO_ALIGN_UP(n) (((n) + (FIFO_ALIGN - 1u)) / FIFO_ALIGN * FIFO_ALIGN)

// Bytes a shared voice, IP or stream ring of data size n takes in its block:
// the header, the data and the one byte that always stays unused, rounded up
// to FIFO_ALIGN. Such a ring has the capacity n + 1 and holds at most n bytes;
// ring k of a run of equal rings starts at k * FIFO_SLOT_SIZE(n).
#define FIFO_SLOT_SIZE(n) FIFO_ALIGN_UP((n) + FIFO_HEADER_SIZE + 1u)

#pragma pack(push, 1)

typedef struct _FIFO
{
    char16_t wszName[FIFO_NAME_CHARS]; // NUL-terminated name, written by the ring's creator
    uint32_t dwSize;                   // capacity of the data area in bytes
    uint64_t pData;                    // driver address of the data area (header + 52)
    uint32_t dwWrite;                  // write index, 0 .. dwSize - 1 (producer only)
    uint32_t dwRead;                   // read index, 0 .. dwSize - 1 (consumer only)
} FIFO, *PFIFO;

typedef struct _FIFO_ITEM_HEAD
{
    uint8_t ucCmd;  // command code (library to driver) or message code (driver to library)
    uint16_t wPara; // target: channel, span, or span | link << 8
    uint16_t wLen;  // parameter bytes that follow
} FIFO_ITEM_HEAD;

typedef struct _FIFO_ITEM
{
    FIFO_ITEM_HEAD Head;
    union
    {
        uint8_t ucData[1]; // wLen bytes
        uint16_t wN[1];    // the same bytes as unaligned 16-bit words
    } Msg;
} FIFO_ITEM, *PFIFO_ITEM;

#pragma pack(pop)

static_assert(sizeof(FIFO) == FIFO_HEADER_SIZE, "FIFO header is 52 bytes");
static_assert(offsetof(FIFO, wszName) == 0, "FIFO.wszName");
static_assert(offsetof(FIFO, dwSize) == 32, "FIFO.dwSize");
static_assert(offsetof(FIFO, pData) == 36, "FIFO.pData");
static_assert(offsetof(FIFO, dwWrite) == 44, "FIFO.dwWrite");
static_assert(offsetof(FIFO, dwRead) == 48, "FIFO.dwRead");

static_assert(FIFO_HEADER_SIZE % FIFO_ALIGN == 0 && offsetof(FIFO, dwWrite) % FIFO_ALIGN == 0 &&
                  offsetof(FIFO, dwRead) % FIFO_ALIGN == 0,
              "an aligned header has aligned index fields");

static_assert(sizeof(FIFO_ITEM_HEAD) == FIFO_ITEM_HEAD_SIZE, "item head is 5 bytes");
static_assert(offsetof(FIFO_ITEM_HEAD, ucCmd) == 0, "Head.ucCmd");
static_assert(offsetof(FIFO_ITEM_HEAD, wPara) == 1, "Head.wPara");
static_assert(offsetof(FIFO_ITEM_HEAD, wLen) == 3, "Head.wLen");
static_assert(offsetof(FIFO_ITEM, Msg) == FIFO_ITEM_HEAD_SIZE, "FIFO_ITEM.Msg follows the head");
static_assert(alignof(FIFO) == 1 && alignof(FIFO_ITEM) == 1, "shared records are packed");
