#include "kernel/rtl.h"

#include "format.h"

#include <algorithm>
#include <cstdint>

namespace kernel
{

size_t utf16_length(const WCHAR* s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

WCHAR* utf16_copy(WCHAR* dst, size_t count, const WCHAR* src)
{
    if (count == 0)
        return dst;
    size_t n = std::min(utf16_length(src), count - 1);
    if (n)
        std::memmove(dst, src, n * sizeof(WCHAR));
    dst[n] = 0;
    return dst;
}

std::string utf8_from_utf16(const WCHAR* s, size_t units)
{
    std::string out;
    for (size_t i = 0; i < units; ++i)
    {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD; // a lone surrogate
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800)
        {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string utf8_from_utf16(const WCHAR* s)
{
    return s ? utf8_from_utf16(s, utf16_length(s)) : std::string();
}

std::string utf8_from_unicode_string(PCUNICODE_STRING s)
{
    if (!s || !s->Buffer)
        return {};
    return utf8_from_utf16(s->Buffer, s->Length / sizeof(WCHAR));
}

std::u16string utf16_from_utf8(std::string_view s)
{
    std::u16string out;
    size_t i = 0;
    while (i < s.size())
    {
        auto b = uint8_t(s[i]);
        size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        uint32_t c = extra ? b & (0x3F >> extra) : b;
        bool ok = extra > 0 && i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k)
        {
            auto t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        if (!ok)
        {
            // ASCII, or a byte that starts no valid sequence: taken as Latin-1.
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
        else
            out.push_back(char16_t(c));
    }
    return out;
}

} // namespace kernel

// ---- Counted strings ----------------------------------------------------------

namespace
{

constexpr size_t kMaxStringBytes = 0xFFFC; // the longest text whose NUL still fits in a USHORT size

WCHAR upcase(WCHAR c)
{
    if (c >= u'a' && c <= u'z')
        return WCHAR(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return WCHAR(c - 0x20);
    return c;
}

NTSTATUS append_bytes(PUNICODE_STRING dst, const WCHAR* src, size_t bytes)
{
    if (bytes == 0)
        return STATUS_SUCCESS;
    if (size_t(dst->Length) + bytes > dst->MaximumLength)
        return STATUS_BUFFER_TOO_SMALL;
    auto* at = reinterpret_cast<UCHAR*>(dst->Buffer) + dst->Length;
    std::memmove(at, src, bytes);
    dst->Length = USHORT(dst->Length + bytes);
    if (size_t(dst->Length) + sizeof(WCHAR) <= dst->MaximumLength)
        dst->Buffer[dst->Length / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

} // namespace

VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString)
{
    DestinationString->Buffer = const_cast<PWSTR>(SourceString);
    if (!SourceString)
    {
        DestinationString->Length = 0;
        DestinationString->MaximumLength = 0;
        return;
    }
    size_t bytes = std::min(kernel::utf16_length(SourceString) * sizeof(WCHAR), kMaxStringBytes);
    DestinationString->Length = USHORT(bytes);
    DestinationString->MaximumLength = USHORT(bytes + sizeof(WCHAR));
}

VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString)
{
    if (!SourceString || !SourceString->Buffer)
    {
        DestinationString->Length = 0;
        return;
    }
    size_t bytes = std::min<size_t>(SourceString->Length, DestinationString->MaximumLength) & ~size_t(1);
    if (bytes)
        std::memmove(DestinationString->Buffer, SourceString->Buffer, bytes);
    DestinationString->Length = USHORT(bytes);
    if (bytes + sizeof(WCHAR) <= DestinationString->MaximumLength)
        DestinationString->Buffer[bytes / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source)
{
    if (!Source)
        return STATUS_SUCCESS;
    return append_bytes(Destination, Source, kernel::utf16_length(Source) * sizeof(WCHAR));
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source)
{
    if (!Source || !Source->Buffer)
        return STATUS_SUCCESS;
    return append_bytes(Destination, Source->Buffer, Source->Length & ~USHORT(1));
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive)
{
    size_t n1 = String1->Length / sizeof(WCHAR), n2 = String2->Length / sizeof(WCHAR);
    size_t n = std::min(n1, n2);
    for (size_t i = 0; i < n; ++i)
    {
        WCHAR a = String1->Buffer[i], b = String2->Buffer[i];
        if (CaseInSensitive)
        {
            a = upcase(a);
            b = upcase(b);
        }
        if (a != b)
            return LONG(a) - LONG(b);
    }
    return LONG(n1) - LONG(n2);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive)
{
    return String1->Length == String2->Length &&
           RtlCompareUnicodeString(String1, String2, CaseInSensitive) == 0;
}

// ---- Formatting --------------------------------------------------------------------

namespace
{

template <class C> bool store(C* dst, size_t count, const std::basic_string<C>& text)
{
    size_t n = std::min(text.size(), count - 1);
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), dst);
    dst[n] = 0;
    return n == text.size();
}

constexpr size_t kMaxCch = 2147483647; // the longest buffer the kernel's safe-string routines accept

} // namespace

NTSTATUS RtlStringCbPrintfW(PWSTR pszDest, size_t cbDest, PCWSTR pszFormat, ...)
{
    size_t count = cbDest / sizeof(WCHAR);
    if (!pszDest || count == 0 || count > kMaxCch)
        return STATUS_INVALID_PARAMETER;
    va_list ap;
    va_start(ap, pszFormat);
    std::u16string text = kernel::detail::format_wide(pszFormat, ap, kernel::detail::PlainString::Wide);
    va_end(ap);
    return store(pszDest, count, text) ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

NTSTATUS RtlStringCbPrintfA(PSTR pszDest, size_t cbDest, PCSTR pszFormat, ...)
{
    if (!pszDest || cbDest == 0 || cbDest > kMaxCch)
        return STATUS_INVALID_PARAMETER;
    va_list ap;
    va_start(ap, pszFormat);
    std::string text = kernel::detail::format_narrow(pszFormat, ap);
    va_end(ap);
    return store(pszDest, cbDest, text) ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

int kv_vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap)
{
    if (!buf || count == 0)
        return -1;
    std::u16string text = kernel::detail::format_wide(fmt, ap, kernel::detail::PlainString::Narrow);
    return store(buf, count, text) ? int(text.size()) : -1;
}

int kv_swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = kv_vswprintf(buf, count, fmt, ap);
    va_end(ap);
    return r;
}
