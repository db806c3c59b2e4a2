// Run-time library: counted UTF-16 strings, string formatting, memory helpers
// and limits.
//
// Formatting directives are those of DbgPrint (see debug.h). In
// RtlStringCbPrintfW, as in the kernel, %s and %c take UTF-16 and %S, %hs take
// 8-bit text; in kv_swprintf %s takes 8-bit text (%ws, %S take UTF-16); %ws is
// UTF-16 and %hs 8-bit in both.
#pragma once

#include "kernel/types.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#ifndef STATUS_BUFFER_OVERFLOW
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#endif

#ifndef MAXUCHAR
#define MAXUCHAR 0xff
#define MAXUSHORT 0xffff
#define MAXULONG 0xffffffffUL
#define MAXLONG 0x7fffffffL
#define MINLONG (-MAXLONG - 1)
#define MAXLONGLONG ((LONGLONG)0x7fffffffffffffffLL)
#define MAXULONG64 ((ULONG64)0xffffffffffffffffULL)
#endif

// ---- Counted strings ------------------------------------------------------

// Lengths are in bytes; the text need not end in a NUL.
typedef struct _UNICODE_STRING
{
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

// Points the string at Source (not copied); NULL gives the empty string.
VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
// Copies as much as fits in the destination; NUL-terminates when there is room.
VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString);
// STATUS_BUFFER_TOO_SMALL, and nothing appended, when the whole text does not
// fit within MaximumLength. NUL-terminates when there is room.
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source);
// <0, 0, >0 as String1 sorts before, equal to, after String2.
LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);

// ---- Formatting --------------------------------------------------------------

// cbDest in bytes. STATUS_SUCCESS; STATUS_BUFFER_OVERFLOW when the text was
// cut (still NUL-terminated); STATUS_INVALID_PARAMETER for an empty buffer.
NTSTATUS RtlStringCbPrintfW(PWSTR pszDest, size_t cbDest, PCWSTR pszFormat, ...);
NTSTATUS RtlStringCbPrintfA(PSTR pszDest, size_t cbDest, PCSTR pszFormat, ...);

// count in WCHARs. Returns the units written without the NUL, or -1 when the
// text did not fit (then the buffer holds as much as fits, NUL-terminated).
int kv_swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
int kv_vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap);

// ---- UTF-16 helpers ---------------------------------------------------------

namespace kernel
{
// Units before the NUL (0 for NULL).
size_t utf16_length(const WCHAR* s);
// Copies src with its NUL, cut to fit count units; returns dst.
WCHAR* utf16_copy(WCHAR* dst, size_t count, const WCHAR* src);
std::string utf8_from_utf16(const WCHAR* s, size_t units);
std::string utf8_from_utf16(const WCHAR* s);
std::string utf8_from_unicode_string(PCUNICODE_STRING s);
std::u16string utf16_from_utf8(std::string_view s);
} // namespace kernel

// ---- Memory ------------------------------------------------------------------

inline VOID RtlZeroMemory(PVOID Destination, SIZE_T Length)
{
    std::memset(Destination, 0, Length);
}
inline VOID RtlFillMemory(PVOID Destination, SIZE_T Length, UCHAR Fill)
{
    std::memset(Destination, Fill, Length);
}
inline VOID RtlCopyMemory(PVOID Destination, PCVOID Source, SIZE_T Length)
{
    if (Length)
        std::memcpy(Destination, Source, Length);
}
inline VOID RtlMoveMemory(PVOID Destination, PCVOID Source, SIZE_T Length)
{
    if (Length)
        std::memmove(Destination, Source, Length);
}
// Bytes that match before the first difference.
inline SIZE_T RtlCompareMemory(PCVOID Source1, PCVOID Source2, SIZE_T Length)
{
    auto* a = static_cast<const UCHAR*>(Source1);
    auto* b = static_cast<const UCHAR*>(Source2);
    SIZE_T i = 0;
    while (i < Length && a[i] == b[i])
        ++i;
    return i;
}
