// kvconfig as it is installed: the program and the library in their own
// folders, run from yet another current directory. Without a machine no
// board answers; the files still go next to the program.
#include "kvtest/program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;

using kvtest::ProgramRun;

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
        return kvtest::run_program("cd '" + (tmp / "cwd").string() + "' && KV_WINDOWS_DIR='" +
                                   (tmp / "windows").string() + "' '" + program().string() + "' " + args);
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

TEST_F(InstalledKvconfig, SaysSoWhenTheFilesCannotBeWritten)
{
    fs::create_directory(tmp / "App" / "bin" / "kvcfg.ini");
    ProgramRun write = kvconfig("--write");
    EXPECT_EQ(write.status, 1) << write.output;
    const std::string folder = (tmp / "App" / "bin").string();
    EXPECT_NE(write.output.find("kvconfig: the default configuration cannot be written to " + folder +
                                "/kvcfg.ini and " + folder + "/prompt.ini\n"),
              std::string::npos)
        << write.output;
    EXPECT_EQ(write.output.find("Default configuration written"), std::string::npos) << write.output;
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
