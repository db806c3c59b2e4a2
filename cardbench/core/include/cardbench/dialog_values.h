// The pages' text rules: reading their edits and editable combos as the
// dialogs read them, hexadecimal input, the volume steps, the file names of
// the range records, and the error texts of the library.
#pragma once

#include "cardbench/hooks.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Hexadecimal text as bytes: two characters a byte, a last single character
// a byte of its own ("123" gives 12 03), at most max bytes (the rest is left
// out). No value when a character is no hexadecimal digit.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text, size_t max);

// The library's last error text (KvdSys_GetLastErrMsg).
std::string LastErrorText();

// The error box of the DTMF, bus and SS1 pages: the library's last error
// text followed by " ErrorCode=%d" with its number.
void ShowErrorWithCode(Hooks& hooks);

// "%d" for steps up to 0, "+%d" above: the 13 volume steps -6 to +6 of the
// volume combos, whose selection minus 6 is the step.
std::string VolumeStepText(int step);

// The entries of a volume combo, lowest step first: "%d" up to 0, "+%d"
// above.
std::vector<std::string> StepTexts(int lowest, int highest);

// A channel number appended to a path as the range records name their files.
std::string WithChannelSuffix(const std::string& path, int ch);

// A folder and a file name; a name that is a full path stands alone.
std::string JoinPath(const std::string& dir, const std::string& name);
// The file name of a path.
std::string BaseName(const std::string& path);

// A format radio: its control, its caption and the code it stores.
struct FormatRadio
{
    int id;
    const char* caption;
    int code;
};
// The index of the radio of a code; 0 (the first radio) for a code without one.
int FormatIndexOf(std::span<const FormatRadio> radios, int code);

} // namespace cardbench
