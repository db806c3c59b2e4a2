// The channel and span services of the tick whose bodies their services
// fill; until then each is called on schedule and does nothing.
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"

VOID ISR_ToneSendHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_HDCToneSendHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_UserToneHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_HDCUserToneHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_DtmfRcvHandler(PCHANNEL, USHORT, USHORT) {}
VOID ISR_Ss1RcvR2Handler(PCHANNEL, USHORT) {}
VOID ISR_Ss1SpyRcvR2Handler(PCHANNEL, USHORT) {}
VOID BIHandlerClass1(PCHANNEL, ULONG, ULONG) {}
VOID BIHandlerClass2(PCHANNEL, ULONG, ULONG) {}
VOID BIHandlerPcm(PCHANNEL, ULONG, ULONG) {}
VOID ISR_RecordAgc(PCHANNEL, ULONG) {}
VOID ISR_HDCRecordAgc(PCHANNEL, ULONG) {}
VOID io_ReadRecData(PBOARD, PCHANNEL) {}
VOID ISR_HDCRecordHandler(PCHANNEL) {}
VOID ISR_PlayHandler(PCHANNEL, USHORT, UCHAR) {}

VOID ISR_SS7LinkHandler(PPCM) {}
VOID ISR_HDCSS7LinkHandler(PBOARD) {}
VOID ISR_ISDNLinkHandler(PPCM) {}
VOID ISR_ISDNPollLinkUp(PPCM) {}
VOID ISR_Ss1ScanCasTs16(PBOARD, PPCM) {}
VOID ISR_Ss1SpyScanCasTs16(PBOARD, PPCM) {}
VOID ISR_SpyRcvMsg(PPCM) {}

VOID ISR_SS7_31_LinkHandler(PBOARD) {}
VOID ISR_Ss1ScanCasAbcd(PBOARD, PPCM) {}
VOID ISR_Ss1ScanCasCosi(PBOARD, PPCM) {}
VOID ISR_Ss1SpyScanCasIdt(PBOARD, PPCM) {}
VOID ISR_Ss1ScanCasVL30(PBOARD, PPCM) {}
VOID ISR_Ss1SpyRcvR2FromDtmfMsg(PCHANNEL, USHORT) {}
VOID ISR_G729ARecordHandler(PCHANNEL) {}

// The DMA completions.
VOID HDCPlay_TransferOK(PPCM) {}
VOID HDCRecord_TransferOK(PPCM, USHORT) {}
VOID HDCHDLC_TransferOK(PPCM, USHORT) {}
