// Profile files against the semantics of the Windows profile functions.
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spill(const fs::path& p, const std::string& data)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

class Profile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kvprofile.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "windows");
        setenv("KV_WINDOWS_DIR", (dir / "windows").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KV_WINDOWS_DIR");
        fs::remove_all(dir);
    }
    fs::path file() const { return dir / "test.ini"; }
    fs::path dir;
};

struct Write
{
    const char* app;
    const char* key;
    const char* value;
};

TEST_F(Profile, WritesKeepEveryOtherLine)
{
    struct Case
    {
        const char* name;
        const char* before; // null: no file
        std::vector<Write> writes;
        const char* after; // null: no file
    };
    const Case cases[] = {
        {"creates file, section and key", nullptr, {{"S", "k", "v"}}, "[S]\r\nk=v\r\n"},
        {"keys in write order",
         nullptr,
         {{"S", "a", "1"}, {"S", "b", "2"}, {"T", "c", "3"}, {"S", "d", "4"}},
         "[S]\r\na=1\r\nb=2\r\nd=4\r\n[T]\r\nc=3\r\n"},
        {"new key after the section's last line, before blank lines",
         "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
         {{"A", "z", "3"}},
         "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"replaced in place, names without regard to case, comments kept",
         "; top\r\n[Sec]\r\n; note\r\n Key = old\r\nother=1\r\n",
         {{"sEC", "KEY", "new"}},
         "; top\r\n[Sec]\r\n; note\r\nKey=new\r\nother=1\r\n"},
        {"section name with blanks", "[ A ]\r\nx=1\r\n", {{"A", "x", "2"}}, "[ A ]\r\nx=2\r\n"},
        {"LF file comes back with CR LF", "[A]\nx=1\n", {{"A", "x", "2"}}, "[A]\r\nx=2\r\n"},
        {"last line without a line end", "[A]\r\nx=1", {{"A", "y", "2"}}, "[A]\r\nx=1\r\ny=2\r\n"},
        {"new section at the end", "[A]\r\nx=1\r\n", {{"B", "y", "2"}}, "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"lines before the first section stay",
         "junk line\r\n[A]\r\n",
         {{"A", "x", "1"}},
         "junk line\r\n[A]\r\nx=1\r\n"},
        {"empty value", nullptr, {{"A", "x", ""}}, "[A]\r\nx=\r\n"},
        {"only the first of two equal keys",
         "[A]\r\nx=1\r\nx=2\r\n",
         {{"A", "x", "3"}},
         "[A]\r\nx=3\r\nx=2\r\n"},
        {"null value deletes the key", "[A]\r\nx=1\r\ny=2\r\n", {{"A", "X", nullptr}}, "[A]\r\ny=2\r\n"},
        {"null key deletes the section with its lines",
         "[A]\r\nx=1\r\n;c\r\n[B]\r\ny=2\r\n",
         {{"a", nullptr, nullptr}},
         "[B]\r\ny=2\r\n"},
        {"deleting what is not there changes nothing",
         "[A]\nx=1\n",
         {{"A", "q", nullptr}, {"Q", nullptr, nullptr}},
         "[A]\nx=1\n"},
        {"deleting in a missing file creates none",
         nullptr,
         {{"A", "x", nullptr}, {"A", nullptr, nullptr}},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        if (c.before)
            spill(file(), c.before);
        for (const Write& w : c.writes)
            EXPECT_TRUE(WritePrivateProfileStringA(w.app, w.key, w.value, file().c_str()));
        if (c.after)
            EXPECT_EQ(slurp(file()), c.after);
        else
            EXPECT_FALSE(fs::exists(file()));
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path() == file() || entry.path() == dir / "windows") << entry.path();
}

TEST_F(Profile, ReadsValuesAndDefaults)
{
    spill(file(), "orphan=0\r\n"
                  "[Main]\r\n"
                  "Plain=value\r\n"
                  "  Spaced  =   two words  \r\n"
                  "Quoted=\"in quotes\"\r\n"
                  "Rule=\"3\",1,0\r\n"
                  "Single='x'\r\n"
                  "Empty=\r\n"
                  "; comment=1\r\n"
                  "Long=abcdef\r\n"
                  "[Other]\r\n"
                  "Plain=other\r\n");
    struct Case
    {
        const char* app;
        const char* key;
        const char* def;
        DWORD size;
        const char* result;
        DWORD returned;
    };
    const Case cases[] = {
        {"Main", "Plain", "d", 64, "value", 5},
        {"MAIN", "plain", "d", 64, "value", 5},
        {"Main", "Spaced", "d", 64, "two words", 9},
        {"Main", "Quoted", "d", 64, "in quotes", 9},
        {"Main", "Rule", "d", 64, "\"3\",1,0", 7},
        {"Main", "Single", "d", 64, "x", 1},
        {"Main", "Empty", "d", 64, "", 0},
        {"Main", "Missing", "dflt", 64, "dflt", 4},
        {"Main", "Missing", "trail  ", 64, "trail", 5},
        {"Main", "Missing", nullptr, 64, "", 0},
        {"Main", "; comment", "d", 64, "d", 1},
        {"Main", "orphan", "d", 64, "d", 1},
        {"Nowhere", "Plain", "d", 64, "d", 1},
        {"Other", "Plain", "d", 64, "other", 5},
        {"Main", "Long", "d", 4, "abc", 3},
        {"Main", "Missing", "default", 4, "def", 3},
        {"Main", "Long", "d", 1, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.app << "/" << c.key << " size " << c.size);
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA(c.app, c.key, c.def, buf, c.size, file().c_str()), c.returned);
        EXPECT_STREQ(buf, c.result);
    }
    char buf[16] = "x";
    EXPECT_EQ(GetPrivateProfileStringA("Main", "Plain", "d", buf, 0, file().c_str()), 0u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(GetPrivateProfileStringA("Main", "Plain", "dflt", buf, sizeof buf, (dir / "none.ini").c_str()),
              4u);
    EXPECT_STREQ(buf, "dflt");
}

TEST_F(Profile, ListsSectionsAndKeys)
{
    spill(file(), "[A]\r\nx=1\r\n; c\r\n\r\ny=2\r\n[BB]\r\n[a]\r\nz=3\r\n");
    struct Case
    {
        const char* app;
        DWORD size;
        std::string result; // with its NULs
        DWORD returned;
    };
    const Case cases[] = {
        {nullptr, 64, std::string("A\0BB\0\0", 6), 5},
        {"a", 64, std::string("x\0y\0\0", 5), 4},
        {"BB", 64, std::string("\0\0", 2), 0},
        {nullptr, 4, std::string("A\0\0\0", 4), 2},
        // The first name fills the buffer: the next one is cut to nothing and
        // nothing is written past the buffer's end.
        {nullptr, 3, std::string("A\0\0#", 4), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.app ? c.app : "(sections)") << " size " << c.size);
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA(c.app, nullptr, "d", buf, c.size, file().c_str()), c.returned);
        EXPECT_EQ(std::string(buf, c.result.size()), c.result);
    }
}

// Empty names stay out of the double-NUL lists, and a NUL in a line ends its
// names and value there: each length returned is that of the string read.
TEST_F(Profile, EmptyNamesAndNulsReadAsACallerSeesThem)
{
    spill(file(),
          std::string("[a]\r\n=v\r\nx=1\r\n[]\r\ny=2\r\n[ ]\r\n[b]\r\nk=ab\0cd\r\n[c\0d]\r\nz\0w=3\r\n"
                      "[\0e]\r\n",
                      62));
    struct Case
    {
        const char* app;
        const char* key;
        std::string result; // with its NULs
        DWORD returned;
    };
    const Case cases[] = {
        {nullptr, nullptr, std::string("a\0b\0c\0\0", 7), 6},
        {"a", nullptr, std::string("x\0\0", 3), 2},
        {"b", "k", "ab", 2},
        {"c", nullptr, std::string("z\0\0", 3), 2},
        {"c", "z", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << (c.app ? c.app : "(sections)") << "/" << (c.key ? c.key : "(keys)"));
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA(c.app, c.key, "d", buf, sizeof buf, file().c_str()), c.returned);
        EXPECT_EQ(std::string(buf, c.result.size()), c.result);
        if (c.key)
        {
            EXPECT_EQ(std::strlen(buf), c.returned);
        }
    }
}

TEST_F(Profile, ReadsIntegers)
{
    spill(file(), "[N]\r\npos=42\r\nneg=-5\r\nplus= +8\r\ntail=12ab\r\nword=abc\r\nempty=\r\nhex=0x10\r\n");
    struct Case
    {
        const char* key;
        INT def;
        INT result;
    };
    const Case cases[] = {
        {"pos", 7, 42}, {"neg", 7, -5},  {"plus", 7, 8}, {"tail", 7, 12},
        {"word", 7, 0}, {"empty", 7, 7}, {"hex", 7, 0},  {"missing", -3, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("N", c.key, c.def, file().c_str())), c.result);
    }
}

TEST_F(Profile, FileNames)
{
    std::string backslashed = file().string();
    for (char& ch : backslashed)
        if (ch == '/')
            ch = '\\';
    struct Case
    {
        const char* name;
        std::string written;
        fs::path where;
    };
    const Case cases[] = {
        {"full path", file().string(), file()},
        {"relative: in the Windows folder", "rel.ini", dir / "windows" / "rel.ini"},
        {"relative with a folder", "sub\\deep.ini", dir / "windows" / "sub" / "deep.ini"},
        {"drive letter", "C:" + file().string(), file()},
        {"backslashes", backslashed, file()},
    };
    fs::create_directories(dir / "windows" / "sub");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(c.where);
        ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", c.written.c_str()));
        EXPECT_EQ(slurp(c.where), "[S]\r\nk=v\r\n");
        char buf[8] = {};
        EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, c.written.c_str()), 1u);
    }
}

TEST_F(Profile, FailedWritesChangeNothing)
{
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (dir / "no" / "such" / "x.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(dir / "no"));

    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(fs::exists(file()));
}

} // namespace
