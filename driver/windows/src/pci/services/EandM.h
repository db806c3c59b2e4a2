// E&M signalling over the MT9075 framer of the host-port digital boards: the
// CAS nibble of an E&M channel's timeslot, sent by command and received by a
// per-tick poll of the span's signalling registers. One register holds the
// nibbles of two channels 15 apart (CHANNEL.wCasPartnerCh).
//
// Records: CHANNEL.ucEmTxCas (nibble last sent), ucEmLastRxCas (last
// received; 255 after initialisation, so the first reading is a change),
// dwEmDebounceTick (tick of the last received change), dwEmDebounceTicks
// (ticks a nibble must stay before it is reported; nothing sets it) and
// ucRxLineBits (bits A and B of the received nibble).
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The command table's handler of E_DLLCMD_EmSendCas: the nibble of data
// byte 0 to the channel's span framer, beside its partner's last nibble.
VOID DllCmd_EmSendCas(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The receive poll of one span: timeslots 1-15 and their partners 16 on.
VOID ISR_EmPollCas(PBOARD pB, PPCM pPcm);

// One received nibble of a channel: a change is reported (SYS_EM_CAS, E&M
// channels of type 13 only) once it has stayed dwEmDebounceTicks ticks.
VOID ISR_EmRcvCas(PCHANNEL pCh, UCHAR ucCas);
