// The board library over the driver: the default machine runs in the machine
// host; the configuration program writes kvcfg.ini from its boards; another
// program enables and disables the boards through the library.
#include "kvtest/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

using kvtest::ProgramRun;

std::string Quote(const fs::path& p)
{
    return "'" + p.string() + "'";
}

class BoardLibrary : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "kvkern-boards-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        fs::create_directories(tmp / "App" / "bin");
        fs::create_directories(tmp / "App" / "lib");
        fs::copy_file(KVCONFIG_PATH, tmp / "App" / "bin" / "kvconfig");
        fs::copy_file(KVPCI_LIBRARY_PATH, tmp / "App" / "lib" / "libKvPciInfo.so");
        fs::copy_file(DEFAULT_MACHINE, tmp / "machine.ini");
        env = "KV_MACHINE_SOCKET=" + Quote(tmp / "host.sock") + " ";
        ProgramRun host =
            kvtest::run_program(env + Quote(KVMACHINE_PATH) + " --detach " + Quote(tmp / "machine.ini"));
        ASSERT_EQ(host.status, 0) << host.output;
        started = true;
        ProgramRun write = kvtest::run_program(env + Quote(tmp / "App" / "bin" / "kvconfig") +
                                               " --write --mode 2 --spy 0 --gain 0");
        ASSERT_EQ(write.status, 0) << write.output;
        std::ifstream in(tmp / "App" / "bin" / "kvcfg.ini");
        std::stringstream s;
        s << in.rdbuf();
        cfg = s.str();
        // The lines end in CR LF; the spoiled copies are written with LF.
        std::erase(cfg, '\r');
    }
    void TearDown() override
    {
        if (started)
            kvtest::run_program(env + Quote(KVMACHINE_PATH) + " --stop");
        fs::remove_all(tmp);
    }
    // Runs the client over the configuration files named in `files`.
    ProgramRun Client(const std::string& files)
    {
        return kvtest::run_program(env + Quote(BOARDS_CLIENT) + " " +
                                   Quote(tmp / "App" / "bin" / "prompt.ini") + " " + files);
    }
    // Runs the client in one of its modes over the written files.
    ProgramRun ClientOnWritten(const std::string& mode, const std::string& args)
    {
        return kvtest::run_program(env + Quote(BOARDS_CLIENT) + " " + mode + " " +
                                   Quote(tmp / "App" / "bin" / "prompt.ini") + " " +
                                   Quote(tmp / "App" / "bin" / "kvcfg.ini") + " " + args);
    }
    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(tmp / name) << text;
        return tmp / name;
    }

    fs::path tmp;
    std::string env;
    std::string cfg;
    bool started = false;
};

// What the client prints for the written kvcfg.ini: board 0 is a four-span
// board behind a 9054, board 1 a four-span digital board, both of 120
// channels, board 2 an analog recorder of 32 (the sixteen-span board 3 is a
// model the configuration program does not know: it writes no entry for it).
const std::string kEnabled = "boards 3 channels 272 spans 8\n"
                             "board 0 serial 20240001\n"
                             "board 1 serial 20240002\n"
                             "board 2 serial 20240003\n";

TEST_F(BoardLibrary, EnablesAndDisablesTheDefaultMachine)
{
    const std::string written = Quote(tmp / "App" / "bin" / "kvcfg.ini");
    ProgramRun r = Client(written + " " + written);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kEnabled + kEnabled + "disabled: boards -1\n") << cfg;
}

// The boards enabled from the written kvcfg.ini tick: the host's tick
// counter of each board's slot grows, and the driver's tick messages reach the
// library through the board's message queue.
TEST_F(BoardLibrary, TheEnabledBoardsTick)
{
    ProgramRun r = ClientOnWritten("--ticks", "0 1 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "board 0 (code 290): ticking\n"
                        "board 1 (code 16): ticking\n"
                        "board 2 (code 293): ticking\n");
}

// On the host's machine a play from memory ends normally, and the voice
// firmware of the four-span digital board records: a record fills its
// buffer (channel 120 is board 1's channel 0).
TEST_F(BoardLibrary, APlayEndsAndTheFirmwareRecords)
{
    ProgramRun r = ClientOnWritten("--voice", "120");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "play end 1, 100 bytes played\n"
                        "record end, 1600 bytes recorded\n");
}

// The default machine's span cable joins span 0 of the four-span digital
// board to its span 2: with kvcfg.ini making spans 0 and 1 the ISDN user
// side (as the run command does), a call placed on channel 120 rings on
// channel 180 with its numbers, is answered and cleared.
TEST_F(BoardLibrary, ACallCrossesTheDefaultMachinesCable)
{
    std::string text = cfg;
    const size_t board1 = text.find("[Board1]");
    ASSERT_NE(board1, std::string::npos);
    for (const char* key : {"PcmSSx[0]=2\n", "PcmSSx[1]=2\n"})
    {
        const size_t at = text.find(key, board1);
        ASSERT_NE(at, std::string::npos) << key;
        text[at + std::strlen(key) - 2] = '0';
    }
    const fs::path file = Write("kvcfg-isdn.ini", text);
    ProgramRun r =
        kvtest::run_program(env + Quote(BOARDS_CLIENT) + " --call " +
                            Quote(tmp / "App" / "bin" / "prompt.ini") + " " + Quote(file) + " 120 180");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "ringing: 15533330000 from 8501234679\n"
                        "talking\n"
                        "cleared by the caller: reason 41\n"
                        "both idle\n");
}

// A spoiled kvcfg.ini fails with its text and leaves no board open: the
// written one enables the boards right after it in the same program.
TEST_F(BoardLibrary, RefusesABadConfiguration)
{
    struct Case
    {
        const char* from; // replaced in the written file
        const char* to;
        const char* text;
    };
    const Case cases[] = {
        {"TotalCards=3\n", "", "enable failed (2): kvcfg.ini: [BaseSet] TotalCards is missing\n"},
        {"TotalCards=3\n", "TotalCards=two\n",
         "enable failed (2): kvcfg.ini: [BaseSet] TotalCards=two is not a number from 1 to 64\n"},
        {"TotalCards=3\n", "TotalCards=0\n",
         "enable failed (2): kvcfg.ini: [BaseSet] TotalCards=0 is not a number from 1 to 64\n"},
        {"TotalCards=3\n", "TotalCards=9\n",
         "enable failed (3): kvcfg.ini names 9 boards, but 4 are present\n"},
        {"CardSN=20240001\n", "CardSN=7\n",
         "enable failed (2): kvcfg.ini: [Board0] CardSN=7, but the board's serial number is 20240001\n"},
        {"CardSN=20240002\n", "", "enable failed (2): kvcfg.ini: [Board1] CardSN is missing\n"},
        {"MaxChOnBoard=120\nWorkWithKvr=0\nTotalPcmonCard=4\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\n"
         "SS_Slot[0]=16\nPcmClkMode[0]=2",
         "MaxChOnBoard=0\nWorkWithKvr=0\nTotalPcmonCard=4\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\n"
         "SS_Slot[0]=16\nPcmClkMode[0]=2",
         "enable failed (2): kvcfg.ini: [Board1] MaxChOnBoard=0 is not a number from 1 to 1024\n"},
        {"TotalPcmonCard=4\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\nSS_Slot[0]=16\nPcmClkMode[0]=2",
         "TotalPcmonCard=4x\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\nSS_Slot[0]=16\nPcmClkMode[0]=2",
         "enable failed (2): kvcfg.ini: [Board1] TotalPcmonCard=4x is not a number from 0 to 16\n"},
        // Boards 0 to 2 are up when board 3 fails: they are taken down again.
        {"TotalCards=3\n", "TotalCards=4\n", "enable failed (2): kvcfg.ini: [Board3] CardType is missing\n"},
        {"CardType=LETTWK\n", "CardType=TEFOUK\n",
         "enable failed (2): kvcfg.ini: [Board2] CardType=TEFOUK, but the board is a LETTWK\n"},
        {"SysClkOnCard=0\n", "", "enable failed (2): kvcfg.ini: [BaseSet] SysClkOnCard is missing\n"},
        // The driver refuses: board 1 has 120 channels.
        {"MaxChOnBoard=120\nWorkWithKvr=0\nTotalPcmonCard=4\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\n"
         "SS_Slot[0]=16\nPcmClkMode[0]=2",
         "MaxChOnBoard=121\nWorkWithKvr=0\nTotalPcmonCard=4\nPcmSSx[0]=2\nCRC-4[0]=0\nPcmRcvGain[0]=0\n"
         "SS_Slot[0]=16\nPcmClkMode[0]=2",
         "enable failed (4): board 1 (code 16) does not come up: "
         "fatalerror@BReadConfig()channelcountoutofrange!\n"},
    };
    std::string files;
    std::string expected;
    int n = 0;
    for (const auto& c : cases)
    {
        std::string text = cfg;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        const fs::path bad = Write("bad" + std::to_string(n++) + ".ini", text);
        files += Quote(bad) + " " + Quote(tmp / "App" / "bin" / "kvcfg.ini") + " ";
        expected += std::string(c.text) + kEnabled;
    }
    files += Quote(tmp / "missing.ini");
    expected +=
        "enable failed (2): the configuration file " + (tmp / "missing.ini").string() + " cannot be read\n";
    ProgramRun r = Client(files);
    EXPECT_EQ(r.output, expected + "disabled: boards -1\n");
}

} // namespace
