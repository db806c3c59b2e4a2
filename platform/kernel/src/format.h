// The printf engine behind DbgPrint and the Rtl string formatting routines.
// Private to the kernel layer.
#pragma once

#include <cstdarg>
#include <string>

namespace kernel::detail
{

// How %s, %c (no size prefix) read their argument: as 8-bit or UTF-16.
enum class PlainString
{
    Narrow,
    Wide
};

// Narrow output: UTF-16 arguments are written as UTF-8.
std::string format_narrow(const char* fmt, va_list ap);
// Wide output: 8-bit arguments are read as UTF-8.
std::u16string format_wide(const char16_t* fmt, va_list ap, PlainString plain);

} // namespace kernel::detail
