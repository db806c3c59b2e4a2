// The host-port digital boards in usage mode 1.
#include "bringup/BoardFamily.h"
#include "hw/ChDspWords.h"
#include "hw/Mt9075.h"
#include "hw/ParamBlocks.h"
#include "services/Play.h"
#include "services/Record.h"
#include "services/Ss1R2.h"

namespace
{

// ISR_PlayHandler; InitChDspParaAec; io_SetChMode; RecordStopOnDtmf;
// io_Ss1TxCASto9075; ISR_Ss1SendR2Handler; io_SetChMode; the link slots stay
// empty. A slot stays empty until its operation exists.
const BOARD_OPS kOps = {
    .PlayHandler = ISR_PlayHandler,
    .InitCmdSection = InitChDspParaAec,
    .SetChMode = io_SetChMode,
    .RecStopOnDtmf = RecordStopOnDtmf,
    .SendCas = io_Ss1TxCASto9075,
    .SendR2 = ISR_Ss1SendR2Handler,
    .SetRxR2Mode = io_SetChMode,
};

// Every channel idle, the class of usage mode 1, and the code the board
// answers to in this mode.
VOID IdentifyUsage1(PBOARD pB, const BOARD_CODE_ROW* pRow)
{
    pB->dwChTypeMap = 0xFFFFFFFF;
    for (ULONG i = 0; i < 15; ++i)
        pB->dwChModule[i] = 0x33333333;
    if (pRow->wUsage1Code != 0)
        pB->wBoardMode = pRow->wUsage1Code;
    pB->ucBoardCaps = 4;
}

} // namespace

const BOARD_FAMILY_DESC g_FamilyUsage1 = {&kOps, nullptr, nullptr, IdentifyUsage1};
