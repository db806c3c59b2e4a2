// HDLC and signalling capture of the DSP5502 boards, and the HDLC record of
// the host-port boards.
//
// On a DSP5502 board the DSP writes what it receives on a span's captured
// timeslots into an HDLC ring that the tick copies into the span's HDLC
// buffer by DMA; the completion (HDCHDLC_TransferOK, ServiceCores.h) hands
// the new bytes on by work mode:
// - work mode 3 (and the HDLC board, code 289, in every work mode), the
//   capturing channel (the board channel whose number is
//   the span's) in plain mode (wHdlcMode 1): the bytes as they are, into the
//   channel's record FIFO with SYS_REC_DATALEN;
// - the same in spy mode (wHdlcMode 0): fragment records (len, slot,
//   sequence, flags, data padded to an even count; HDLC_QUEUE_LEN ring)
//   reassembled per timeslot in the channel's spy buffers and posted to the
//   span as SYS_SS7RcvMsu (span id, slot, frame);
// - work mode 1: the signalling monitor's records (u16 len, u16 span offset
//   or status, frame; KVR_HDLC_QUEUE_LEN ring) posted to the span they name
//   as SYS_SPY_MSG (0x10, the span's u32 sequence, frame), link states as one
//   byte.
// Every length, slot and span offset read from a ring is checked against the
// ring, the buffers and the board's spans before it is used.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

#define HDLC_QUEUE_LEN 16384
#define KVR_HDLC_QUEUE_LEN 8192

// The HDLC commands of the record range: 91 to 93 on the host-port boards;
// 102, 103, 104 and 106 on the DSP5502 boards and, in work mode 3, on the
// monitoring boards.
VOID DllCmd_HdlcRecord(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The HDLC capture off, as the record stop does on the HDLC board and in
// work mode 3: parameter 0, mode 0, no timeslot captured, written to the DSP.
VOID HdlcCaptureOff(PCHANNEL pCh);

// Plain delivery of n bytes from the channel's staging area (outside work
// mode 1).
VOID HdlcDataToFifo(PCHANNEL pCh, USHORT n);

// The HDLC read pointer set to the DSP's write pointer, so that the capture
// starts with new data.
VOID io_HDCWriteDspHDLCCtrlWord(PCHANNEL pCh);
