// The detector mode of a channel.
#include "services/ServiceCores.h"

VOID UpdateDetectMode(PCHANNEL pCh)
{
    if (pCh->ucOpBIEnable != 0 && pCh->UserTone.ucUserToneState != 1 && pCh->ucToneSendState == 0)
        pCh->ucDetectMode = 2;
    else if (pCh->bRecAgc != 0)
        pCh->ucDetectMode = 1;
    else
        pCh->ucDetectMode = 0;
}
