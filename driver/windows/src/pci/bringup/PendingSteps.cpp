// Steps whose routines this build does not carry yet.
#include "bringup/PendingSteps.h"

namespace
{

VOID Skipped(PCSTR pszStep, USHORT wCode)
{
    DbgPrint("KVdev: %s is not built yet, skipped on board %d\n", pszStep, wCode);
}

USHORT CodeOf(PBOARD pB)
{
    return pB->wBoardMode;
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

LONG Pending_InitCTInterface16E1(PBOARD pB)
{
    Skipped("InitCTInterface16E1", CodeOf(pB));
    return 1;
}
LONG Pending_Init_812(PBOARD pB)
{
    Skipped("Init_812", CodeOf(pB));
    return 1;
}
LONG Pending_Init_812_Slaver(PBOARD pB)
{
    Skipped("Init_812_Slaver", CodeOf(pB));
    return 1;
}
