// The spy reader of the host-port boards in work mode 1: the signalling DSP
// of a monitored SS7 or ISDN span leaves the frames it captured in a ring of
// its memory, which ISR_SpyRcvMsg (ChannelServices.h) empties at every tick
// into SYS_SPY_MSG messages.
//
// The ring of link i = PCM.wDspBlockId: the write index (the DSP's) and the
// read index (the driver's) at words 24 and 25 of the link block at
// 0x1180 + 32 i; 64 descriptors of two words (frame length in bytes, data
// offset in words) at 0x980 + 128 i, the index counting words in steps of 2;
// 1024 words of frame bytes, two per word, at 0x180 + 1024 i.
#pragma once

#include "core/Board.h"

// Longest frame taken from the ring; a longer one is cut to this.
#define SPY_FRAME_MAX 274

// The oldest frame of the ring into pBuf (SPY_FRAME_MAX bytes): its length,
// 0 when the ring is empty. Indexes and offsets out of the ring are refused
// (a descriptor whose offset is out of the ring is passed over).
ULONG io_SpyRcvMsg(PPCM pPcm, PUCHAR pBuf);
