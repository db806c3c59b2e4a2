// The last-error buffer that HwGetErrMsg returns, as a text: UTF-16 up to
// its NUL.
#pragma once

#include <cstddef>
#include <string>

namespace kvtest
{

inline std::u16string ErrorText(const unsigned char (&buf)[400])
{
    std::u16string t;
    for (size_t i = 0; i + 1 < sizeof buf; i += 2)
    {
        const char16_t c = char16_t(buf[i] | buf[i + 1] << 8);
        if (c == 0)
            break;
        t += c;
    }
    return t;
}

} // namespace kvtest
