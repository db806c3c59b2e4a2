// SS1 channel-associated signalling of the board tick: the received-ABCD
// debounce, the receive scans of the framers of each board family and the R2
// sender's tick that every scan gives the channels it visits. The scans
// themselves (ISR_Ss1ScanCasTs16, ISR_Ss1ScanCasCosi, ISR_Ss1ScanCasAbcd,
// ISR_Ss1ScanCasVL30) are declared with the tick's services.
//
// A timeslot whose channel the board does not have (PCM.wTsToCh 65535, or a
// channel number from BOARD.wMaxBCh on) is read but given to no channel.
#pragma once

#include "core/Board.h"

// The channel of a channel number, or null when the board has no such
// channel.
PCHANNEL Ss1Channel(PBOARD pB, ULONG ulChNo);

// One debounce step of a received ABCD (once per tick per channel): the new
// value restarts the count (pRxCas, pChgTick); TRUE on the one tick at which
// the value has been stable for exactly dwDebounce ticks, unless it is the
// value last reported (pReported), which a bounce shorter than the debounce
// time returns to.
BOOLEAN Ss1CasSettled(PUCHAR pRxCas, PULONG pChgTick, PUCHAR pReported, ULONG dwDebounce, ULONG dwNow,
                      UCHAR ucCas);

// SYS_SS1_CAS with the ABCD once it has stayed for the channel's debounce
// time; a value that changes back before is not reported.
VOID ISR_Ss1CasDebounce(PCHANNEL pCh, UCHAR ucCas);

// The R2 sender's tick (BOARD_OPS.SendR2, event 0) while the channel sends.
VOID Ss1SendR2Tick(PCHANNEL pCh);
