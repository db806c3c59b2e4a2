// Gateway mode over the real module loading: the engine library and the
// board library's test double, found by their Windows names.
#include "sigdesk/console.h"
#include "sigdesk/strings.h"

#include "win32/dll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sigdesk;
namespace fs = std::filesystem;

namespace
{

class GatewayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        set_text_language(kLangEnglish);
        root_ = fs::temp_directory_path() / ("sigdesk_gateway_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "modules");
        fs::create_directories(root_ / "prog");
        fs::create_symlink(KVKERN_DOUBLE_FILE, root_ / "modules" / "libkvkern.so");
        std::ofstream(root_ / "prog" / "kvcfg.ini") << "[Monitor]\nConfigAsGateway=1\n";
        ::setenv("KV_MODULE_PATH", ((root_ / "modules").string() + ":" + KVSS7_LIBRARY_DIR).c_str(), 1);
        ::setenv("KVSS7_INI", "/nonexistent/kvss7.ini", 1);
        ::unsetenv("KVKERN_DOUBLE_ENABLE_ERROR");
        // Held for the test's look at the double's counters.
        double_ = LoadLibraryA("kvkern.DLL");
        ASSERT_NE(double_, nullptr);
    }
    void TearDown() override
    {
        if (double_)
            FreeLibrary(double_);
        ::unsetenv("KVKERN_DOUBLE_ENABLE_ERROR");
        fs::remove_all(root_);
    }
    std::unique_ptr<Console> make()
    {
        Environment env;
        env.current_directory = root_.string();
        env.program_folder = (root_ / "prog").string();
        env.windows_folder = (root_ / "prog").string();
        return std::make_unique<Console>(ModuleOps::system(), env);
    }
    std::pair<int, int> calls()
    {
        using Fn = void (*)(int*, int*);
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(double_, "KvdDouble_Calls")));
        int e = -1, d = -1;
        if (fn)
            fn(&e, &d);
        return {e, d};
    }

    fs::path root_;
    HMODULE double_ = nullptr;
    ListModel lists_[6];
};

} // namespace

TEST_F(GatewayTest, BoardsAreEnabledAtStartAndDisabledAtExit)
{
    auto c = make();
    c->bind(&lists_[0], &lists_[1], &lists_[2], &lists_[3], &lists_[4], &lists_[5], nullptr);
    StartResult r = c->start();
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_TRUE(c->libraries().kvkern_loaded());
    EXPECT_EQ(calls(), std::make_pair(1, 0));
    c->shutdown();
    EXPECT_EQ(calls(), std::make_pair(1, 1));
}

TEST_F(GatewayTest, EnableFailureShowsTheLibrarysText)
{
    ::setenv("KVKERN_DOUBLE_ENABLE_ERROR", "board 0 does not answer", 1);
    auto c = make();
    c->bind(&lists_[0], &lists_[1], &lists_[2], &lists_[3], &lists_[4], &lists_[5], nullptr);
    StartResult r = c->start();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "board 0 does not answer");
    c->shutdown();
    EXPECT_EQ(calls(), std::make_pair(1, 0));
}
