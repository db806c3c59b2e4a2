// The framer columns of the board-code table.
#include "core/BoardFramers.h"

namespace
{

constexpr UCHAR MT = FRAMER_MT9075, DS = FRAMER_DS21Q50, DX = FRAMER_DS2652X, IDT = FRAMER_IDT82P2288,
                VL = FRAMER_XRT86VL30;
constexpr UCHAR WIN = IDT_PATH_WINDOW, CPLD = IDT_PATH_CPLD, PORTS = IDT_PATH_CPLD_PORTS;
constexpr UCHAR CNO = IDT_CFG_NONE, CMAP = IDT_CFG_MAP, CLINE = IDT_CFG_MAP_LINE, CCHIP = IDT_CFG_CHIP,
                CMCHIP = IDT_CFG_MAP_CHIP;
constexpr UCHAR NO = IDT_MAP_NONE, DIR = IDT_MAP_DIRECT, MAP = IDT_MAP_SPAN, TAB = IDT_MAP_TABLE;
constexpr UCHAR NOCLK = FRAMER_F_NO_CLOCK_CMD, BN = FRAMER_F_BN447, R46 = FRAMER_F_IDT_R46;

// The columns in the order of BOARD_FRAMER_ROW: code, framer, IDT wiring,
// then the span of each IDT caller (E1 set-up, status poll, loopback, E1
// receive CAS, T1 receive CAS, CAS send, monitoring CAS scan), flags.
//
// The callers do not agree on every board, and each keeps its own column:
// 322 and 338 set up and loop their spans by the map but poll and scan them
// directly (and 322 sends on them directly); 339 is polled by the map but
// scanned and sent on by the table; 326 is polled and scanned by the table
// but sent on by the map; 289, 307 and 352 send by the map but are scanned
// directly; 306 is set up chip by chip but sends by the map. The monitoring
// scan takes the map on 322, 338 and 339 as well, the table on 295, 323 and
// 326.
// clang-format off
constexpr BOARD_FRAMER_ROW kRows[] = {
// Host-port digital boards.
    {15,  MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {16,  MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {273, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {274, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {275, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {276, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {277, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {303, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
    {304, MT,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
// 16E1 boards.
    {278, DS,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  NOCLK},
    {279, DS,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  NOCLK},
// DSP5502 boards with the IDT82P2288 framers at window +4 and +48.
    {32,  IDT, WIN,   CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK},
    {289, IDT, WIN,   CMAP,   DIR, NO,  DIR, MAP, MAP, DIR, 0},
    {290, IDT, WIN,   CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK},
    {295, IDT, WIN,   CCHIP,  TAB, NO,  TAB, MAP, TAB, TAB, NOCLK},
    {300, IDT, WIN,   CCHIP,  DIR, NO,  DIR, MAP, DIR, DIR, NOCLK},
    {306, IDT, WIN,   CCHIP,  DIR, NO,  DIR, MAP, MAP, DIR, 0},
    {307, IDT, WIN,   CMAP,   MAP, NO,  DIR, MAP, MAP, DIR, 0},
    {310, IDT, WIN,   CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK},
// DSP5502 boards with the IDT82P2288 framers behind CPLD port 0.
    {321, IDT, CPLD,  CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK},
    {322, IDT, CPLD,  CLINE,  DIR, MAP, DIR, MAP, DIR, MAP, NOCLK | BN},
    {323, IDT, CPLD,  CCHIP,  TAB, NO,  TAB, MAP, TAB, TAB, NOCLK},
    {326, IDT, CPLD,  CCHIP,  TAB, NO,  TAB, MAP, MAP, TAB, NOCLK},
    {337, IDT, CPLD,  CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK},
    {338, IDT, CPLD,  CLINE,  DIR, MAP, DIR, MAP, MAP, MAP, NOCLK | BN},
    {339, IDT, CPLD,  CCHIP,  MAP, NO,  TAB, MAP, TAB, MAP, NOCLK},
    {352, IDT, CPLD,  CMCHIP, MAP, NO,  DIR, MAP, MAP, DIR, 0},
// The boards with the IDT82P2288 framers behind the four CPLD ports.
    {369, IDT, PORTS, CNO,    DIR, NO,  DIR, MAP, MAP, DIR, 0},
    {384, IDT, PORTS, CMAP,   MAP, MAP, MAP, MAP, MAP, MAP, NOCLK | R46},
// The DS2652X board.
    {280, DX,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  NOCLK},
// The 120e board.
    {325, VL,  WIN,   CNO,    NO,  NO,  NO,  NO,  NO,  NO,  0},
};
// clang-format on

constexpr BOARD_FRAMER_ROW kBlankRow = {};

} // namespace

const BOARD_FRAMER_ROW* BoardFramerRow(ULONG code)
{
    for (const BOARD_FRAMER_ROW& r : kRows)
        if (r.wCode == code)
            return &r;
    return &kBlankRow;
}
