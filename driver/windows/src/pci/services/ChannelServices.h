// The channel and span services that the board tick calls, by the names the
// tick calls them with. Event 0 is the tick event; each service is called
// once per tick while its state byte is nonzero.
#pragma once

#include "core/Board.h"
#include "hw/IpStreamWords.h"
#include "services/IpVoice.h"
#include "services/LineServices.h"

VOID ISR_ToneSendHandler(PCHANNEL pCh, USHORT wEvent, USHORT wParam);
VOID ISR_HDCToneSendHandler(PCHANNEL pCh, USHORT wEvent, USHORT wParam);
VOID ISR_UserToneHandler(PCHANNEL pCh, USHORT wEvent, USHORT wParam);
VOID ISR_HDCUserToneHandler(PCHANNEL pCh, USHORT wEvent, USHORT wParam);
// Events 11 enable, 12 disable, 13 digit present (with the detector word),
// 14 no digit.
VOID ISR_DtmfRcvHandler(PCHANNEL pCh, USHORT wEvent, USHORT wDetector);
VOID ISR_FskRcvTick(PBOARD pB, PCHANNEL pCh, USHORT wEvent);
VOID ISR_HDCFskRcvHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucCount, const UCHAR* pBytes);
VOID ISR_DspFskRcvHandler(PCHANNEL pCh);
VOID ISR_Ss1RcvR2Handler(PCHANNEL pCh, USHORT wDetector);
VOID ISR_Ss1SpyRcvR2Handler(PCHANNEL pCh, USHORT wDetector);
VOID BIHandlerClass1(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise);
VOID BIHandlerClass2(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise);
VOID BIHandlerPcm(PCHANNEL pCh, ULONG dwEnergy, ULONG dwNoise);
VOID ISR_RecordAgc(PCHANNEL pCh, ULONG dwEnergy);
VOID ISR_HDCRecordAgc(PCHANNEL pCh, ULONG dwEnergy);
VOID io_ReadRecData(PBOARD pB, PCHANNEL pCh);
VOID ISR_HDCRecordHandler(PCHANNEL pCh);
VOID ISR_PlayHandler(PCHANNEL pCh, USHORT wEvent, UCHAR ucParam);
VOID ISR_FaxTransmit(PCHANNEL pCh);
VOID ISR_FaxReceive(PCHANNEL pCh);
VOID ISR_PollChDspWord(PCHANNEL pCh);

VOID ISR_SS7LinkHandler(PPCM pPcm);
VOID ISR_HDCSS7LinkHandler(PBOARD pB);
VOID ISR_ISDNLinkHandler(PPCM pPcm);
VOID ISR_ISDNPollLinkUp(PPCM pPcm);
VOID ISR_Ss1ScanCasTs16(PBOARD pB, PPCM pPcm);
VOID ISR_Ss1SpyScanCasTs16(PBOARD pB, PPCM pPcm);
VOID ISR_SpyRcvMsg(PPCM pPcm);

VOID ISR_SS7_31_LinkHandler(PBOARD pB);
VOID ISR_Ss1ScanCasAbcd(PBOARD pB, PPCM pPcm);
VOID ISR_Ss1ScanCasCosi(PBOARD pB, PPCM pPcm);
VOID ISR_Ss1SpyScanCasIdt(PBOARD pB, PPCM pPcm);
VOID ISR_Ss1ScanCasVL30(PBOARD pB, PPCM pPcm);
VOID ISR_Ss1SpyRcvR2FromDtmfMsg(PCHANNEL pCh, USHORT wDetector);
VOID ISR_G729ARecordHandler(PCHANNEL pCh);
