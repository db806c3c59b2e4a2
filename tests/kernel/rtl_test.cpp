#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using kernel::utf8_from_unicode_string;

TEST(UnicodeString, AppendFitsExactlyAtTheLimitAndRefusesPastIt)
{
    // Room for "\\SystemRoot\\" (12 units) and 4 more, no NUL.
    WCHAR buf[16 + 1];
    std::fill(std::begin(buf), std::end(buf), u'#');
    UNICODE_STRING s{0, 16 * sizeof(WCHAR), buf};
    EXPECT_EQ(RtlAppendUnicodeToString(&s, u"\\SystemRoot\\"), STATUS_SUCCESS);
    EXPECT_EQ(s.Length, 12 * sizeof(WCHAR));
    EXPECT_EQ(buf[12], 0); // NUL added while there is room

    EXPECT_EQ(RtlAppendUnicodeToString(&s, u"abcde"), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(s.Length, 12 * sizeof(WCHAR)); // nothing appended
    EXPECT_EQ(buf[12], 0);

    EXPECT_EQ(RtlAppendUnicodeToString(&s, u"abcd"), STATUS_SUCCESS);
    EXPECT_EQ(s.Length, s.MaximumLength);
    EXPECT_EQ(buf[16], u'#'); // full: no NUL written past MaximumLength
    EXPECT_EQ(utf8_from_unicode_string(&s), "\\SystemRoot\\abcd");

    EXPECT_EQ(RtlAppendUnicodeToString(&s, u"x"), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(RtlAppendUnicodeToString(&s, u""), STATUS_SUCCESS);
    EXPECT_EQ(RtlAppendUnicodeToString(&s, nullptr), STATUS_SUCCESS);
}

TEST(UnicodeString, InitCopyAppendStringAndCompare)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"dsp5502.bin");
    EXPECT_EQ(name.Length, 22);
    EXPECT_EQ(name.MaximumLength, 24);
    UNICODE_STRING empty;
    RtlInitUnicodeString(&empty, nullptr);
    EXPECT_EQ(empty.Length, 0);
    EXPECT_EQ(empty.Buffer, nullptr);

    WCHAR buf[8];
    UNICODE_STRING small{0, sizeof buf, buf};
    RtlCopyUnicodeString(&small, &name); // cut to 8 units, no room for a NUL
    EXPECT_EQ(small.Length, sizeof buf);
    EXPECT_EQ(utf8_from_unicode_string(&small), "dsp5502.");

    WCHAR path[64];
    UNICODE_STRING full{0, sizeof path, path};
    RtlAppendUnicodeToString(&full, u"\\SystemRoot\\system32\\drivers\\");
    EXPECT_EQ(RtlAppendUnicodeStringToString(&full, &name), STATUS_SUCCESS);
    EXPECT_EQ(kernel::utf8_from_utf16(path), "\\SystemRoot\\system32\\drivers\\dsp5502.bin");
    UNICODE_STRING tiny{0, 4, buf};
    EXPECT_EQ(RtlAppendUnicodeStringToString(&tiny, &name), STATUS_BUFFER_TOO_SMALL);

    UNICODE_STRING upper, shorter;
    RtlInitUnicodeString(&upper, u"DSP5502.BIN");
    RtlInitUnicodeString(&shorter, u"dsp5502");
    EXPECT_NE(RtlCompareUnicodeString(&name, &upper, FALSE), 0);
    EXPECT_EQ(RtlCompareUnicodeString(&name, &upper, TRUE), 0);
    EXPECT_TRUE(RtlEqualUnicodeString(&name, &upper, TRUE));
    EXPECT_GT(RtlCompareUnicodeString(&name, &shorter, FALSE), 0);
    EXPECT_LT(RtlCompareUnicodeString(&shorter, &name, FALSE), 0);
}

TEST(WideFormat, DeviceAndFileNames)
{
    WCHAR buf[32];
    EXPECT_EQ(kv_swprintf(buf, 32, u"\\Device\\KVdev-%d", 7), 15);
    EXPECT_EQ(std::u16string(buf), u"\\Device\\KVdev-7");
    kv_swprintf(buf, 32, u"%s/%ws %u %x", "fw", u"img", 12u, 0xabu);
    EXPECT_EQ(std::u16string(buf), u"fw/img 12 ab");

    EXPECT_EQ(kv_swprintf(buf, 5, u"KVdev-%d", 12), -1);
    EXPECT_EQ(std::u16string(buf), u"KVde"); // cut, NUL-terminated

    EXPECT_EQ(RtlStringCbPrintfW(buf, sizeof buf, u"\\DosDevices\\KVdev-%d", 3), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"\\DosDevices\\KVdev-3");
    EXPECT_EQ(RtlStringCbPrintfW(buf, sizeof buf, u"%s+%hs", u"wide", "narrow"), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"wide+narrow");
    EXPECT_EQ(RtlStringCbPrintfW(buf, 8, u"%d", 123456), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(std::u16string(buf), u"123");
    EXPECT_EQ(RtlStringCbPrintfW(buf, 0, u"x"), STATUS_INVALID_PARAMETER);

    char narrow[8];
    EXPECT_EQ(RtlStringCbPrintfA(narrow, sizeof narrow, "KVdev-%d", 5), STATUS_SUCCESS);
    EXPECT_STREQ(narrow, "KVdev-5");
    EXPECT_EQ(RtlStringCbPrintfA(narrow, sizeof narrow, "KVdev-%d", 55), STATUS_BUFFER_OVERFLOW);
    EXPECT_STREQ(narrow, "KVdev-5");
}

TEST(Utf16, RoundTripsThroughUtf8)
{
    std::u16string text = u"KV \u00E9\u677F\U0001F600";
    std::string utf8 = kernel::utf8_from_utf16(text.c_str());
    EXPECT_EQ(utf8, "KV \xC3\xA9\xE6\x9D\xBF\xF0\x9F\x98\x80");
    EXPECT_EQ(kernel::utf16_from_utf8(utf8), text);
    EXPECT_EQ(kernel::utf16_length(text.c_str()), text.size());
    WCHAR small[4];
    kernel::utf16_copy(small, 4, u"abcdef");
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(Memory, CompareCountsMatchingBytes)
{
    UCHAR a[8], b[8];
    RtlFillMemory(a, sizeof a, 0x5A);
    RtlCopyMemory(b, a, sizeof a);
    EXPECT_EQ(RtlCompareMemory(a, b, sizeof a), 8u);
    b[5] = 0;
    EXPECT_EQ(RtlCompareMemory(a, b, sizeof a), 5u);
    RtlMoveMemory(a + 1, a, 7); // overlapping
    RtlZeroMemory(a, 1);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[7], 0x5A);
}

} // namespace
