// The Win32 error a failed device request shows to its caller, from the
// status the driver completed it with.
#pragma once

#include "win32/types.h"

namespace win32
{

DWORD error_from_status(LONG status);

} // namespace win32
