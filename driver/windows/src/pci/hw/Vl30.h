// The XRT86VL30 single-span framers of the 120e board (code 325): chip n
// frames span n. The register address goes to window +40 for all chips; the
// data byte is written at +48, +52, +64, +68 and read at +50, +56, +66, +72 for
// chips 0-3 (a chip above 3 uses chip 0's). The set-up runs in the bring-up;
// the reads and the CAS send inside the tick.
#pragma once

#include "core/Board.h"

// Both first set the bridge's remap register to the board registers. A write
// stalls 250 us and returns 1.
ULONG io_WriteVL30(PBOARD pB, UCHAR ucChip, USHORT wReg, UCHAR ucValue);
UCHAR io_ReadVL30(PBOARD pB, UCHAR ucChip, USHORT wReg);

// The four chips' set-up, with the CAS set-up of the SS1 spans; write only.
// Returns 1.
ULONG init86VL30(PBOARD pB);

// BOARD_OPS.SendCas of the 120e board: keeps the ABCD in
// CHANNEL.Ss1.ucSs1TxCas and writes register 0x340 + timeslot of the span's
// chip with ABCD << 4 | 1. The partner is not used.
VOID io_Ss1TxCAStoVL30(PPCM pPcm, PCHANNEL pCh, PCHANNEL pPartner, UCHAR ucCas);

// The span-status poll of the 120e tick (every 25th tick, every span):
// status 0x0002 while bit 7 of register 0xB02 of the span's chip is set;
// SYS_PCM_STATUS on a change.
VOID ISR_PcmStatusVL30(PPCM pPcm);
