// The channel and span services of the tick whose bodies their services
// fill; until then each is called on schedule and does nothing.
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"



VOID ISR_G729ARecordHandler(PCHANNEL) {}

// The DMA completions.
