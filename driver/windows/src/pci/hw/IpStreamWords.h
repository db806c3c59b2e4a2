// The DSP words of the code-284 IP voice streams (sim and driver agree on
// them through the channel's IP_STREAM records): the ring positions the DSP
// keeps, in words from the ring's start, the control words, and block moves
// of ring data through the host port.
#pragma once

#include "core/Board.h"

VOID io_IPWriteDwnWritePtr(PCHANNEL pCh, USHORT wPos);
USHORT io_IPReadDwnReadPtr(PCHANNEL pCh);
USHORT io_IPReadDwnWritePtr(PCHANNEL pCh);
VOID io_IPWriteUpReadPtr(PCHANNEL pCh, USHORT wPos);
USHORT io_IPReadUpReadPtr(PCHANNEL pCh);
USHORT io_IPReadUpWritePtr(PCHANNEL pCh);
// The stream's wCtrl at its wCtrlAddr.
VOID io_IPWriteDwnCtrl(PCHANNEL pCh);
VOID io_IPWriteUpCtrl(PCHANNEL pCh);

// n bytes from pData into the words from wAddr on: two words a 32-bit access,
// then one more word when two or three bytes are left (a last odd byte is not
// written).
VOID io_IPWriteDspBlock(PCHANNEL pCh, USHORT wAddr, const UCHAR* pData, USHORT n);
// The words from wAddr on into pBuf, as many as n bytes give in the same
// pieces; the number of words read.
USHORT io_IPReadDspBlock(PCHANNEL pCh, USHORT wAddr, PUCHAR pBuf, USHORT n);
