// Steps whose routines this build does not carry yet.
#include "bringup/PendingSteps.h"

namespace
{

VOID Skipped(PCSTR pszStep, USHORT wCode)
{
    DbgPrint("KVdev: %s is not built yet, skipped on board %d\n", pszStep, wCode);
}

USHORT CodeOf(PPCM pPcm)
{
    return pPcm->pBoard != nullptr ? pPcm->pBoard->wBoardMode : 0;
}

} // namespace

VOID Pending_io_SS7ClearLinkCtrl(PPCM pPcm)
{
    Skipped("io_SS7ClearLinkCtrl", CodeOf(pPcm));
}
