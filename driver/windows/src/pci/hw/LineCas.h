// The line and CAS start-up of the host-port digital boards in usage mode 1:
// every span's MT9075 framer is waited for until it aligns, and the channels
// of the board's line modules are sorted into line kinds. Runs at the end of
// HwInitBoard, before the board is serviced.
#pragma once

#include "core/Board.h"
#include "core/DllCmd.h"

// Texts of the start-up.
#define LINECAS_TEXT_ALIGNED "pcm%d Basic and Multi Frame are alignment"
#define LINECAS_TEXT_NOT_ALIGNED "pcm%d Basic Frame or Mutli Frame not alignment"
#define LINECAS_TEXT_NO_MULTIFRAME "Received the warning: Mutli Frame not alignment"

// pCfg: the configuration record as HwInitBoard received it, cbCfg bytes
// (a byte beyond them counts as 0). Returns 1.
//
// Per span: basic frame alignment, then multiframe alignment, each by up to
// 100 attempts of two readings 8 ms apart that must agree. Per module m of
// BOARD.ModuleHpi (at most two), the module's status word decides the line
// kind (BOARD.dwChModule, a nibble per channel) of its 60 channels on aligned
// spans; the kind gives the channel type, and the AD line scan list
// (BOARD.ucScanList, ended by 0xFF) takes the channels of kinds 0 and 1. A
// channel from BOARD.wMaxBCh on is not visited, nor is a list entry made
// past the list's room.
ULONG InitLineAndCas(PBOARD pB, const UCHAR* pCfg, ULONG cbCfg);

// Command 84: span k (the low byte of Head.wPara) becomes the clock reference
// of the board's "812" switch (BOARD.ucClockRef 2k, or 4 for span 1 where
// the board's row says so; switch register 5 written and read back). Nothing
// is done when the first data byte is not 0, on a board that is no digital
// trunk board or whose row leaves the command out, while the board runs on
// its own clock (reference 1), on a board without the switch, or for a span
// the board does not have.
VOID DllCmd_SetClockSource(PBOARD pB, const DLLCMD_ITEM* pCmd);
