// Channel initialisation: every channel's number, DSP and function block, DSP
// word addresses and type, board pointers, rings in the shared blocks and the
// first state of its services.
#pragma once

#include "core/Board.h"

// Texts of the failures.
#define CH_ERR_BLOCKS u"fatalerror@InitBCh()sharedblocksmissing!\n"
#define CH_ERR_RANGE u"fatalerror@InitBCh()channelnumberoutofrange!\n"
#define CH_ERR_SPAN u"fatalerror@InitBCh()channelwithoutspan!\n"
#define CH_ERR_TS u"fatalerror@InitBCh()channelwithouttimeslot!\n"
#define CH_ERR_FAX u"fatalerror@InitBCh()faxchanneloutofrange!\n"
#define CH_ERR_IP u"fatalerror@InitBCh()ipchanneloutofrange!\n"

// Prepares channels 0 to wMaxBCh - 1 once the configuration is read, the
// shared blocks exist (InitSys) and the spans are set up (InitBPcm), before
// the DSPs are loaded. 1 done; 0 failed, with the text in the last-error
// string: a channel the board cannot serve (a number beyond the board's DSPs,
// a channel without a span or, where its DSP words follow its timeslot,
// without a timeslot; a fax channel outside the board's last channels; an IP
// channel beyond the IP block) or shared blocks missing.
ULONG InitBCh(PBOARD pB);

// The DSP selection of channel n and its common reset. 1 done; 0 when the
// channel cannot be served, with the text.
ULONG InitChDspSel(PBOARD pB, PCHANNEL pCh, USHORT n);
