// kvmachine --print: a description whose board options the board models
// refuse fails, naming the file, the line, the option and what is allowed.
#include "kvtest/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

using kvtest::ProgramRun;

TEST(KvmachinePrint, ChecksTheBoardOptions)
{
    struct Case
    {
        const char* options;
        int status;
        const char* text; // in the output, after the file's name
    };
    const Case cases[] = {
        {"bridge=9030, window=512", 0,
         "slot 0: board 290 serial 7 bridge 9030 options bridge=9030,window=512\n"},
        {"window=16", 1,
         ":6: option window=16: the window is a power of two from 256 to 65536 bytes on a board behind a "
         "9054\n"},
        {"bridge=9056", 1, ":6: option bridge=9056: the bridge is 9030, 9050, 9052 or 9054\n"},
        {"eeprom=../../x.bin", 1, ":6: option eeprom=../../x.bin: the EEPROM file is a relative path inside"},
        {"eeprom-absnet", 1, ":6: unknown option eeprom-absnet (the board options: "},
    };
    const fs::path dir = fs::path(testing::TempDir()) / "kvmachine-print";
    fs::create_directories(dir);
    const fs::path file = dir / "m.ini";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        std::ofstream(file) << "[Machine]\nRoot=root\n[Slot0]\nBoard=290\nSerial=7\nOptions=" << c.options
                            << "\n";
        ProgramRun r =
            kvtest::run_program(std::string("'") + KVMACHINE_PATH + "' --print '" + file.string() + "'");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find((c.status ? file.string() : std::string()) + c.text), std::string::npos)
            << r.output;
    }
    fs::remove_all(dir);
}

} // namespace
