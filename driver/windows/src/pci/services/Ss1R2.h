// R2 multifrequency signalling of SS1 channels: the two R2 senders (the
// operation table's SendR2 slot), the receive state machine, the DSP5502
// receive-mode write and the command handler of the SS1 commands. The tick
// of the receiver (ISR_Ss1RcvR2Handler) is declared with the tick's services.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// BOARD_OPS.SendR2 of the host-port families (tone words through the host
// port) and of the DSP5502 boards (tone block and command word). Event 6
// starts the tone pair that the command names (u8 table: 0 backward, else
// forward; u8 signal; u32 duration in ticks), 7 stops it, 0 is the tick of a
// tone being sent: SYS_SS1_ENDOFSENDR2 when its duration is over. A start
// while a tone is sent, a stop while none is, a signal outside its table or
// a command shorter than its parameters change nothing. A duration of 0 ends
// at the first tick.
VOID ISR_Ss1SendR2Handler(PCHANNEL pCh, USHORT wEvent, const DLLCMD_ITEM* pCmd);
VOID ISR_HDCSs1SendR2Handler(PCHANNEL pCh, USHORT wEvent, const DLLCMD_ITEM* pCmd);

// BOARD_OPS.SetRxR2Mode of the DSP5502 boards: the mode's two bits into the
// channel's command word, written and read back (the value read is not
// compared).
VOID io_HDCSetRcvR2Mode(PCHANNEL pCh, UCHAR ucMode);

// The command table's handler of R2 send (25), R2 stop (26), R2 receive mode
// (27: u8 direction, non-zero forward; u8 on) and CAS send (28: u8 ABCD).
VOID DllCmd_Ss1(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The R2 detector index of a detector word: TRUE with the index when the
// word shows a tone (bit 15 on the boards that say so, else bit 6).
BOOLEAN Ss1R2Tone(PCHANNEL pCh, USHORT wDetector, PUCHAR pIndex);

// Entries of the R2 signal map: a detector index from here on is no signal.
#define SS1_R2_MAP_ENTRIES 20
