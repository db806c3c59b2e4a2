// Reading the pages' edits and editable combos as the dialogs read them,
// and the error box that shows the library's error number too.
#pragma once

#include "cardbench/hooks.h"

#include <optional>
#include <string>

namespace cardbench
{

// An edit read as a signed number: optional blanks, an optional sign and the
// decimal digits that follow (anything after them is left out); text that is
// no number reads as 0, a number beyond the range of int as its nearest end.
int ReadSigned(const std::string& text);

// A number typed into an editable combo (a channel or a span): decimal
// digits with optional blanks around them, within 0 to count - 1. No value
// otherwise.
std::optional<int> ReadIndex(const std::string& text, int count);

// The library's last error text (KvdSys_GetLastErrMsg).
std::string LastErrorText();

// The error box of the DTMF, bus and SS1 pages: the library's last error
// text followed by " ErrorCode=%d" with its number.
void ShowErrorWithCode(Hooks& hooks);

// "%d" for steps up to 0, "+%d" above: the 13 volume steps -6 to +6 of the
// volume combos, whose selection minus 6 is the step.
std::string VolumeStepText(int step);

} // namespace cardbench
