#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct DebugPrint : ::testing::Test
{
    kernel::Kernel k;
    kernel::Kernel::Scope scope{k};
};

struct Case
{
    std::string expected;
    std::function<void()> print;
};

TEST_F(DebugPrint, FormatsTheDirectivesOfTheSystemsTexts)
{
    static WCHAR ring[] = u"pQ_SysToDll";
    static WCHAR chinese[] = u"\u677F\u5361"; // two CJK characters
    static WCHAR surrogate[] = u"\U0001F600";
    static UNICODE_STRING counted{8, 16, const_cast<PWSTR>(u"KVdevXXX")}; // 4 characters, no NUL
    const Case cases[] = {
        {"ch=-12 n=7 u=4294967295", [] { DbgPrint("ch=%d n=%i u=%u", -12, 7, 0xFFFFFFFFu); }},
        {"1a2b 1A2B 00c0ffee 0f", [] { DbgPrint("%x %X %08x %02x", 0x1a2bu, 0x1a2bu, 0xc0ffeeu, 0xfu); }},
        {"deadbeef   12 -5 7",
         [] { DbgPrint("%lx %4x %ld %lu", ULONG(0xdeadbeef), 0x12u, LONG(-5), ULONG(7)); }},
        {"123456789abc 0x00000012", [] { DbgPrint("%I64x %#010x", ULONG64(0x123456789abcULL), 0x12u); }},
        {"fffffffffffffffe", [] { DbgPrint("%llx", ULONG64(-2)); }},
        {"[   42] [42   ] [+42] [ 42] [00042] [-0042]",
         [] { DbgPrint("[%5d] [%-5d] [%+d] [% d] [%05d] [%05d]", 42, 42, 42, 42, 42, -42); }},
        {"[007] [0x1f] [017]", [] { DbgPrint("[%.3d] [%#x] [%#o]", 7, 0x1fu, 017u); }},
        {"[ab] [  abc] [abc  ] [(null)]",
         [] { DbgPrint("[%.2s] [%5s] [%-5s] [%s]", "abc", "abc", "abc", (char*)nullptr); }},
        {"c=Z%", [] { DbgPrint("c=%c%%", 'Z'); }},
        {"0000000012345678", [] { DbgPrint("%p", reinterpret_cast<void*>(0x12345678)); }},
        {"fata error: @FIFO_Append() on \"pQ_SysToDll\" failed 1 2 : 3 !",
         [] { DbgPrint("fata error: @FIFO_Append() on \"%ws\" failed %u %u : %u !", ring, 1u, 2u, 3u); }},
        {"[pQ_SysToDll] [pQ_S] [\xE6\x9D\xBF\xE5\x8D\xA1] [\xF0\x9F\x98\x80]",
         [] { DbgPrint("[%S] [%.4ws] [%ws] [%ws]", ring, ring, chinese, surrogate); }},
        {"Removing Win32 link (KVde)", [] { DbgPrint("Removing Win32 link (%wZ)", &counted); }},
        {"[      KVde] [(null)] [(null)]",
         [] { DbgPrint("[%10wZ] [%wZ] [%ws]", &counted, (UNICODE_STRING*)nullptr, (WCHAR*)nullptr); }},
        {"w=[  7] [7  ]", [] { DbgPrint("w=[%*d] [%-*d]", 3, 7, 3, 7); }},
        {"odd %y stays", [] { DbgPrint("odd %y stays"); }},
    };
    for (const auto& c : cases)
    {
        kernel::clear_debug_log();
        c.print();
        auto log = kernel::debug_log();
        ASSERT_EQ(log.size(), 1u) << c.expected;
        EXPECT_EQ(log[0], c.expected);
    }
}

TEST_F(DebugPrint, LogKeepsEachTextInOrderPerKernel)
{
    DbgPrint("KVdev: first\n");
    DbgPrint("KVdev: %s\n", "second");
    EXPECT_EQ(kernel::debug_log(), (std::vector<std::string>{"KVdev: first\n", "KVdev: second\n"}));
    EXPECT_EQ(kernel::debug_log_text(), "KVdev: first\nKVdev: second\n");
    kernel::Kernel other;
    EXPECT_TRUE(kernel::debug_log(other).empty());

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                kernel::Kernel::Scope s(k);
                for (int i = 0; i < 100; ++i)
                    DbgPrint("t%d %d\n", t, i);
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(kernel::debug_log().size(), 402u);
    kernel::clear_debug_log();
    EXPECT_TRUE(kernel::debug_log().empty());
}

TEST_F(DebugPrint, BoundedLogKeepsTheNewestEntriesAndNumbersThemAll)
{
    for (int i = 0; i < 5; ++i)
        DbgPrint("entry %d\n", i); // 8 bytes each
    kernel::set_debug_log_limit(k, 20);
    EXPECT_EQ(kernel::debug_log(), (std::vector<std::string>{"entry 3\n", "entry 4\n"}))
        << "bounding drops the oldest at once";
    DbgPrint("entry 5\n");
    EXPECT_EQ(kernel::debug_log(), (std::vector<std::string>{"entry 4\n", "entry 5\n"}));

    auto tail = kernel::debug_log_from(k, 1);
    EXPECT_EQ(tail.first, 4u) << "entries 1 to 3 were dropped";
    EXPECT_EQ(tail.entries, (std::vector<std::string>{"entry 4\n", "entry 5\n"}));
    tail = kernel::debug_log_from(k, 5);
    EXPECT_EQ(tail.first, 5u);
    EXPECT_EQ(tail.entries, (std::vector<std::string>{"entry 5\n"}));
    tail = kernel::debug_log_from(k, 6);
    EXPECT_EQ(tail.first, 6u);
    EXPECT_TRUE(tail.entries.empty()) << "nothing new";

    kernel::clear_debug_log();
    DbgPrint("entry 6\n");
    tail = kernel::debug_log_from(k, 6);
    EXPECT_EQ(tail.first, 6u) << "numbers go on after clearing";
    EXPECT_EQ(tail.entries, (std::vector<std::string>{"entry 6\n"}));
    DbgPrint("%s\n", std::string(30, 'x').c_str());
    EXPECT_TRUE(kernel::debug_log().empty()) << "an entry above the whole bound is not kept either";
    EXPECT_EQ(kernel::debug_log_from(k, 0).first, 8u);

    kernel::set_debug_log_limit(k, 0);
    for (int i = 0; i < 10; ++i)
        DbgPrint("entry %d\n", i);
    EXPECT_EQ(kernel::debug_log().size(), 10u) << "no bound again";
}

} // namespace
