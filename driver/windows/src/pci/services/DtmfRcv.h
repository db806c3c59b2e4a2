// DTMF receive: turns the per-tick output of the channel's DTMF detector
// into SYS_DTMF_TONEON, SYS_DTMF_TONEOFF and SYS_DTMF_DIGIT, and stops a
// running play or record whose stop digits hold the digit. Tones of the
// fourth keypad column (a-d) are never reported.
//
// Events of ISR_DtmfRcvHandler (declared with the tick's services): 11
// enable (the DSP set to mode 1, the counts cleared, armed), 12 disable
// (counts kept), 13 tone with the detector index in the low 4 bits of the
// value, 14 no tone.
#pragma once

#include "core/DllCmd.h"
#include "services/ChannelServices.h"

#define DTMF_EVENT_ENABLE 11
#define DTMF_EVENT_DISABLE 12
#define DTMF_EVENT_TONE 13
#define DTMF_EVENT_NO_TONE 14

// The command table's handler of E_DLLCMD_InjectDtmf: the three digit
// messages for the digit of data byte 0 at once, then the record and play
// stops, without touching the receiver.
VOID DllCmd_InjectDtmf(PBOARD pB, const DLLCMD_ITEM* pCmd);
