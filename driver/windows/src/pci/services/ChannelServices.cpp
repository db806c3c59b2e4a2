// The channel and span services of the tick whose bodies their services
// fill; until then each is called on schedule and does nothing.
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"

VOID ISR_Ss1RcvR2Handler(PCHANNEL, USHORT) {}
VOID ISR_Ss1SpyRcvR2Handler(PCHANNEL, USHORT) {}

VOID ISR_Ss1ScanCasTs16(PBOARD, PPCM) {}
VOID ISR_Ss1SpyScanCasTs16(PBOARD, PPCM) {}

VOID ISR_Ss1ScanCasAbcd(PBOARD, PPCM) {}
VOID ISR_Ss1ScanCasCosi(PBOARD, PPCM) {}
VOID ISR_Ss1SpyScanCasIdt(PBOARD, PPCM) {}
VOID ISR_Ss1ScanCasVL30(PBOARD, PPCM) {}
VOID ISR_Ss1SpyRcvR2FromDtmfMsg(PCHANNEL, USHORT) {}
VOID ISR_G729ARecordHandler(PCHANNEL) {}

// The DMA completions.
