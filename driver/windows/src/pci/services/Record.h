// Voice recording of a channel: the record command handler of every board
// class, the record passes that copy what the voice DSP wrote into the
// channel's record FIFO "VQSysToDll%d", the record stop on a terminator
// digit, the record gain control, and the DMA completion that hands the
// records of a span's ring to its channels.
//
// Record states (CHANNEL.ucRecState): 0 idle, 1 recording (the ring is
// copied at every tick), 2 the control word is written at this tick, 3 the
// record was accepted (one tick of delay). Messages to the channel's queue:
// SYS_REC_DATALEN (u16 bytes appended), SYS_REC_STOPBYDTMF (u16 the caller's
// value), SYS_REC_END (stopped by command).
//
// Every position a DSP writes (ring pointers, record blocks, record headers)
// is checked against the driver's own bounds of the ring before it is used.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"

// Record classes of the board codes (RecordClass).
enum
{
    REC_CLASS_HPI = 0,     // the host-port boards
    REC_CLASS_NONE = 1,    // the DSP5502 boards without a record ring: commands have no effect
    REC_CLASS_MONITOR = 2, // the monitoring boards (the stream-pair record of work mode 1)
    REC_CLASS_DSP5502 = 3, // the DSP5502 and 16E1 boards
};
UCHAR RecordClass(PBOARD pB);

// The command handler of the record codes of every board class.
VOID DllCmd_Record(PBOARD pB, const DLLCMD_ITEM* pCmd);

// BOARD_OPS.RecStopOnDtmf of the host-port families: a running record whose
// terminator digits hold the digit stops and posts SYS_REC_STOPBYDTMF with
// the value (the digit's measured length, or 0 for an injected digit).
VOID RecordStopOnDtmf(PCHANNEL pCh, UCHAR ucDigit, USHORT wValue);
// The same for the DSP5502 families: the record field of the command word
// cleared and written, the timeslot's bit of the span's record mask cleared.
VOID HDCRecordStopOnDtmf(PCHANNEL pCh, UCHAR ucDigit, USHORT wValue);

// The tick's record services (ChannelServices.h): io_ReadRecData, the pass
// of a host-port channel in state 1, and ISR_HDCRecordHandler, that of a
// 16E1 channel; ISR_RecordAgc and ISR_HDCRecordAgc, one gain control step
// over the channel's energy of the tick. The DMA completion
// HDCRecord_TransferOK (ServiceCores.h) walks the span's record ring from
// the start position up to PCM.wRecDmaPos.

// Delivers n bytes that the caller put at the start of the staging area (or,
// for ADPCM-framed records, behind the ADPCM bytes waiting there).
VOID HDCRecordDataToFifo(PCHANNEL pCh, USHORT n);

// The record walk of the recorders 400 to 402.
VOID LFXXXRecord_TransferOK(PPCM pPcm, USHORT wStart);

// Exchanges two values (the ring bounds around a G.729 pass).
VOID SwapU16(PUSHORT pA, PUSHORT pB);

// The record commands of the DSP5502 and monitoring classes (Record5502.cpp).
VOID DllCmd_Record5502(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd);
VOID DllCmd_RecordMonitor(PBOARD pB, PCHANNEL pCh, const DLLCMD_ITEM* pCmd);

// Shared steps of the record services.
// The terminator digits from a command's characters (at most 17 kept).
VOID RecSetTermDigits(PCHANNEL pCh, const DLLCMD_ITEM* pCmd);
// One gain control step over the gain word: the new gain byte, or -1 when
// the gain byte stays.
LONG RecAgcStep(PCHANNEL pCh, ULONG dwEnergy);
// Posts a message with a u16 payload to the channel's queue.
BOOLEAN RecPostU16(PCHANNEL pCh, UCHAR ucCode, USHORT wValue);
// Whether the digit is one of the channel's terminator digits (a NUL digit
// never is).
BOOLEAN RecIsTermDigit(PCHANNEL pCh, UCHAR ucDigit);
// Data byte 0 of a command (0 when it has none).
UCHAR RecByte0(const DLLCMD_ITEM* pCmd);
// Delivers n staged bytes into the record FIFO with SYS_REC_DATALEN, or
// counts them dropped when they do not fit. ADPCM (bAdpcm) waits in the
// staging area and goes in whole 256-byte units, at most one per call; a unit
// that does not fit is discarded with the DSP5502 text (b16E1Text) or the
// host-port one.
VOID RecDeliver(PCHANNEL pCh, ULONG n, BOOLEAN bAdpcm, BOOLEAN b16E1Text);
