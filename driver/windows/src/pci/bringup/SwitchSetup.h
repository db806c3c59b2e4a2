// The time-slot switch steps of the board families' bring-ups: each runs
// its switch's start-up or layout and, on a failure, puts the bring-up's
// text into the device's last-error string. 1 on success (or when the board
// has nothing to set up there), 0 on a failure, which fails the bring-up.
#pragma once

#include "core/Board.h"

#define SWITCH_ERR_812 u"Init_812Error!"
#define SWITCH_ERR_812_SLAVE u"Init_812_SlaverError!"
#define SWITCH_ERR_16E1 u"InitCTInterfaceError!"
#define SWITCH_ERR_CTIF u"InitCTInterface Error!"
#define SWITCH_ERR_LOCAL_LINK u"CTInterface __Stbus_Local_Link return  Error!"

// The boards behind a 9030, 9050 or 9052 with the "812" switch: Init_812 on
// the board that drives the CT-bus clock (BOARD.bClockMaster), else
// Init_812_Slaver.
ULONG SwitchSetup812(PBOARD pB);
// The 16E1 boards with the CT-interface switch: InitCTInterface16E1.
ULONG SwitchSetup16E1(PBOARD pB);
// The 9054 DSP5502 boards and the module board with the CT-interface
// switch: InitCTInterface.
ULONG SwitchSetupCtInterface(PBOARD pB);
// After it (and the bring-up's wait): the on-board layout, __Stbus_Local_Link
// or on the module board stream_loclink_module; nothing on a board whose row
// skips it (SW_F_NO_LOCAL_LINK) or without the switch.
ULONG SwitchSetupLocalLink(PBOARD pB);
// The 120e and 32e boards: init_120e_stream or init_vgsxtw_stream by the
// row; the layouts cannot fail.
VOID SwitchSetupStream(PBOARD pB);
