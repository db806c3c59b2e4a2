// The channels' rings in the blocks shared with the board library: each ring
// header is laid in its slot of the block, with the capacity size + 1 (one
// byte always stays unused) and the data right after the header.
#pragma once

#include "core/Board.h"

// Lays a ring named by the format (one %d, the channel number) at the slot
// and records it in *pQ.
VOID ChFifoLay(PFIFO_CTRL pQ, PUCHAR pSlot, USHORT wSize, PCWSTR pszFormat, USHORT wChNo);

// The play ring "VQDllToSys%d" (library to driver): PLAY_CTRL.pQ.
VOID InitPlayFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize);
// The record ring "VQSysToDll%d" (driver to library): REC_CTRL.pQ; the record
// block's ring positions and staging count start at 0, the data area is left.
VOID InitRecordFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize);
// A code-284 IP stream: "VQDwnStrm%d" when bDown is nonzero, else
// "VQUpStrm%d".
VOID InitIPStreamFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize, UCHAR bDown);
// The IP rings of a DSP5502 IP channel: "pIP_DllToSys%d" and
// "pIP_SysToDll%d".
VOID InitIPDllToSysFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize);
VOID InitIPSysToDllFIFO(PCHANNEL pCh, PUCHAR pSlot, USHORT wSize);

// The fill of a code-284 downstream that runs short: A-law and mu-law
// silence, 128 bytes each.
#define IP_SILENCE_BYTES 128
extern const UCHAR IpSilenceALaw[IP_SILENCE_BYTES];
extern const UCHAR IpSilenceMuLaw[IP_SILENCE_BYTES];
