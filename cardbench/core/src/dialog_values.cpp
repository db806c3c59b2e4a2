#include "cardbench/dialog_values.h"

#include "kvkern.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace cardbench
{

namespace
{

// The digits of text from i on as a number, with blanks only after them.
std::optional<long long> Digits(const std::string& text, size_t i)
{
    long long v = 0;
    size_t start = i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX + 1LL)
            return std::nullopt;
    }
    if (i == start)
        return std::nullopt;
    for (; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    return v;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

size_t SkipBlanks(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace

int ReadSigned(const std::string& text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

std::optional<int> ReadIndex(const std::string& text, int count)
{
    const auto v = Digits(text, SkipBlanks(text));
    if (!v || *v >= count)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text, size_t max)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        int v = HexDigit(text[i]);
        if (v < 0)
            return std::nullopt;
        if (i + 1 < text.size())
        {
            const int low = HexDigit(text[i + 1]);
            if (low < 0)
                return std::nullopt;
            v = v * 16 + low;
        }
        if (bytes.size() < max)
            bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

std::string LastErrorText()
{
    char text[KVD_LASTERR_SIZE] = {};
    KvdSys_GetLastErrMsg(text);
    text[KVD_LASTERR_SIZE - 1] = '\0';
    return text;
}

void ShowErrorWithCode(Hooks& hooks)
{
    const std::string text = LastErrorText();
    hooks.MessageBox(text + " ErrorCode=" + std::to_string(KvdSys_GetLastErrMsgCode()));
}

std::string VolumeStepText(int step)
{
    return step > 0 ? "+" + std::to_string(step) : std::to_string(step);
}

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
