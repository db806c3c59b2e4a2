// User tones and the tone-analysis settings of a channel.
//
// A user tone is a cadenced dual-frequency tone: two tone indexes with their
// levels, an on time and an off time in ticks, repeated until a stop. The
// DSP receives the frequency word (tone 2 << 8) + tone 1 with the two levels.
//
// Events of ISR_UserToneHandler (host-port channels): 0 tick, 8 stop (no
// message), 9 start, 17 end by mixing (SYS_USERTONE_END in every state).
// ISR_HDCUserToneHandler (DSP5502 channels) takes 0, 8 and 9. Event 9 starts
// the tone that the channel's USER_TONE holds; E_DLLCMD_StartUserTone stores
// it there only while no user tone runs, so that a start during a tone is
// dropped and the running cadence keeps its values.
#pragma once

#include "core/DllCmd.h"
#include "services/ChannelServices.h"

#define USER_TONE_EVENT_TICK 0
#define USER_TONE_EVENT_STOP 8
#define USER_TONE_EVENT_START 9
#define USER_TONE_EVENT_END_BY_MIX 17

// The command table's handler of codes 7 to 12: start and stop of the user
// tone, tone-analysis parameters A and B, tone-analysis report on and off.
VOID DllCmd_UserTone(PBOARD pB, const DLLCMD_ITEM* pCmd);
