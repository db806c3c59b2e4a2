// The shared library as a program loads it: the five exports under their
// names, and one user-mode system layer for the program and the library (the
// devices and the program's file name that the program sets up are the ones
// the library sees).
#include "fake_boards.h"
#include "kvpciinfo.h"
#include "test_files.h"

#include "win32/module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

class LoadedLibrary : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        handle = dlopen(KVPCI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle)
            dlclose(handle);
    }
    template <typename F> F entry(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    void* handle = nullptr;
};

TEST_F(LoadedLibrary, ExportsTheFiveEntryPointsByName)
{
    for (const char* name : {"KvPciLoadBoardInfo", "KvPciGetTotalBoard", "KvPciGetBoardType",
                             "KvPciGetBoardSerialNo", "KvPciMakeDefaultCfg"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    for (const char* name : {"QueryBoardModel", "MakeDefaultCfgFile", "ResolveIniPath", "WriteSpySection"})
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

TEST_F(LoadedLibrary, SeesTheProgramsDevicesAndFolder)
{
    kvtest::FakeBoards boards;
    boards.add(1, {15, 0x80000000u});
    boards.add(2, {402, 5});

    auto load = entry<PFN_KvPciLoadBoardInfo>("KvPciLoadBoardInfo");
    auto total = entry<PFN_KvPciGetTotalBoard>("KvPciGetTotalBoard");
    auto type = entry<PFN_KvPciGetBoardType>("KvPciGetBoardType");
    auto serial = entry<PFN_KvPciGetBoardSerialNo>("KvPciGetBoardSerialNo");
    auto make_default = entry<PFN_KvPciMakeDefaultCfg>("KvPciMakeDefaultCfg");
    ASSERT_TRUE(load && total && type && serial && make_default);

    ASSERT_EQ(load(), 0);
    ASSERT_EQ(total(), 2);
    int code = 0;
    char text[32] = {};
    ASSERT_EQ(type(1, &code), 0);
    EXPECT_EQ(code, 402);
    ASSERT_EQ(serial(0, text), 0);
    EXPECT_STREQ(text, "-2147483648");
    EXPECT_EQ(boards.open_now(), 0);

    // The program lives in another folder than the library.
    kvtest::TempDir tmp;
    fs::create_directories(tmp / "App" / "bin");
    win32::set_program_file_name((tmp / "App" / "bin" / "host").string());
    // Device 0 is missing: the writer stops before any board.
    EXPECT_EQ(make_default(0, 0, 0), 0);
    win32::set_program_file_name("");
    EXPECT_TRUE(fs::exists(tmp / "App" / "bin" / "kvcfg.ini"));
    EXPECT_TRUE(fs::exists(tmp / "App" / "bin" / "prompt.ini"));
    EXPECT_NE(fs::path(KVPCI_LIBRARY_PATH).parent_path(), tmp / "App" / "bin");
}

} // namespace
