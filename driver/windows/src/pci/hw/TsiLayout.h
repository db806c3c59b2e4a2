// The on-board time-slot layouts: the connections that bring-up writes into
// the CT-interface switch of the 9054 digital boards and the module board,
// between the framers' span streams and the streams of the voice,
// signalling and IP DSPs. The board's row names its layout
// (BOARD_CODE_ROW.ucTsiLayout); each routine writes nothing and gives 1 on
// a board or work mode it does not serve.
//
// Notation: (D, d) := (S, s) writes output slot d of stream D with the
// source slot s of stream S in the local memory (register 0 holds
// CTIF_CTRL_LOCAL), reads the word back and compares it; the first word that
// does not read back ends the routine with -3, the connections before it
// stay. Span streams: stream 0 carries spans 0 to 3 and stream 1 spans 4 to
// 7, timeslot t of span 4s + g at slot g + 4t.
#pragma once

#include "core/BoardCodes.h"

// Puts the chip into local mode and runs the board's layout: the layout's
// result (1, or -3 after a word that did not read back), 1 where the board
// keeps the chip's start-up state (the IP voice boards outside work modes 0
// and 4), 0 for a board without a layout, -3 when the local mode does not
// read back.
LONG __Stbus_Local_Link(PBOARD pB);

// One direction of the standard span layout: exactly one of the two streams
// is a span stream (0 or 1); the other is the base of the DSP streams (one
// per span from it) or marks the DSP side, whose streams the spans' records
// give.
LONG stream_loclink(PBOARD pB, ULONG ulSrc, ULONG ulDst);
// Work mode 4: every timeslot that carries a link, toward its link's DSP
// slot and back.
LONG stream_loclink_mode4(PBOARD pB);

LONG stream_loclink_TFEGTK(PBOARD pB);
LONG stream_loclink_321(PBOARD pB);
LONG stream_loclink_VFSXTW_E1(PBOARD pB);
LONG stream_loclink_VFSXTW_E1_mode7(PBOARD pB);
LONG stream_loclink_352(PBOARD pB);
LONG stream_loclink_300(PBOARD pB);
LONG stream_loclink_module(PBOARD pB);
LONG stream_loclink_295(PBOARD pB);
LONG stream_loclink_HGSXTK(PBOARD pB);
LONG stream_loclink_HGSXTK_S(PBOARD pB);
LONG stream_loclink_VFSXTW_R(PBOARD pB);
