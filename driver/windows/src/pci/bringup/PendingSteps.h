// Steps of the bring-up and teardown whose routines this build does not
// carry yet: each does nothing and reports success, and logs that it ran, so
// that a board comes up without its framers or switch. Each is
// replaced by the real routine's call where it is used.
#pragma once

#include "core/Board.h"

// Link control.
VOID Pending_io_SS7ClearLinkCtrl(PPCM pPcm);
