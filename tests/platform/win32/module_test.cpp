// The program's file name, the Windows folder and the current directory.
#include "win32/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope.
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class Folders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "kvmodule.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        old_cwd = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(old_cwd);
        win32::set_program_file_name("");
        fs::remove_all(dir);
    }
    fs::path dir, old_cwd;
};

TEST_F(Folders, ProgramFileName)
{
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    char buf[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), exe.size());
    EXPECT_EQ(buf, exe);

    // A short buffer: cut, with its NUL, the size reported.
    char small[6];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), exe.substr(0, 5));

    win32::set_program_file_name("/opt/App/bin/host");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 17u);
    EXPECT_STREQ(buf, "/opt/App/bin/host");
    win32::set_program_file_name("");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), exe.size());

    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Folders, WindowsFolderSetting)
{
    fs::create_directories(dir / "cwd");
    fs::current_path(dir / "cwd");
    struct Case
    {
        const char* name;
        std::optional<std::string> windows_dir, home;
        fs::path expected;
    };
    const Case cases[] = {
        {"setting", (dir / "win").string(), (dir / "home").string(), dir / "win"},
        {"empty setting: under the home", std::string(), (dir / "home").string(),
         dir / "home" / ".kvsystem" / "windows"},
        {"no home: under the current directory", std::nullopt, std::nullopt, dir / "cwd" / "windows"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedEnv w("KV_WINDOWS_DIR", c.windows_dir ? c.windows_dir->c_str() : nullptr);
        ScopedEnv h("HOME", c.home ? c.home->c_str() : nullptr);
        char buf[4096];
        UINT n = GetWindowsDirectoryA(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), c.expected.string());
        if (!c.windows_dir || c.windows_dir->empty())
        {
            EXPECT_TRUE(fs::is_directory(c.expected)) << "the default folder is made on first use";
        }

        // Too small: the size needed with the NUL, the buffer untouched.
        char small[4] = "abc";
        EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), c.expected.string().size() + 1);
        EXPECT_STREQ(small, "abc");
    }
    EXPECT_FALSE(fs::exists(dir / "win")) << "a folder that is set is used as it is";
}

TEST_F(Folders, CurrentDirectory)
{
    fs::current_path(dir);
    const std::string cwd = fs::current_path().string();
    char buf[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), cwd.size());
    EXPECT_EQ(buf, cwd);
    char small[3] = "ab";
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), cwd.size() + 1);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);
}

} // namespace
