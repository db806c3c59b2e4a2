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

} // namespace cardbench
