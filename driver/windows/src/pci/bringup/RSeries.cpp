// The analog recorders (R-series).
#include "bringup/BoardFamily.h"
#include "hw/ChDspWords.h"
#include "hw/ParamBlocks.h"
#include "services/Play.h"
#include "services/Record.h"

namespace
{

// ISR_PlayHandler; InitChDspParaAecFax; io_SetChMode; RecordStopOnDtmf. A
// slot stays empty until its operation exists.
const BOARD_OPS kOps = {
    .PlayHandler = ISR_PlayHandler,
    .InitCmdSection = InitChDspParaAecFax,
    .SetChMode = io_SetChMode,
    .RecStopOnDtmf = RecordStopOnDtmf,
};

// The line-scan registers: select at 0, data at 2.
VOID IdentifyRSeries(PBOARD pB, const BOARD_CODE_ROW*)
{
    PUCHAR base = reinterpret_cast<PUCHAR>(pB->pRegBase);
    pB->ucScanSelMask = 0xE0;
    pB->pScanSelReg = base + 0;
    pB->pScanDataReg = base + 2;
}

} // namespace

const BOARD_FAMILY_DESC g_FamilyRSeries = {&kOps, nullptr, nullptr, IdentifyRSeries};
