// The driver's command table DLLCMD_TABLE: the slots of the channel, span
// and link services by command code, and the pump of a board's tick.
#pragma once

#include "core/DllCmd.h"

// DLLCMD_TABLE_SIZE slots, by command code.
extern const DLLCMD_SLOT* const DLLCMD_TABLE;

// Called by each HwInitBoard before the board is serviced. The table is
// complete before the driver runs, so there is nothing left to fill.
VOID InitDllCmdTable();

// The pump of the board of a device, once per interrupt pass (a test may
// name a table of its own).
template <class DEVICE_EXTENSION_REC>
inline VOID ISR_ProcessDllCmd(DEVICE_EXTENSION_REC* pDevExt, const DLLCMD_SLOT* pTable = DLLCMD_TABLE)
{
    auto* pBoard = pDevExt->pBoard;
    DLLCMD_PUMP pump;
    pump.pBoard = (PBOARD)pBoard;
    pump.pQueue = pBoard->pQ_DllToSys;
    pump.wMaxBCh = pBoard->wMaxBCh;
    pump.ucMaxPcm = pBoard->ucMaxPcm;
    pump.pTable = pTable;
    DllCmd_Pump(&pump);
}
