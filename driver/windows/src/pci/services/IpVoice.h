// IP voice: the two streams of every channel of the 32-channel host-port
// board (code 284), and the packets of the IP DSPs of the DSP5502 boards.
//
// Code 284. Each channel has a downstream (library -> "VQDwnStrm%d" -> a
// 128-word ring in the channel's DSP) and an upstream (a second ring ->
// "VQUpStrm%d" -> library), opened with a codec (6 A-law, 7 mu-law, 0x83
// G.729A) and moved once per tick by ISR_IPHandler. A G.711 downstream is
// kept topped up with silence when the library falls behind.
//
// DSP5502 boards. One IP DSP serves up to two IP spans. Every tick
// ISR_Ip_Handler gathers one 20-byte frame from each sending channel of the
// pair into a packet (a 66-byte header, then the frames), appends it to the
// 16384-byte send ring and moves the new part to the DSP by DMA (channel 3;
// io_IPCommitSend then tells the DSP); it fetches the new part of the
// 11264-byte receive ring by DMA (channel 4), and IpDataRcv_TransferOK hands
// each 22-byte record's frame to its channel ("pIP_SysToDll%d") with one
// SYS_IP_RcvPacket message a frame.
//
// Every position the DSP gives is checked against the ring before it is used.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// Events of ISR_IPHandler.
#define IP_EV_TRANSFER 0
#define IP_EV_OPEN_UP 18
#define IP_EV_OPEN_DOWN 19
#define IP_EV_CLOSE_UP 20
#define IP_EV_CLOSE_DOWN 21

// Stream states.
#define IP_ST_CLOSED 0
#define IP_ST_RUNNING 1
#define IP_ST_CTRL_PENDING 3
#define IP_ST_DOWN_OPENED 4
#define IP_ST_UP_OPENED 5

// Codecs of the streams.
#define IP_CODEC_ALAW 6
#define IP_CODEC_ULAW 7
#define IP_CODEC_G729A 0x83

// The DSP5502 rings.
#define IP_SEND_RING_BYTES 16384
#define IP_MAX_RCV 11264
#define IP_PKT_HDR_BYTES 66
#define IP_FRAME_BYTES 20
#define IP_RCV_REC_BYTES 22
#define IP_MAX_PENDING 8

// Shortens a two-piece byte count (a first, then b) for a downstream pass:
// an even amount that never fills the ring to the read position. FALSE when
// nothing is to be written or the codec is unknown.
BOOLEAN IP_AlignDwnStrmLen(PUSHORT a, PUSHORT b, UCHAR ucCodec);
// Shortens a two-piece byte count to whole frames (80 bytes for G.711, 10
// for G.729A): mode 0 keeps 210 bytes of the space free, mode 1 keeps all;
// never more than avail. FALSE for an unknown codec.
BOOLEAN IP_AlignUpStrmLen(ULONG mode, PUSHORT a, PUSHORT b, UCHAR ucCodec, USHORT avail);

// One downstream pass with the DSP's read position r (a DSP word address),
// one upstream pass with the DSP's write position w.
VOID ISR_TransferIPDataToDsp(PCHANNEL pCh, USHORT r);
VOID ISR_TransferIPDataFromDsp(PCHANNEL pCh, USHORT w);

// Events IP_EV_*; with IP_EV_TRANSFER, ucDir 0 is the downstream, 1 the
// upstream.
VOID ISR_IPHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucDir);

// Commands 95/96 (open up/down, the codec in the first parameter byte) and
// 97/98 (close up/down). A channel without streams ignores them.
VOID DllCmd_OpenIPChan(PBOARD pB, const DLLCMD_ITEM* pCmd);
VOID DllCmd_CloseIPChan(PBOARD pB, const DLLCMD_ITEM* pCmd);

// Commands 113-116: start/stop sending, start/stop receiving, the option in
// the first parameter byte. A channel that is not an IP channel ignores them.
VOID DllCmd_IpSndRcv(PBOARD pB, const DLLCMD_ITEM* pCmd);

// One pass for an IP span and its partner.
VOID ISR_Ip_Handler(PBOARD pB, PPCM pPcm);
// The send transfer's completion (DMA kind 4).
VOID io_IPCommitSend(PPCM pPcm);
// The receive transfer's completion (DMA kind 5); wStart is the ring offset
// at which the transferred data begins.
VOID IpDataRcv_TransferOK(PPCM pPcm, USHORT wStart);
