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

VOID Pending_SetDspBootMode(PDEVICE_EXTENSION pDevExt)
{
    Skipped("SetDspBootMode", pDevExt->Device.DeviceId);
}
VOID Pending_ResetBoardOnInit(PBOARD pB)
{
    Skipped("ResetBoardOnInit", CodeOf(pB));
}
VOID Pending_HoldDspReset(PBOARD pB)
{
    Skipped("HoldDspReset", CodeOf(pB));
}
VOID Pending_PulseDspReset(PBOARD pB)
{
    Skipped("PulseDspReset", CodeOf(pB));
}
VOID Pending_ResetBoardOnClose(PBOARD pB)
{
    Skipped("ResetBoardOnClose", CodeOf(pB));
}

ULONG Pending_Init9075(PPCM pPcm)
{
    Skipped("Init9075", CodeOf(pPcm));
    return 1;
}
ULONG Pending_InitDS21Q50(PPCM pPcm)
{
    Skipped("InitDS21Q50", CodeOf(pPcm));
    return 1;
}
VOID Pending_io_Write9075(PPCM pPcm, UCHAR, UCHAR, UCHAR)
{
    Skipped("io_Write9075", CodeOf(pPcm));
}

ULONG Pending_InitDigitalDsp(PBOARD pB)
{
    Skipped("InitDigitalDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitCasDsp(PBOARD pB)
{
    Skipped("InitCasDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitShvDsp(PBOARD pB)
{
    Skipped("InitShvDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitDsp284(PBOARD pB)
{
    Skipped("InitDsp284", CodeOf(pB));
    return 1;
}
ULONG Pending_InitAnalogDsp(PBOARD pB)
{
    Skipped("InitAnalogDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitVESXTKDsp(PBOARD pB)
{
    Skipped("InitVESXTKDsp", CodeOf(pB));
    return 1;
}
ULONG Pending_InitDsp5502x20(PBOARD pB)
{
    Skipped("InitDsp5502x20", CodeOf(pB));
    return 1;
}

ULONG Pending_InitChCmdSection(PBOARD pB)
{
    Skipped("InitChCmdSection", CodeOf(pB));
    return 1;
}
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

VOID Pending_InitLineAndCas(PBOARD pB, const UCHAR*)
{
    Skipped("InitLineAndCas", CodeOf(pB));
}
