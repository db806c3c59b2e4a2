// The main window under a display (a virtual one in CI): lists filled from the
// stand-in engine, MSU lines translated, the options and the clear button,
// and a screenshot of the window as a test artefact.
#include "sigdesk_dlg.h"

#include "sigdesk/strings.h"

#include <gtest/gtest.h>

#include <wx/dcscreen.h>
#include <wx/image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace sigdesk;
namespace fs = std::filesystem;

namespace {

bool g_wx = false;

bool init_wx()
{
    if (g_wx)
        return true;
    static int argc = 1;
    static char name[] = "sigdesk_gui_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);
    g_wx = true;
    return true;
}

class GuiTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display";
        if (!init_wx())
            GTEST_SKIP() << "no display could be opened";
        root_ = fs::temp_directory_path() / ("sigdesk_gui_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "prog");
        fs::create_directories(root_ / "win");
        std::ofstream(root_ / "prog" / "kvcfg.ini") << "[Monitor]\nTxMsuListMaxItem=200\nRcvMsuListMaxItem=200\n";
        std::ofstream(root_ / "kvss7.ini") << "[Server]\nAlignTime=200\nTrafficInterval=20\nSltmInterval=1000\n";
        ::setenv("KV_MODULE_PATH", KVSS7_LIBRARY_DIR, 1);
        ::setenv("KVSS7_INI", (root_ / "kvss7.ini").c_str(), 1);
    }
    void TearDown() override
    {
        if (!root_.empty())
            fs::remove_all(root_);
        set_text_language(kLangEnglish);
    }

    CSigdeskDlg* make(uint16_t lcid)
    {
        Environment env;
        env.current_directory = root_.string();
        env.program_folder = (root_ / "prog").string();
        env.windows_folder = (root_ / "win").string();
        env.sleep = [](int) {};
        auto* dlg = new CSigdeskDlg(ModuleOps::system(), env, lcid);
        dlg->set_quiet_boxes(true);
        return dlg;
    }

    // Ticks with the window's loop running until done() or the time is up.
    template <typename Done> bool run_until(CSigdeskDlg* dlg, Done done, int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            dlg->Tick();
            wxYield();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path root_;
};

void screenshot(wxWindow* w, const std::string& file)
{
    w->Update();
    wxYield();
    const wxRect r = w->GetScreenRect();
    wxBitmap bmp(r.width, r.height);
    {
        wxMemoryDC mem(bmp);
        wxScreenDC screen;
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    fs::create_directories(SIGDESK_ARTIFACT_DIR);
    ASSERT_TRUE(bmp.SaveFile(wxString(SIGDESK_ARTIFACT_DIR) + "/" + file, wxBITMAP_TYPE_PNG));
}

} // namespace

TEST_F(GuiTest, MainWindowShowsTheEngineAndItsMsus)
{
    CSigdeskDlg* dlg = make(kLangChinese);
    ASSERT_TRUE(dlg->StartConsole(true)) << dlg->last_box();
    dlg->ShowFromTray();
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("7号信令监控服务器"));

    wxListCtrl* links = dlg->list(1001);
    EXPECT_EQ(links->GetColumnCount(), 11);
    EXPECT_EQ(links->GetItemCount(), 4);
    EXPECT_EQ(dlg->list(1013)->GetItemCount(), 2);
    EXPECT_EQ(dlg->list(1020)->GetItemCount(), 3);
    EXPECT_EQ(dlg->server_address()->GetLabel(), "192.168.0.10");

    DisplayOptions o;
    o.show_sent = true;
    o.show_received = true;
    o.point_codes = true;
    dlg->ApplyFilter(o);
    ASSERT_TRUE(run_until(dlg, [&] {
        return dlg->list(1005)->GetItemCount() >= 8 && dlg->list(1004)->GetItemCount() >= 8 &&
               links->GetItemText(0, 5) == wxString::FromUTF8("业务开通");
    }));
    EXPECT_GT(dlg->list(1006)->GetItemCount(), 0);
    bool translated = false;
    for (int i = 0; i < dlg->list(1005)->GetItemCount(); ++i) {
        const wxString row = dlg->list(1005)->GetItemText(i);
        translated = translated || (row.Contains("DPC=") && (row.Contains("TUP ") || row.Contains("ISUP ")));
    }
    EXPECT_TRUE(translated);
    screenshot(dlg, "sigdesk_main_window.png");

    // The options: SNT off drops the link tests; auto-translation off gives
    // hex rows, which a double-click translates.
    dlg->OnClearLists(*std::make_unique<wxCommandEvent>());
    EXPECT_EQ(dlg->list(1005)->GetItemCount(), 0);
    EXPECT_EQ(dlg->list(1004)->GetItemCount(), 0);
    o.auto_translate = false;
    dlg->ApplyFilter(o);
    ASSERT_TRUE(run_until(dlg, [&] { return dlg->list(1005)->GetItemCount() > 0; }));
    wxListCtrl* tx = dlg->list(1005);
    const wxString hex = tx->GetItemText(0);
    EXPECT_FALSE(hex.Contains("TUP") || hex.Contains("ISUP") || hex.Contains("SNT"));
    tx->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg->Retranslate(true);
    EXPECT_FALSE(dlg->edit(1034)->GetValue().IsEmpty());
    dlg->Destroy();
    wxYield();
}

TEST_F(GuiTest, EnglishCaptionsAndStartFailure)
{
    CSigdeskDlg* dlg = make(0x0409);
    ASSERT_TRUE(dlg->StartConsole(true));
    EXPECT_EQ(dlg->GetTitle(), "No.7 signaling server");
    EXPECT_EQ(dlg->button(1)->GetLabel(), "Close");
    EXPECT_EQ(dlg->list(1001)->GetColumnCount(), 11);
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT);
    dlg->list(1001)->GetColumn(0, col);
    EXPECT_EQ(col.GetText(), "Linkset");
    screenshot(dlg, "sigdesk_main_window_en.png");
    dlg->Destroy();
    wxYield();

    fs::remove(root_ / "prog" / "kvcfg.ini");
    CSigdeskDlg* failed = make(0x0409);
    EXPECT_FALSE(failed->StartConsole(true));
    EXPECT_EQ(failed->last_box(), "SS7 server initialization: fail to find configuration file \\kvcfg.ini");
    failed->Destroy();
    wxYield();
}
