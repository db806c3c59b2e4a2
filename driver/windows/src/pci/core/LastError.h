// The device's last-error string (DEVICE_EXTENSION.LastError): at most 400
// bytes, which HwGetErrMsg hands to the caller.
#pragma once

#include "core/DevExt.h"

// Appends a text (a text that does not fit is cut at the limit).
VOID LastErrorAppend(PDEVICE_EXTENSION pdx, PCWSTR text);

// A failing step empties the string, then appends its own text.
VOID BSetLastError(PDEVICE_EXTENSION pDevExt, PCWSTR pszText);
