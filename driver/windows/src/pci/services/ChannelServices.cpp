// The channel and span services of the tick whose bodies their services
// fill; until then each is called on schedule and does nothing.
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"

VOID ISR_ToneSendHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_HDCToneSendHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_UserToneHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_HDCUserToneHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_DtmfRcvHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_FskRcvTick(PBOARD, PCHANNEL, USHORT) {}
VOID ISR_HDCFskRcvHandler(PCHANNEL, USHORT, UCHAR, const UCHAR*) {}
VOID ISR_DspFskRcvHandler(PCHANNEL) {}
VOID BIHandlerClass1(PCHANNEL, ULONG, ULONG) {}
VOID BIHandlerClass2(PCHANNEL, ULONG, ULONG) {}
VOID BIHandlerPcm(PCHANNEL, ULONG, ULONG) {}
VOID ISR_RecordAgc(PCHANNEL, ULONG) {}
VOID ISR_HDCRecordAgc(PCHANNEL, ULONG) {}
VOID io_ReadRecData(PBOARD, PCHANNEL) {}
VOID ISR_HDCRecordHandler(PCHANNEL) {}
VOID ISR_PlayHandler(PCHANNEL, USHORT, UCHAR) {}
VOID ISR_FaxTransmit(PCHANNEL) {}
VOID ISR_FaxReceive(PCHANNEL) {}
VOID ISR_PollChDspWord(PCHANNEL) {}
VOID ISR_IPHandler(PCHANNEL, USHORT, UCHAR) {}
VOID io_IPWriteDwnCtrl(PCHANNEL) {}

VOID ISR_SS7LinkHandler(PPCM) {}
VOID ISR_HDCSS7LinkHandler(PBOARD) {}
VOID ISR_ISDNLinkHandler(PPCM) {}
VOID ISR_ISDNPollLinkUp(PPCM) {}
VOID ISR_SpyRcvMsg(PPCM) {}

VOID ISR_SS7_31_LinkHandler(PBOARD) {}
VOID ISR_Ip_Handler(PBOARD, PPCM) {}
VOID ISR_G729ARecordHandler(PCHANNEL) {}

// The DMA completions.
VOID HDCPlay_TransferOK(PPCM) {}
VOID HDCRecord_TransferOK(PPCM, USHORT) {}
VOID HDCHDLC_TransferOK(PPCM, USHORT) {}
VOID io_IPWriteRcvReadPtr(PVOID) {}
VOID IpDataRcv_TransferOK(PVOID, USHORT) {}
