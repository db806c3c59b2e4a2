// The writer of the default configuration: whole files against expected
// ones, the mapping of its arguments, the spy and ISDN sections, an existing
// file, and where the files go.
#include "fake_boards.h"
#include "kvpciinfo.h"
#include "pciinfo.h"
#include "test_files.h"

#include "win32/module.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using kvtest::FakeBoard;
using kvtest::FakeBoards;

std::vector<std::string> expected_lines(const std::string& name)
{
    std::string data = kvtest::read_file(fs::path(KV_EXPECTED_DIR) / name);
    EXPECT_FALSE(data.empty()) << name;
    return kvtest::split_lines(data, false);
}

// A host program installed in <tmp>/App/bin, the Windows folder in
// <tmp>/windows.
class DefaultConfig : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(bin());
        fs::create_directories(tmp / "windows");
        win32::set_program_file_name((bin() / "host").string());
        setenv("KV_WINDOWS_DIR", (tmp / "windows").c_str(), 1);
    }
    void TearDown() override
    {
        win32::set_program_file_name("");
        unsetenv("KV_WINDOWS_DIR");
    }
    fs::path bin() const { return tmp / "App" / "bin"; }
    fs::path cfg() const { return bin() / "kvcfg.ini"; }
    std::string value(const char* section, const char* key)
    {
        char buf[128];
        GetPrivateProfileStringA(section, key, "<absent>", buf, sizeof buf, cfg().c_str());
        return buf;
    }

    kvtest::TempDir tmp;
    FakeBoards boards;
};

TEST_F(DefaultConfig, WritesTheExpectedFiles)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, FakeBoard>> devices;
        int mode, spy, gain;
        int boards_written;
        const char* expected;
    };
    const Case cases[] = {
        {"one board of code 15", {{0, {15, 0x12345678}}}, 0, 0, 0, 1, "one_board.ini"},
        {"two boards of code 294", {{0, {294, 1001}}, {1, {294, 0xFFFFFC16u}}}, 0, 0, 0, 2, "two_boards.ini"},
        {"devices 0 and 2, 1 missing", {{0, {294, 1}}, {2, {15, 2}}}, 0, 0, 0, 1, "gap.ini"},
        {"no board", {}, 0, 0, 0, 0, "no_board.ini"},
        {"first device of an unknown model", {{0, {291, 1}}, {1, {15, 2}}}, 0, 0, 0, 0, "no_board.ini"},
        {"failed model query on the first device", {{0, {15, 1, true}}}, 0, 0, 0, 0, "no_board.ini"},
        {"network side with spy and gain, two boards",
         {{0, {32, 0xFFFFFFFBu}}, {1, {304, 42}}},
         2,
         1,
         -5,
         2,
         "network_spy.ini"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(cfg());
        fs::remove(bin() / "prompt.ini");
        FakeBoards devices;
        for (const auto& [device, board] : c.devices)
            devices.add(device, board);

        EXPECT_EQ(KvPciMakeDefaultCfg(c.mode, c.spy, c.gain), c.boards_written);
        kvtest::expect_same_lines(cfg(), expected_lines(c.expected));
        kvtest::expect_same_lines(bin() / "prompt.ini", expected_lines("prompt.ini"));
        EXPECT_EQ(devices.open_now(), 0);
    }
}

TEST_F(DefaultConfig, MapsModeSpyAndGain)
{
    struct Case
    {
        int mode, spy, gain;
        const char* M;
        const char* S;
        const char* G;
    };
    const Case cases[] = {
        {0, 0, 0, "0", "0", "0"},   {2, 0, 3, "2", "0", "3"},  {1, 0, 0, "0", "0", "0"},
        {3, 1, -5, "0", "1", "-5"}, {-2, 2, 0, "0", "0", "0"}, {2, 1, 2147483647, "2", "1", "2147483647"},
    };
    boards.add(0, {16, 5});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " spy " << c.spy << " gain " << c.gain);
        fs::remove(cfg());
        ASSERT_EQ(KvPciMakeDefaultCfg(c.mode, c.spy, c.gain), 1);
        EXPECT_EQ(value("Board0", "WorkWithKvr"), c.S);
        for (int k = 0; k < 4; ++k)
        {
            std::string k_ = "[" + std::to_string(k) + "]";
            EXPECT_EQ(value("Board0", ("PcmSSx" + k_).c_str()), c.M);
            EXPECT_EQ(value("Board0", ("PcmRcvGain" + k_).c_str()), c.G);
        }
        EXPECT_EQ(value("ISDN", "UseISDNMode"), c.M);
        bool network = std::string(c.M) == "2";
        EXPECT_EQ(value("ISDN", "TotalUserLinker"), network ? "0" : "4");
        EXPECT_EQ(value("ISDN", "TotalNetLinker"), network ? "4" : "0");
        EXPECT_EQ(value("ISDN", "UserPcmLink[3]"), network ? "<absent>" : "LocalPCM[3]");
        EXPECT_EQ(value("ISDN", "NetPcmLink[3]"), network ? "LocalPCM[3]" : "<absent>");
        EXPECT_EQ(value("KvrSpy", "TotalSpyPcm"), std::string(c.S) == "1" ? "2" : "<absent>");
    }
}

TEST_F(DefaultConfig, SpySectionPairsTheSpans)
{
    struct Case
    {
        int P;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {3,
         {"[KvrSpy]", "TotalSpyPcm=1", "TotalAppSpyCIC=45", "SpyPcm[0]=Pcm[0],Pcm[1]",
          "AppSpyCIC[0]=SpyPcm[0],0..29"}},
        {4,
         {"[KvrSpy]", "TotalSpyPcm=2", "TotalAppSpyCIC=60", "SpyPcm[0]=Pcm[0],Pcm[1]",
          "AppSpyCIC[0]=SpyPcm[0],0..29", "SpyPcm[1]=Pcm[2],Pcm[3]", "AppSpyCIC[30]=SpyPcm[1],0..29"}},
        {1, {"[KvrSpy]", "TotalSpyPcm=0", "TotalAppSpyCIC=15"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.P);
        fs::path file = tmp / ("spy" + std::to_string(c.P) + ".ini");
        kvpci::WriteSpySection(0, c.P, file.c_str());
        kvtest::expect_same_lines(file, c.lines);
    }
}

TEST_F(DefaultConfig, IsdnSectionOfAnotherModeHasNoLinks)
{
    fs::path file = tmp / "isdn.ini";
    kvpci::WriteIsdnSection(1, 4, file.c_str());
    std::vector<std::string> lines = {"[ISDN]", "UseISDNMode=1", "MaxPhoNumRule=10"};
    for (int i = 0; i < 10; ++i)
        lines.push_back("Rule[" + std::to_string(i) + "]=\"" + std::to_string(i) + "\",1,0");
    kvtest::expect_same_lines(file, lines);
}

TEST_F(DefaultConfig, ExistingFileKeepsItsOtherLines)
{
    kvtest::write_file(cfg(), "; site settings\r\n"
                              "[BaseSet]\r\n"
                              "TotalCards=7\r\n"
                              "Owner=lab\r\n"
                              "\r\n"
                              "[Monitor]\r\n"
                              "Port=5000\r\n"
                              "[board0]\r\n"
                              "; kept by hand\r\n"
                              " cardtype = OLD\r\n"
                              "Custom=1\r\n"
                              "[Watchdog]\r\n"
                              "Enable=1\r\n");
    boards.add(0, {294, 9});
    ASSERT_EQ(KvPciMakeDefaultCfg(0, 0, 0), 1);
    kvtest::expect_same_lines(
        cfg(), {
                   "; site settings",     "[BaseSet]",      "TotalCards=1",    "Owner=lab",
                   "SysIntOnCard=0",      "SysClkOnCard=0", "MultiProcess=0",  "",
                   "[Monitor]",           "Port=5000",      "[board0]",        "; kept by hand",
                   "cardtype=LESXTK",     "Custom=1",       "CardSN=9",        "MaxChOnBoard=16",
                   "[Watchdog]",          "Enable=1",       "[UsableChOnSys]", "TotalUsableCh=16",
                   "UsableCh[0]=0,0..15",
               });
}

// A file that cannot be written (here a folder stands in its way) is a
// failure, and nothing is written after it.
TEST_F(DefaultConfig, AFileThatCannotBeWrittenIsAFailure)
{
    boards.add(0, {15, 0x12345678});
    for (const char* blocked : {"kvcfg.ini", "prompt.ini"})
    {
        SCOPED_TRACE(blocked);
        fs::remove_all(cfg());
        fs::remove_all(bin() / "prompt.ini");
        fs::create_directory(bin() / blocked);
        EXPECT_EQ(KvPciMakeDefaultCfg(0, 0, 0), -1);
        EXPECT_TRUE(fs::is_directory(bin() / blocked)) << "stays as it was";
        if (std::string(blocked) == "kvcfg.ini")
            EXPECT_FALSE(fs::exists(bin() / "prompt.ini"));
        else
            kvtest::expect_same_lines(cfg(), expected_lines("one_board.ini"));
    }
    fs::path other = tmp / "spy.ini";
    fs::create_directory(other);
    EXPECT_FALSE(kvpci::WriteSpySection(0, 4, other.c_str()));
    EXPECT_FALSE(kvpci::WriteIsdnSection(0, 4, other.c_str()));
    EXPECT_FALSE(kvpci::WriteBoardPcmKeys(0, 4, 0, 0, 0, other.c_str()));
}

TEST_F(DefaultConfig, FilesGoNextToTheHostProgram)
{
    // Neither the current directory nor the Windows folder gets a file.
    const fs::path old_cwd = fs::current_path();
    fs::create_directories(tmp / "cwd");
    fs::current_path(tmp / "cwd");
    const std::vector<fs::path> programs = {tmp / "App" / "bin" / "host",
                                            tmp / "Other folder" / "x" / "prog.exe"};
    for (const fs::path& program : programs)
    {
        SCOPED_TRACE(program);
        fs::create_directories(program.parent_path());
        win32::set_program_file_name(program.string());
        EXPECT_EQ(KvPciMakeDefaultCfg(0, 0, 0), 0);
        EXPECT_TRUE(fs::exists(program.parent_path() / "kvcfg.ini"));
        EXPECT_TRUE(fs::exists(program.parent_path() / "prompt.ini"));
    }
    EXPECT_TRUE(fs::is_empty(tmp / "cwd"));
    EXPECT_TRUE(fs::is_empty(tmp / "windows"));
    fs::current_path(old_cwd);
}

TEST_F(DefaultConfig, ResolveIniPathCases)
{
    struct Case
    {
        const char* name;
        const char* default_name;
        std::string path;
    };
    const std::string bin_dir = bin().string();
    const std::string win_dir = (tmp / "windows").string();
    const Case cases[] = {
        {"kvcfg.ini", "kvcfg.ini", bin_dir + "/kvcfg.ini"},
        {"sub/other.ini", "x.ini", bin_dir + "/sub/other.ini"},
        {"", "kvcfg.ini", win_dir + "/kvcfg.ini"},
        {nullptr, "prompt.ini", win_dir + "/prompt.ini"},
        {"C:\\App\\bin\\kvcfg.ini", "kvcfg.ini", "C:\\App\\bin\\kvcfg.ini"},
        {"/etc/kv/kvcfg.ini", "kvcfg.ini", "/etc/kv/kvcfg.ini"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        std::string path;
        kvpci::ResolveIniPath(c.name, c.default_name, &path);
        EXPECT_EQ(path, c.path);
    }

    std::string path;
    EXPECT_EQ(kvpci::ResolveIniPath("kvcfg.ini", "kvcfg.ini", &path), 0) << "no such file yet";
    kvtest::write_file(cfg(), "");
    EXPECT_EQ(kvpci::ResolveIniPath("kvcfg.ini", "kvcfg.ini", &path), 1);
}

} // namespace
