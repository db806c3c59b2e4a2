// Files of the system's drivers folder, read whole into nonpaged pool: the
// DSP firmware images and the echo-canceller coefficient files.
#pragma once

#include "core/Board.h"

// The drivers folder, as the kernel names it.
#define BIN_FILE_FOLDER u"\\SystemRoot\\system32\\drivers\\"

// The whole file pName of the drivers folder in a nonpaged buffer (tag of
// BOARD), which the caller frees; *pdwLen (when given) receives its length.
// Null when the file is missing, empty or cannot be read whole.
PVOID LoadBinFile(PCUNICODE_STRING pName, PULONG pdwLen);
