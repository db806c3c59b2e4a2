// Tone send: one entry of the channel's tone table (the sixteen DTMF tones)
// for the set on time, then silence for the set off time, then
// SYS_SENDTONE_END. The DSP generates the tone; the service switches it on
// and off and times both periods in ticks of the board's interrupt count.
//
// Events of ISR_ToneSendHandler (host-port channels): 0 tick, 10 start the
// tone of the table index in the third argument, 17 stop (SYS_SENDTONE_STOP).
// ISR_HDCToneSendHandler (DSP5502 channels) takes 0 and 10 only. A start
// while a tone runs, and a table index of 16 or more, are ignored.
#pragma once

#include "services/ChannelServices.h"

// Events of the tone-send service.
#define TONE_SEND_EVENT_TICK 0
#define TONE_SEND_EVENT_START 10
#define TONE_SEND_EVENT_STOP 17
