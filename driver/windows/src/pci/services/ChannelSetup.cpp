// The set-up halves of the channel services.
#include "services/ChannelSetup.h"

VOID InitToneSend(PCHANNEL pCh)
{
    (void)pCh;
}

VOID InitSs1Channel(PBOARD pB, PCHANNEL pCh)
{
    (void)pB;
    (void)pCh;
}

VOID InitEmChannel(PCHANNEL pCh)
{
    (void)pCh;
}

VOID InitSs1SpyChannel(PCHANNEL pCh)
{
    (void)pCh;
}

VOID InitBIHandler(PCHANNEL pCh)
{
    (void)pCh;
}

VOID InitUserTone(PCHANNEL pCh)
{
    (void)pCh;
}
