// kvconfig as it is installed: the program and the library in their own
// folders, run from yet another current directory. Without a machine no
// board answers; the files still go next to the program.
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;

struct ProgramRun
{
    int status;
    std::string output;
};

ProgramRun run(const std::string& command)
{
    ProgramRun r{-1, {}};
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class InstalledKvconfig : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(tmp / "App" / "bin");
        fs::create_directories(tmp / "App" / "lib");
        fs::create_directories(tmp / "cwd");
        fs::copy_file(KVCONFIG_PATH, program());
        fs::copy_file(KVPCI_LIBRARY_PATH, tmp / "App" / "lib" / "libKvPciInfo.so");
    }
    fs::path program() const { return tmp / "App" / "bin" / "kvconfig"; }
    ProgramRun kvconfig(const std::string& args)
    {
        return run("cd '" + (tmp / "cwd").string() + "' && KV_WINDOWS_DIR='" + (tmp / "windows").string() +
                   "' '" + program().string() + "' " + args);
    }
    kvtest::TempDir tmp;
};

TEST_F(InstalledKvconfig, ListsAndWritesNextToItself)
{
    ProgramRun list = kvconfig("");
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("Boards found: 0"), std::string::npos) << list.output;
    EXPECT_FALSE(fs::exists(tmp / "App" / "bin" / "kvcfg.ini"));

    ProgramRun write = kvconfig("--write --mode 2 --spy 1 --gain -5");
    EXPECT_EQ(write.status, 0) << write.output;
    kvtest::expect_same_lines(
        tmp / "App" / "bin" / "kvcfg.ini",
        {"[BaseSet]", "TotalCards=0", "SysIntOnCard=0", "SysClkOnCard=0", "MultiProcess=0"});
    kvtest::expect_same_lines(tmp / "App" / "bin" / "prompt.ini", {"[System]", "MaxIndexSeg=20"});
    EXPECT_TRUE(fs::is_empty(tmp / "cwd"));
    EXPECT_FALSE(fs::exists(tmp / "windows"));
}

TEST_F(InstalledKvconfig, RefusesBadArguments)
{
    for (const char* args : {"--mode", "--mode two", "--gain 5x", "--spy", "--colour 3"})
    {
        SCOPED_TRACE(args);
        ProgramRun r = kvconfig(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(tmp / "App" / "bin" / "kvcfg.ini"));
}

} // namespace
