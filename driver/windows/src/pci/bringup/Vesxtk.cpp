// The VESXTK boards (320, 368).
#include "bringup/BoardFamily.h"
#include "hw/ChDspWords.h"
#include "hw/ParamBlocks.h"
#include "services/Play.h"
#include "services/Record.h"

namespace
{

// ISR_PlayHandler; InitChDspParaVESXTK; io_SetChMode; RecordStopOnDtmf; the
// link slots stay empty. A slot stays empty until its operation exists.
const BOARD_OPS kOps = {
    .PlayHandler = ISR_PlayHandler,
    .InitCmdSection = InitChDspParaVESXTK,
    .SetChMode = io_SetChMode,
    .RecStopOnDtmf = RecordStopOnDtmf,
};

USHORT CpldWord(PBOARD pB, ULONG off)
{
    return READ_REGISTER_USHORT(reinterpret_cast<PUSHORT>(pB->pRegBase + off));
}

// The module map (CPLD words 8 and 10, where the board has one) and the line
// registers.
VOID IdentifyVesxtk(PBOARD pB, const BOARD_CODE_ROW* pRow)
{
    if (pRow->dwFlags & BOARD_F_MODULE_MAP)
        pB->dwChTypeMap = (ULONG(CpldWord(pB, 10)) << 16) | CpldWord(pB, 8);
    else
        pB->dwChTypeMap = 0;
    DbgPrint("pB->dwModuleID=%x", pB->dwChTypeMap);
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->ucScanSelMask = 0xF8;
    pB->pScanSelReg = base + 8;
    pB->pScanDataReg = base + 1;
    pB->pHookReg = reinterpret_cast<PUSHORT>(base + 2);
    pB->ucRingBit = 2;
    pB->pCtrlShadow = &pB->ucCtrlShadow;
    pB->pCtrlReg = base + 0;
    pB->pLineRelayReg = reinterpret_cast<PUSHORT>(base + 2);
    pB->pAuxRelayReg = reinterpret_cast<PUSHORT>(base + 16);
}

} // namespace

const BOARD_FAMILY_DESC g_FamilyVesxtk = {&kOps, nullptr, nullptr, IdentifyVesxtk};
