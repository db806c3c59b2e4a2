// The command table: one row per code range, by the services that serve it.
#include "services/DllCmdTable.h"

namespace {

// One row per code range. The handler column is filled as the handlers are
// written; until then the slot is empty and its code is consumed without
// effect. wMinLen is what the handler reads of Msg.
struct DllCmdRow
{
    UCHAR ucFirst;
    UCHAR ucLast;
    PDLLCMD_HANDLER pfnHandler;
    UCHAR ucTarget;
    USHORT wMinLen;
};

#define CH DLLCMD_TARGET_CHANNEL
#define SPAN DLLCMD_TARGET_SPAN
#define LINK DLLCMD_TARGET_LINK
#define BRD DLLCMD_TARGET_BOARD

constexpr DllCmdRow g_DllCmdRows[] = {
    // DllCmd_Play
    {0, 5, NULL, CH, 0},
    {53, 53, NULL, CH, 0},
    // DllCmd_UserTone: 9 takes word A, 10 the six-word block B
    {7, 8, NULL, CH, 0},
    {9, 9, NULL, CH, 2},
    {10, 10, NULL, CH, 12},
    {11, 12, NULL, CH, 0},
    // DllCmd_FskRcv
    {13, 14, NULL, CH, 0},
    {111, 112, NULL, CH, 0},
    // DllCmd_EnergyDetect
    {15, 16, NULL, CH, 0},
    {76, 76, NULL, CH, 0},
    {79, 79, NULL, CH, 0},
    // DllCmd_ToneDtmf
    {17, 17, NULL, CH, 2},
    {18, 18, NULL, CH, 1},
    {19, 19, NULL, CH, 4},
    {20, 21, NULL, CH, 0},
    {22, 22, NULL, CH, 1},
    {81, 82, NULL, CH, 1},
    // DllCmd_Record
    {23, 24, NULL, CH, 0},
    {39, 42, NULL, CH, 0},
    {91, 94, NULL, CH, 0},
    {102, 104, NULL, CH, 0},
    {106, 106, NULL, CH, 0},
    // DllCmd_Ss1
    {25, 28, NULL, CH, 0},
    // DllCmd_Ss7: the span, then the link in the high byte
    {29, 33, NULL, SPAN, 0},
    {107, 109, NULL, LINK, 0},
    // DllCmd_Isdn
    {34, 38, NULL, SPAN, 0},
    // Bus links: the timeslots are in Msg
    {43, 43, NULL, BRD, 4},  // DllCmd_LinkToBus
    {44, 44, NULL, BRD, 4},  // DllCmd_UnLinkToBus
    {74, 74, NULL, BRD, 4},  // DllCmd_LinkFromBus
    {75, 75, NULL, BRD, 2},  // DllCmd_UnLinkFromBus
    {45, 45, NULL, CH, 10},  // DllCmd_LinkFromBusMix
    {46, 46, NULL, CH, 8},   // DllCmd_UnLinkFromBusMix
    {50, 50, NULL, CH, 3},   // DllCmd_SetMixerStopPlay
    {52, 52, NULL, CH, 0},   // DllCmd_ChParam52
    {55, 55, NULL, CH, 0},   // DllCmd_SetMixer
    // ISR_OnDllCmdModuleProc: 60 takes the flash time, 61 and 70-73 a byte
    {56, 59, NULL, CH, 0},
    {60, 60, NULL, CH, 2},
    {61, 61, NULL, CH, 1},
    {62, 63, NULL, CH, 0},
    {70, 73, NULL, CH, 1},
    {66, 66, NULL, CH, 0},   // DllCmd_SetR2MinTime
    {67, 67, NULL, CH, 0},   // DllCmd_EnableEnergyDetect
    {68, 68, NULL, CH, 0},   // DllCmd_ChParam68
    {69, 69, NULL, CH, 0},   // DllCmd_ChParam69
    {77, 77, NULL, CH, 0},   // DllCmd_ChParam77
    {78, 78, NULL, CH, 0},   // DllCmd_ChParam78
    {80, 80, NULL, CH, 0},   // DllCmd_ChParam80
    {84, 84, NULL, BRD, 1},  // DllCmd_SetClockSource
    {85, 85, NULL, CH, 0},   // DllCmd_FaxReset
    {86, 86, NULL, CH, 0},   // DllCmd_EmSendCas
    {88, 88, NULL, CH, 0},   // DllCmd_SetType16ChParam
    {89, 89, NULL, CH, 0},   // DllCmd_Set450HZClear
    {90, 90, NULL, CH, 0},   // DllCmd_SetFSKMinGate
    {95, 96, NULL, CH, 0},   // DllCmd_OpenIPChan
    {97, 98, NULL, CH, 0},   // DllCmd_CloseIPChan
    {99, 99, NULL, CH, 0},   // DllCmd_InjectDtmf
    {105, 105, NULL, SPAN, 0}, // DllCmd_SetPcmLoopback
    {110, 110, NULL, SPAN, 1},
    {113, 116, NULL, CH, 0}, // DllCmd_IpSndRcv
};

#undef CH
#undef SPAN
#undef LINK
#undef BRD

struct DllCmdTable
{
    DLLCMD_SLOT Slot[DLLCMD_TABLE_SIZE];
};

// Every code from 0 to 116 gets the slot of its row, or an empty slot; slot
// 117 stays empty.
constexpr DllCmdTable BuildDllCmdTable()
{
    DllCmdTable t{};
    for (const DllCmdRow& row : g_DllCmdRows)
        for (ULONG c = row.ucFirst; c <= row.ucLast && c < DLLCMD_TABLE_SIZE - 1; ++c)
            t.Slot[c] = DLLCMD_SLOT{row.pfnHandler, row.ucTarget, row.wMinLen};
    return t;
}

constexpr DllCmdTable g_DllCmdTable = BuildDllCmdTable();

} // namespace

const DLLCMD_SLOT* const DLLCMD_TABLE = g_DllCmdTable.Slot;

VOID InitDllCmdTable() {}
