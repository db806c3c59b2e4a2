// FSK receive and caller ID: the bytes that a channel's DSP demodulates are
// collected for the library, in stream mode (SYS_FSK_RCVDATA per batch,
// SYS_FSK_RCVEND after a quiet gap) or in caller-ID mode (one
// SYS_FSK_CALLERID per message). Three receivers serve the three ways the
// DSPs deliver bytes: the 8-word FSK ring of the host-port boards, the linear
// count of the class-8 boards and the bytes of the DSP5502 status words. The
// DSP caller-ID receiver of the host-port analog channels (opened by the
// analog line commands) shares the ring and the byte buffer.
//
// Records: the FSK receive fields of CHANNEL (ucFskState, dwCidCount,
// wFskRcvCount, dwFskLastTick, bCallerIdMode, ucFskBuf) and the DSP
// caller-ID receiver's (ucDspCidState, ucFskFftMode, wDspCidLen,
// dwCidStartTick, CidRcv.wEndTicks). Ticks are BOARD.dwIntCount through
// CHANNEL.pdwIntCount; elapsed times are differences modulo 2^32.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The receiver events.
#define FSK_EVENT_TICK 0
#define FSK_EVENT_START 4
#define FSK_EVENT_STOP 5

// Bytes of the host-port FSK ring (8 words).
#define FSK_RING_BYTES 16

// The command table's handler of the FSK and caller-ID receive commands.
VOID DllCmd_FskRcv(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The host-port receiver and that of the class-8 boards: events 0, 4, 5.
VOID ISR_FskRcvHandler(PCHANNEL pCh, USHORT wEvent);
VOID ISR_FskRcvHandlerClass8(PCHANNEL pCh, USHORT wEvent);

// Words from up to (not including) to of the 8-word FSK ring, wrapping past
// word 7, into consecutive words of the buffer (little-endian bytes).
VOID FskReadDspRing(PCHANNEL pCh, USHORT from, USHORT to, PUCHAR pBuf);

// a - b around the 16-byte ring.
inline USHORT RingDiff16(USHORT a, USHORT b)
{
    return USHORT(a >= b ? a - b : a - b + FSK_RING_BYTES);
}

// The channel's FSK status word: the DSP-decoded message length, the ring
// write position or the class-8 byte count; 0 on a channel whose board
// family has no such word.
USHORT io_ReadChFskStatus(PCHANNEL pCh);

// Reads the DSP-decoded caller-ID message (24 words), posts its first
// wDspCidLen bytes (at most 48) and stops the DSP's demodulator.
VOID io_ReadDspFCID(PCHANNEL pCh);
