#include "cardbench/page_text.h"

#include <cstdio>

namespace cardbench
{

std::vector<std::string> StepTexts(int lowest, int highest)
{
    std::vector<std::string> texts;
    for (int v = lowest; v <= highest; ++v)
        texts.push_back(VolumeStepText(v));
    return texts;
}

std::string WithChannelSuffix(const std::string& path, int ch)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", ch);
    return path + digits;
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    return !name.empty() && name.front() == '/' ? name : dir + "/" + name;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int FormatIndexOf(std::span<const FormatRadio> radios, int code)
{
    for (size_t i = 0; i < radios.size(); ++i)
        if (radios[i].code == code)
            return static_cast<int>(i);
    return 0;
}

} // namespace cardbench
