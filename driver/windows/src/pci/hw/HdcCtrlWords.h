// The channel command words of the DSP5502 boards: command word 0 kept as a
// copy in the channel record (CHANNEL.wHdcCmdWord) and written whole, the
// tone and tone-analysis parameter blocks, the SS7 link parameters of the
// signalling DSPs, and the two messages built from the results the DSP status
// queue delivered.
//
// Every access is one call of the board's BOARD_OPS.WriteDsp32 at an even
// byte address of the DSP: for a channel its voice DSP (CHANNEL.ucVoxDspSel),
// for a span the link's DSP (PCM.ucLinkDspSel). The command word is never
// read back; a write that fails leaves the copy ahead of the DSP until the
// next write.
#pragma once

#include "core/Board.h"

// Bits of command word 0.
#define HDC_CMD_MODE_MASK 0x0003
#define HDC_CMD_TA_MEASURE 0x0010
#define HDC_CMD_TA_REPORT 0x0020
#define HDC_CMD_TA_PARA_B 0x0040
#define HDC_CMD_TA_PARA_A 0x0080
#define HDC_CMD_TONE_ON 0x0100
#define HDC_CMD_PARA_A_HIGH 0xF000

#define HDC_LINK_PARA_WORDS 7

// Writes the copy of command word 0; the write method's result.
ULONG HdcWriteCmdWord(PCHANNEL pCh);

// The channel's 31-word parameter block at its block address, then its
// parameter control word; the result of the second write.
ULONG io_HDCWriteChParamBlock(PCHANNEL pCh);

ULONG io_HDCSS7SetLinkPara(PPCM pPcm, const USHORT wPara[HDC_LINK_PARA_WORDS]);
// Link 0-31 of a multi-link DSP; nothing when its record is not in use.
VOID io_HDCSS7_31SetLinkPara(PPCM pPcm, UCHAR ucLink, const USHORT wPara[HDC_LINK_PARA_WORDS]);
// Takes its words as io_ToneOn does and stores them as the tone block holds
// them: w2, w3, w1.
VOID io_HDCToneOn(PCHANNEL pCh, USHORT w1, USHORT w2, USHORT w3);
VOID io_HDCToneOff(PCHANNEL pCh);
ULONG io_HDCSetChMode(PCHANNEL pCh, UCHAR ucMode);
// io_HDCSetChMode in the form of the operation table's SetChMode slot.
VOID io_HDCSetChModeOp(PCHANNEL pCh, UCHAR ucMode);
// Bits 12-15 of the copy := bits 4-7 of w.
VOID io_HDCSetChCtrlHigh(PCHANNEL pCh, USHORT w);
// The six payload words packed into the four-word parameter block.
VOID io_HDCWriteTAParaBlock(PCHANNEL pCh, const USHORT p[6]);
VOID io_HDCSetCtrlBits30(PCHANNEL pCh);
VOID io_HDCClearCtrlBits30(PCHANNEL pCh);
VOID io_HDCGetTAPara(PCHANNEL pCh);
VOID io_HDCPostChEvent(PCHANNEL pCh, USHORT a, USHORT b);
