// The module board's tick as the 9054 tick core runs it, for tests that need
// the tick to reach the line services: the tick off, the commands, the line
// monitor, the ring cadence on every 128th tick of the builds with
// subscriber lines, the tick on again.
#pragma once

#include "core/Isr.h"
#include "core/PlxChip.h"
#include "services/DllCmdTable.h"
#include "services/LineServices.h"

namespace line_test
{

inline UCHAR ModuleTick(PDEVICE_EXTENSION pdx)
{
    PBOARD pB = pdx->pBoard;
    pB->dwIntCount = pdx->dwIntCount;
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pdx, 0x28, 0);
    ISR_ProcessDllCmd(pdx);
    ISR_ModuleLineMonitor(pB);
    if (pB->dwIntCount % 128 == 0 && (pB->ucModuleKind == 8 || pB->ucModuleKind == 9))
        ISR_RingCadenceTick(pB);
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, PLX_SPACE0_REMAP_BOARD);
    BoardRegisterWrite(pdx, 0x28, 0x0F);
    return 1;
}

} // namespace line_test
