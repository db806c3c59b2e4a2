// Small text rules that the play and record pages share.
#pragma once

#include "cardbench/dialog_values.h"

#include <span>
#include <string>
#include <vector>

namespace cardbench
{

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
