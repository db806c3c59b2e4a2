// The FPGA stream switches of the 120e and 32e boards: write-only port
// switches in the board register window. A connection is the destination
// port, then the source port, as 16-bit writes; before either switch is
// used the bridge's remap register shows the board registers.
//
// 120e: destination at +144, source at +96; +128 is read before a group of
// connections, +130 after it. Ports 0-1279 are ten DSP blocks (DSP v at
// 128 v + slot, block 8 the signalling DSP), 1280-1407 the span block: span
// q receives timeslot t on 1280 + q + 4t and sends it on 1280 + ((q + 4t +
// 122) mod 128).
// 32e: +64 is 1 while connections are written, destination at +74, source
// at +76. Span p, timeslot t: 128 (p & 1) + (p >> 1) + 4t; voice DSP 2304 +
// 128 p + t; signalling 2048 + 128 (DSP >> 1) + 2 x timeslot + 1;
// monitored signalling 2049 + p; IP 3584 + 256 (p >> 2) + 32 (p & 3) + t and
// 128 above it.
#pragma once

#include "core/BoardCodes.h"

// The bring-up layouts; both give 1.
LONG init_120e_stream(PBOARD pB);
LONG init_vgsxtw_stream(PBOARD pB);

// The destination port takes the source port, both counted from the ports
// of the mixing command (the 120e's from 512, the 32e's from 2304); equal
// ports touch nothing. Both give 0.
LONG io_LinkFromLocalStream(PBOARD pB, USHORT wFrom, USHORT wTo);
LONG io_LinkFromLocalStreamEx(PBOARD pB, USHORT wFrom, USHORT wTo);

// The ports of the mixing command that stay inside a switch's ports: 0-895
// on the 120e (to port 1407), 0-1791 on the 32e (to port 4095).
#define STREAM_120E_MIX_PORTS 896
#define STREAM_32E_MIX_PORTS 1792
