// The LAPD link of an ISDN span: the command handler of the link commands,
// and the link operations on the span's signalling DSP that the operation
// table's six link slots hold, for the host-port boards (io_ISDN*) and the
// DSP5502 boards (io_HDCISDN*). The per-tick service and the link-up poll
// are ISR_ISDNLinkHandler and ISR_ISDNPollLinkUp (ChannelServices.h).
//
// The DSP keeps a transmit and a receive ring per link: 32 descriptors of
// two words (frame length in bytes, data offset in words) in 64 words, the
// index counting words in steps of 2, and 512 words of frame bytes, two per
// word (the first byte in the low half). The driver writes the transmit
// write index and the receive read index, the DSP the other two. Every
// index, offset and length read from DSP memory is checked against the
// rings' sizes before use: a ring whose words are out of range is not
// touched (the operation reports no room, or nothing received).
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// The link control value that brings the link up.
#define LAPD_LINK_UP 0x2ED0
// Longest frame handed to the library.
#define LAPD_RCV_FRAME_MAX 260
// Longest frame that the transmit data ring can ever take (512 words).
#define LAPD_SEND_FRAME_MAX 1024

// Codes 34 to 38 on the span of Head.wPara.
VOID DllCmd_Isdn(PBOARD pB, const DLLCMD_ITEM* pCmd);

// Runs of words at the address set on a host port (HostPort.h): pairs
// through the 32-bit data-with-increment register, the last odd word through
// the 16-bit one. A write starts with the address one word below its target.
VOID HpiReadRun(PHPI_REGS pHpi, PUSHORT p, ULONG n);
VOID HpiWriteRun(PHPI_REGS pHpi, const USHORT* p, ULONG n);

// The host-port boards: word addresses on the span's signalling DSP
// (PCM.ucDspSel), i = PCM.wDspBlockId.
VOID io_ISDNWriteCtrlWord(PPCM pPcm, USHORT wCtrl);
ULONG io_ISDNSendIFrm(PPCM pPcm, USHORT wLen, PUCHAR pFrame);
ULONG io_ISDNRcvIFrm(PPCM pPcm, PUCHAR pBuf);
ULONG io_ISDNReadLapdStatus(PPCM pPcm, USHORT wStatus[3]);
VOID io_ISDNSetCrcMode(PPCM pPcm, UCHAR ucMode);
VOID io_ISDNSetLinkPara(PPCM pPcm, PUSHORT pWords);

// The DSP5502 boards: byte addresses on the span's signalling DSP
// (PCM.ucLinkDspSel[0]) through the board's DSP memory slots, u = bits 0-1
// of PCM.ucDspSelTs.
VOID io_HDCISDNWriteCtrlWord(PPCM pPcm, USHORT wCtrl);
ULONG io_HDCISDNSendIFrm(PPCM pPcm, USHORT wLen, PUCHAR pFrame);
ULONG io_HDCISDNRcvIFrm(PPCM pPcm, PUCHAR pBuf);
ULONG io_HDCISDNReadLapdStatus(PPCM pPcm, USHORT wStatus[3]);
VOID io_HDCISDNSetCrcMode(PPCM pPcm, UCHAR ucMode);
VOID io_HDCISDNSetLinkPara(PPCM pPcm, PUSHORT pWords);
