// The channel DSP words of the host-port boards: the operations on a
// channel's words in the memory of the DSP that serves it (CH_DSP_ADDR), the
// G.729 record slots and the two messages read straight from the DSP (the
// channel event and the tone-analysis result).
//
// Every access goes through the channel's HPI_REGS (CHANNEL.pHpiReg) with the
// board's select cache. The G.729 path of an operation applies when the
// channel's voice slot records G.729A (BOARD.dwG729Rec); it then reaches the
// G.729 DSP by slot.
#pragma once

#include "core/Board.h"

// Entries of the E1 voice-timeslot table: timeslots 1-15 and 17-31, then two 0.
#define E1_VOICE_TS_ENTRIES 32

// The voice slot of the channel: index = wChNo / (2 x nChPerPcm) + wChNo mod
// nChPerPcm into the E1 voice-timeslot table; pOut (when given) receives the
// G.729 DSP slot (5 + timeslot / 8) and the sub-slot (timeslot mod 8).
// Returns the index; an index beyond the table gives timeslot 0.
ULONG GetVoiceDspSlot(PCHANNEL pCh, PULONG pOut);

USHORT io_ReadChStatusWord(PCHANNEL pCh);
VOID io_ClearChStatusWord(PCHANNEL pCh);
VOID io_WriteChDeferredCtrl(PCHANNEL pCh, UCHAR ucValue);
// Reads the event pair (each value with its halves swapped, the first word
// in the high half) and, off the G.729 path, posts SYS_CH_EVENT. Returns the
// second value; *pFirst gets the first when bWantFirst is set.
ULONG io_ReadChEvent(PCHANNEL pCh, UCHAR bWantFirst, PULONG pFirst);
// The detector word.
USHORT io_ReadChStatus(PCHANNEL pCh, USHORT wSel);
// Writes mode - 1 at the mode word.
VOID io_SetChMode(PCHANNEL pCh, UCHAR ucMode);
VOID io_SetFFTMode(PCHANNEL pCh, UCHAR ucMode);
USHORT io_ReadFskRcvPointer(PCHANNEL pCh);
// nWords words of the channel's data block from wOffset: pairs as ULONG (the
// first word low), an odd last word as a USHORT after them.
VOID io_ReadChBlock(PCHANNEL pCh, USHORT wOffset, USHORT nWords, PULONG pBuf);
VOID io_SetChCtrlBit(PCHANNEL pCh, UCHAR bOn);
VOID io_SetMixer(PCHANNEL pCh, USHORT wMode, USHORT ucMixerId);
VOID io_WriteChCtrlWord(PCHANNEL pCh);
USHORT io_ReadDspPlayPointer(PCHANNEL pCh);
// Play data into the DSP ring at wAddr; returns the whole words written.
USHORT io_WritePlayData(PCHANNEL pCh, USHORT wAddr, const UCHAR* pData, USHORT nBytes);
VOID io_WriteVoxReg(PCHANNEL pCh, USHORT wValue);
USHORT io_ReadVoxReg(PCHANNEL pCh);
// nWords (even) record words from the DSP ring word wAddr.
VOID io_ReadRecordWords(PCHANNEL pCh, USHORT wAddr, PULONG pBuf, USHORT nWords);
VOID io_ToneOn(PCHANNEL pCh, USHORT w1, USHORT w2, USHORT w3);
VOID io_ToneOff(PCHANNEL pCh);
VOID io_ClearToneCmd(PCHANNEL pCh);
VOID io_SetTAParaWord(PCHANNEL pCh, USHORT wValue);
VOID io_WriteTAParaBlock(PCHANNEL pCh, const ULONG dwValue[3]);
// Writes CHANNEL.wHdcCtrlWord at CHANNEL.wHdcCtrlAddr; a channel whose
// second control word has no address of its own (the analog R-series) has it
// at its control word.
VOID io_WriteChHdcCtrlWord(PCHANNEL pCh);
VOID io_SetG729MixWord(PBOARD pB, PHPI_REGS pHpi, UCHAR ucSlot, USHORT n, USHORT wSrc);
// index: the voice-slot index; an index beyond the table writes nothing.
VOID io_SetG729RecMode(PBOARD pB, ULONG index, ULONG mode, USHORT wSrc);
VOID io_ReadChLevel(PCHANNEL pCh, USHORT wSel);
// Posts SYS_TA_PARA from the tone-analysis result values.
VOID io_GetTAPara(PCHANNEL pCh, USHORT wSel, SHORT nEnergy);
