// The line and CAS start-up of the host-port digital boards in usage mode 1:
// every span's MT9075 framer is waited for until it aligns, and the channels
// of the board's line modules are sorted into line kinds. Runs at the end of
// HwInitBoard, before the board is serviced.
#pragma once

#include "core/Board.h"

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
