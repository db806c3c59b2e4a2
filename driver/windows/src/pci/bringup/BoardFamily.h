// The board families: each family's operation table, its DSP5502 layout and
// its own steps of the identification, kept in the family's file.
#pragma once

#include "core/BoardCodes.h"

typedef struct _BOARD_FAMILY_DESC
{
    const BOARD_OPS* pOps;
    const DSP_LAYOUT* pLayout; // null: the family keeps no DSP5502 layout
    // Before the board window is read (null: nothing).
    VOID (*Prepare)(PBOARD pB, const BOARD_CODE_ROW* pRow);
    // After the identity, class and capacity are set (null: nothing).
    VOID (*Identify)(PBOARD pB, const BOARD_CODE_ROW* pRow);
} BOARD_FAMILY_DESC;

extern const BOARD_FAMILY_DESC g_FamilyDsp5502;
extern const BOARD_FAMILY_DESC g_FamilyDsp5502Vl30;
extern const BOARD_FAMILY_DESC g_Family16E1Ts;
extern const BOARD_FAMILY_DESC g_Family16E1Ch;
extern const BOARD_FAMILY_DESC g_FamilyHpiDigital;
extern const BOARD_FAMILY_DESC g_FamilyRSeries;
extern const BOARD_FAMILY_DESC g_FamilyVesxtk;
extern const BOARD_FAMILY_DESC g_FamilyUsage1;

extern const DSP_LAYOUT g_DspLayout5502;
extern const DSP_LAYOUT g_DspLayout16E1;

// The family (BOARD_FAMILY_*); null for BOARD_FAMILY_NONE or an unknown one.
const BOARD_FAMILY_DESC* BoardFamilyDesc(ULONG family);
