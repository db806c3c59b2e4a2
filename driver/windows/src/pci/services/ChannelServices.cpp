// The channel services of the tick whose bodies are still to come; until
// then each is called on schedule and does nothing.
#include "services/ChannelServices.h"
#include "services/ServiceCores.h"

VOID ISR_G729ARecordHandler(PCHANNEL) {}
