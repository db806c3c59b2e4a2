// The framer columns of the board-code table: which framer chips frame a
// board's spans, how the driver reaches them and how each caller of the
// IDT82P2288 routines finds a span's framer. One constant row per board code
// that has framers; driver code asks the row, it never lists codes.
#pragma once

#include "core/BoardCodes.h"

// The framer chips of a board's spans.
enum
{
    FRAMER_NONE = 0,
    FRAMER_MT9075 = 1,     // one per span, paged, behind the span's two framer ports
    FRAMER_DS21Q50 = 2,    // quad E1, four spans per chip
    FRAMER_DS2652X = 3,    // octal T1/E1 with line interfaces, two chips
    FRAMER_IDT82P2288 = 4, // octal E1/T1, up to four chips
    FRAMER_XRT86VL30 = 5,  // one single-span chip per span, four chips
};

// How the IDT82P2288 chips are wired.
enum
{
    IDT_PATH_WINDOW = 0,     // 16-bit address at window +4, the byte at +48 (+54 for chip 1)
    IDT_PATH_CPLD = 1,       // CPLD port 0, a select per chip
    IDT_PATH_CPLD_PORTS = 2, // the four CPLD ports, two chips per port
};

// How one caller of the IDT82P2288 routines finds the span S (0-7) inside
// the chip c of a span p, each caller by its own column. The PCM-to-span map
// has eight entries: a span of a map column is map[p % 8] on chip p / 8, so
// that no span number reads past the map (spans 0-7 keep chip 0).
enum
{
    IDT_MAP_NONE = 0,   // the caller does nothing on this board
    IDT_MAP_DIRECT = 1, // S = p % 8, c = p / 8
    IDT_MAP_SPAN = 2,   // S = map[p % 8], c = p / 8
    IDT_MAP_TABLE = 3,  // v = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}[p]: S = v % 8,
                        // c = v / 8; a span from 16 on as IDT_MAP_DIRECT
};

// Which span and which PCM loop index s of the E1 set-up configures.
enum
{
    IDT_CFG_NONE = 0,     // the set-up refuses the board
    IDT_CFG_MAP = 1,      // S = map[s], PCM s
    IDT_CFG_MAP_LINE = 2, // S = map[s] while the spans' first register is cleared, then s; PCM s
    IDT_CFG_CHIP = 3,     // S = s % 8, PCM s + 8 x chip
    IDT_CFG_MAP_CHIP = 4, // S = map[s % 8], PCM s + 8 x chip
};

// Flags of a framer row.
#define FRAMER_F_NO_CLOCK_CMD 0x01 // the clock-source command leaves the board alone
#define FRAMER_F_BN447 0x02        // the BN447 interface part behind CPLD port 0
#define FRAMER_F_IDT_R46 0x04      // the E1 set-up writes 8, not 0, to register 0x46 of every span

typedef struct _BOARD_FRAMER_ROW
{
    USHORT wCode;
    UCHAR ucFramer;    // FRAMER_*
    UCHAR ucIdtPath;   // IDT_PATH_*
    UCHAR ucIdtCfg;    // IDT_CFG_*: the E1 set-up
    UCHAR ucIdtPoll;   // IDT_MAP_*: the status poll
    UCHAR ucIdtLoop;   // IDT_MAP_*: the loopback command
    UCHAR ucIdtRxCas;  // IDT_MAP_*: the E1 receive CAS scan
    UCHAR ucIdtCosi;   // IDT_MAP_*: the T1 receive CAS scan
    UCHAR ucIdtTxCas;  // IDT_MAP_*: the CAS send
    UCHAR ucIdtSpyCas; // IDT_MAP_*: the monitoring receive CAS scan
    UCHAR ucFlags;     // FRAMER_F_*
} BOARD_FRAMER_ROW;

// The framer row of a board code; a code without framers has the blank row
// (FRAMER_NONE, no IDT caller, no flag).
const BOARD_FRAMER_ROW* BoardFramerRow(ULONG code);
