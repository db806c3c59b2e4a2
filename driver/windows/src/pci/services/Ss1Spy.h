// SS1 monitoring (work mode 1): channel n and channel n + 30 (or n - 30) hear
// the two directions of one E1 link. The monitoring debounce, the direction
// tracker that sets the R2 receivers of both directions when one side seizes
// and hands the pair to DTMF reception when the line signals move on, and the
// two monitoring R2 receivers. The scans (ISR_Ss1SpyScanCasTs16,
// ISR_Ss1SpyScanCasIdt) and the receivers' ticks (ISR_Ss1SpyRcvR2Handler,
// ISR_Ss1SpyRcvR2FromDtmfMsg) are declared with the tick's services.
#pragma once

#include "core/Board.h"

// SYS_SS1_CAS_SPY with the ABCD once it has stayed for the channel's
// debounce time, after the direction tracker has seen it.
VOID ISR_Ss1SpyCasDebounce(PCHANNEL pCh, UCHAR ucCas);

// The seizing side from the A and B bits of both directions: AB 0 here and 3
// on the other direction, this side seized (forward receiver here, backward
// there), and the reverse; AB 1 or 2 while a receiver is on switches both
// receivers off and DTMF reception on. A direction the board does not have
// changes nothing.
VOID Ss1SpyTrackDirection(PCHANNEL pCh, UCHAR ucCas);
