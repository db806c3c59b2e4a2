// The MT9075 E1 framer of the host-port digital boards: one per span, paged
// registers behind the span's two framer ports (PCM.pFramerAddrReg and
// PCM.pFramerDataReg). A page is chosen by writing 0x20 to the address port
// and the page to the data port; a register of that page by writing
// (register | 0x30) to the address port, then it is read or written at the
// data port. The routines take no lock: the set-up runs before the board is
// serviced, everything else inside the board tick.
#pragma once

#include "core/Board.h"

UCHAR io_Read9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg);
VOID io_Write9075(PPCM pPcm, UCHAR ucPage, UCHAR ucReg, UCHAR ucValue);

// The framer's set-up from the span's configuration: 1 set up, 0 when no
// framer answers (nothing written).
ULONG Init9075(PPCM pPcm);

// Sends a channel's CAS: keeps it (CHANNEL.ucEmTxCas for the E&M pair write,
// CHANNEL.Ss1.ucSs1TxCas for SS1) and writes the signalling register that the
// channel shares with its partner (timeslots t and t + 16): the lower
// timeslot's CAS in the high nibble. A null partner stands for the channel
// itself.
VOID io_Write9075CasPair(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas);
VOID io_Ss1TxCASto9075(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas);

// The span-status poll of the board tick (every eighth tick, every span):
// posts SYS_PCM_STATUS when the status differs from PCM.wLineStatus.
VOID ISR_PcmStatus9075(PBOARD pB, PPCM pPcm);
