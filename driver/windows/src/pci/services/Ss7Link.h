// The SS7 link commands and the MTP2 link service of the host-port
// signalling DSPs.
//
// DllCmd_Ss7 serves the SS7 command codes: MSUs into a link's "SendMsu"
// FIFO, the seven link parameter words to the link's DSP, and the credits
// the library grants. Every item it queues is whole (head and parameters)
// and its MSU length word fits the item.
//
// On the host-port boards a span's single link (record 0) runs on the span's
// signalling DSP (PCM.ucDspSel); i = PCM.wDspBlockId is the link's index on
// that DSP. Its mailboxes and rings, in 16-bit words:
//   link block          0x1180 + 32 i   words 0-6 parameters (driver); 10-16
//                                       MTP2 status (DSP); 23 error write
//                                       offset (DSP); 24/25 receive write/read
//                                       index; 26/27 changeover write/read
//                                       index; 28/29 transmit write/read index
//   receive descriptors 0x0580 + 64 i   32 x {length in bytes, data offset}
//   receive data        0x0180 + 512 i  two MSU bytes a word, the first in
//                                       the low half
//   transmit descriptors 0x0A00 + 64 i, data 0x0600 + 512 i
//   changeover descriptors 0x1140 + 32 i (16), data 0x0F40 + 256 i
//   error codes         0x18F0 + 64 i   one code a word
// Descriptor indexes count words: they step by 2 and wrap at the area's
// size. Every index, offset and length the DSP memory gives is checked
// against its ring before use.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The longest MSU the receive side takes; longer descriptors are cut to it.
#define SS7_MAX_RCV_MSU 274
#define SS7_LINK_PARA_BYTES 14
#define SS7_ERRMSGSPC 64

VOID DllCmd_Ss7(PBOARD pB, const DLLCMD_ITEM* pCmd);

// The host-port operations on the span's link block and rings.
VOID io_SS7SetLinkPara(PPCM pPcm, const USHORT wPara[7]);
// pMsg: u16 MSU length L, then the L bytes. 1 queued, 0 no room.
ULONG io_SS7SendMsu(PPCM pPcm, const UCHAR* pMsg);
// 0 when the ring is empty, else L + 2: pBuf gets u16 L, then the MSU
// (room for 2 + SS7_MAX_RCV_MSU bytes, rounded up to a word).
ULONG io_SS7RcvMsu(PPCM pPcm, PUSHORT pBuf);
ULONG io_SS7ReadChoMsu(PPCM pPcm, PUSHORT pBuf);
// 14 when the status differs from SS7_LINK_CTRL.wMtp2Status (which then
// holds it), else 0; pBuf gets the seven words in message order.
ULONG io_SS7ReadMtp2Status(PPCM pPcm, PUSHORT pBuf);
// The error words up to the DSP's write offset (0..63 of them).
ULONG io_SS7ReadMtp2ErrorCode(PPCM pPcm, PUSHORT pBuf);
// Clears link block words 23-29 of an SS7 span, unless the SS7 daughter
// board serves the board.
VOID io_SS7ClearLinkCtrl(PPCM pPcm);
