// The firmware rows: one constant row per board code with what the driver's
// firmware routines decide by the code: the DSPs a loader loads, the
// firmware plan of the DSP5502 boards, the DSP control register and the
// reset at close. Driver code asks the row of a code; it never lists codes
// itself.
#pragma once

#include "core/Board.h"

// The firmware plans of InitDsp5502, by board group.
enum
{
    FW_PLAN_NONE = 0,
    FW_PLAN_TRUNK = 1, // 32, 290, 310 (fitted DSPs only)
    FW_PLAN_32E = 2,   // 321, 322, 337, 338, 341, 384: DSPs 0 to ucMaxPcm + 3
    FW_PLAN_326 = 3,
    FW_PLAN_120E = 4, // 325 (fitted DSPs only)
    FW_PLAN_289 = 5,  // (fitted DSPs only)
    FW_PLAN_SPY = 6,  // 295, 323, 339
    FW_PLAN_300 = 7,
    FW_PLAN_SIG = 8, // 306, 307, 352: signalling DSPs only
    FW_PLAN_280 = 9,
};

// Where the DSP control register lies.
enum
{
    FW_DSPCTRL_WINDOW = 0, // offset 2 in a 256-byte register window (boot register at 48), else 10
    FW_DSPCTRL_10 = 1,     // offset 10 in every window
    FW_DSPCTRL_32 = 2,     // offset 32
};

// Flags of a row.
#define FW_F_VOICE_BY_SPAN                                                                                   \
    0x0001                  // voice slots 5p and 5p + 1 per span p; slot 9 probed against the second span
#define FW_F_NO_SPAN 0x0002 // the digital loader serves a board with no span
#define FW_F_FAX 0x0004     // fax DSPs for 24 and 32 fax channels
#define FW_F_FAX_16 0x0008  // ... and for 16
#define FW_F_ISDN_54 0x0010 // an ISDN image for 54 channels
#define FW_F_ISDN_76 0x0020 // ... and for 76
#define FW_F_RSERIES_CLOSE 0x0400 // ResetBoardOnClose: the long pulse at offset 2
#define FW_F_LINK_SIG_TS 0x0800   // the command sections connect each span's signalling timeslot

typedef struct _FIRMWARE_ROW
{
    USHORT wCode;
    UCHAR ucPlan;     // FW_PLAN_*
    USHORT wSlots;    // host-port slots the loader loads (bit s: slot s)
    USHORT wCasSlots; // slots of the usage-mode-1 loader
    ULONG dwDsps;     // DSP5502s of the 16E1 loader (bit n: DSP n)
    UCHAR ucFw[2];    // the plan's own program files (numbers) of even and odd DSPs
    UCHAR ucLastDsp;  // the last DSP the plan's own programs go to
    UCHAR ucDspCtrl;  // FW_DSPCTRL_*
    USHORT wFlags;    // FW_F_*
} FIRMWARE_ROW;

// The row of a board code; a code the driver does not know has the blank row
// (no plan, no DSPs, the DSP control register by the window).
const FIRMWARE_ROW* BoardFirmwareRow(ULONG code);
