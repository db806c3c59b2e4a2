// The operation tables of the board families.
#include "bringup/BoardFamily.h"
#include "bringup/BringUp.h"

namespace
{

const BOARD_FAMILY_DESC* const kFamilies[BOARD_FAMILY_COUNT] = {
    nullptr,              // BOARD_FAMILY_NONE
    &g_FamilyDsp5502,     // BOARD_FAMILY_DSP5502
    &g_FamilyDsp5502Vl30, // BOARD_FAMILY_DSP5502_VL30
    &g_Family16E1Ts,      // BOARD_FAMILY_16E1_TS
    &g_Family16E1Ch,      // BOARD_FAMILY_16E1_CH
    &g_FamilyHpiDigital,  // BOARD_FAMILY_HPI_DIGITAL
    &g_FamilyRSeries,     // BOARD_FAMILY_RSERIES
    &g_FamilyVesxtk,      // BOARD_FAMILY_VESXTK
    &g_FamilyUsage1,      // BOARD_FAMILY_USAGE1
};

} // namespace

const BOARD_FAMILY_DESC* BoardFamilyDesc(ULONG family)
{
    return family < BOARD_FAMILY_COUNT ? kFamilies[family] : nullptr;
}

const BOARD_OPS* BoardOpsTable(ULONG family)
{
    const BOARD_FAMILY_DESC* pFamily = BoardFamilyDesc(family);
    return pFamily != nullptr ? pFamily->pOps : nullptr;
}

VOID BoardOpsFill(PBOARD pB, ULONG family)
{
    const BOARD_OPS* pOps = BoardOpsTable(family);
    if (pOps == nullptr)
        return;
    pB->ops = *pOps;
    pB->ucOpsFamily = UCHAR(family);
}

VOID BoardOpsEmptySlot(PBOARD pB, PCSTR pszSlot)
{
    DbgPrint("BOARD_OPS.%s is empty on board %d, nothing done\n", pszSlot,
             pB != nullptr ? pB->wBoardMode : 0);
}

ULONG BoardOpsMissing(PBOARD pB, PCSTR pszSlot, PCWSTR pszText)
{
    DbgPrint("BOARD_OPS.%s is empty on board %d, the bring-up cannot go on\n", pszSlot, pB->wBoardMode);
    BSetLastError(pB->pDevExt, pszText);
    return 0;
}
