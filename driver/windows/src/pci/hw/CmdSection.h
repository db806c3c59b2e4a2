// The DSP command sections that bring-up writes once the DSPs run: per
// timeslot of every span on the DSP5502 and 16E1 boards, per channel on the
// 32-channel board.
#pragma once

#include "core/Board.h"

// Words of the 32-channel board's channel section.
#define CH_CMD_SECTION_284_WORDS 30

// BOARD_OPS.InitCmdSection of the DSP5502 families and of code 279. Nothing
// in work mode 4. Per span: on an IP span the IP pointer and packet-count
// words and each channel's two IP command words, each read back (a
// difference is only logged); then per timeslot 1-31 the section of its
// channel at CHANNEL.wHdcCmdAddr on the channel's voice DSP (words 0 and 1
// rebuilt in the channel record first), or for a timeslot without a channel
// and for the signalling timeslot only word 1 := 2 at the layout's address on
// the span's voice DSP; on the 16E1 boards and code 280 the signalling
// timeslot is also connected with its signalling DSP's stream position on
// the CT-interface switch, both ways. A timeslot's channel is the span's
// timeslot map entry when it names a channel of the board. A channel to which
// channel
// initialisation gave no command-section address (the monitoring boards in
// work mode 1) gets no section: nothing is written at DSP address 0. Returns 1.
ULONG InitDigitalCmdSection8et(PBOARD pB);

// The 32-channel board: the coefficient file into BOARD.pAdjustParam, then
// per channel that is not a fax channel its 30-word section at its control
// word through the host port, read back. A channel whose section does not
// read back is logged and the others are still written; the result is then 0
// with the text "Init Cmd Section Error!", else 1.
ULONG InitChCmdSection(PBOARD pB);
