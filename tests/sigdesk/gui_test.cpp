// The windows under a display (a virtual one in CI): the main window with the
// stand-in engine in both languages, the display options, the keyboard, and
// screenshots as test artefacts. Every warning or critical message that GTK
// (or any library logging through GLib) prints fails the test it comes in.
#include "sigdesk_dlg.h"

#include "sigdesk/strings.h"
#include "wx_display/wx_display.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <dlfcn.h>
#include <unistd.h>

using namespace sigdesk;
namespace fs = std::filesystem;

namespace
{

using kvtest::wx_display::gone;
using kvtest::wx_display::settle;

// Calls of the toolkit and its libraries, reached through the process's
// symbols: the build has no toolkit headers.
template <typename F> F toolkit(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

// The column widths of the lists as the Chinese texts have them.
const std::vector<int> kWidths[] = {
    {70, 90, 150, 60, 60, 90, 100, 60, 80, 80, 80}, // 1001
    {1600},
    {1600},
    {202},             // 1004, 1005, 1006
    {36, 110, 36},     // 1013
    {40, 65, 64, 140}, // 1020
};
const int kListIds[] = {1001, 1004, 1005, 1006, 1013, 1020};

class GuiTest : public kvtest::wx_display::DisplayTest
{
  protected:
    GuiTest() : DisplayTest("sigdesk_gui_test") {}

    void SetUp() override
    {
        // Keys sent to a window (press_key) are core input events, which the
        // toolkit reads with its core input only.
        ::setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
        DisplayTest::SetUp();
        if (IsSkipped())
            return;
        root_ = fs::temp_directory_path() / ("sigdesk_gui_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "prog");
        fs::create_directories(root_ / "win");
        std::ofstream(root_ / "prog" / "kvcfg.ini")
            << "[Monitor]\nTxMsuListMaxItem=200\nRcvMsuListMaxItem=200\n";
        std::ofstream(root_ / "kvss7.ini")
            << "[Server]\nAlignTime=200\nTrafficInterval=20\nSltmInterval=1000\n";
        ::setenv("KV_MODULE_PATH", KVSS7_LIBRARY_DIR, 1);
        ::setenv("KVSS7_INI", (root_ / "kvss7.ini").c_str(), 1);
    }
    void TearDown() override
    {
        if (!root_.empty())
            fs::remove_all(root_);
        set_text_language(kLangEnglish);
        DisplayTest::TearDown();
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
        while (std::chrono::steady_clock::now() < end)
        {
            dlg->Tick();
            wxYield();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // A started main window, shown, with MSUs of both directions in its
    // lists, every link in service and every route open.
    CSigdeskDlg* running(uint16_t lcid)
    {
        CSigdeskDlg* dlg = make(lcid);
        EXPECT_TRUE(dlg->StartConsole(true)) << dlg->last_box();
        dlg->ShowFromTray();
        DisplayOptions o;
        o.show_sent = true;
        o.show_received = true;
        o.point_codes = true;
        dlg->ApplyFilter(o);
        const wxString open = wxString::FromUTF8(S(142));
        EXPECT_TRUE(run_until(dlg,
                              [&]
                              {
                                  wxListCtrl* links = dlg->list(1001);
                                  wxListCtrl* dpcs = dlg->list(1020);
                                  for (int r = 0; r < links->GetItemCount(); ++r)
                                      if (links->GetItemText(r, 5) != open)
                                          return false;
                                  for (int r = 0; r < dpcs->GetItemCount(); ++r)
                                      if (dpcs->GetItemText(r, 2) != open)
                                          return false;
                                  return dlg->list(1005)->GetItemCount() >= 8 &&
                                         dlg->list(1004)->GetItemCount() >= 8;
                              }));
        return dlg;
    }

    fs::path root_;
};

// The window as it draws itself, into a PNG file of the build tree.
void screenshot(wxWindow* w, const std::string& file)
{
    EXPECT_EQ(kvtest::wx_display::screenshot(w, SIGDESK_ARTIFACT_DIR, file), "");
}

// A key pressed and released, sent to the top-level window itself, which
// hands it to the window with the focus.
void press_key(wxWindow* top, unsigned keyval)
{
    const auto window_of = toolkit<void* (*)(void* widget)>("gtk_widget_get_window");
    const auto simulate =
        toolkit<int (*)(void* window, int x, int y, unsigned keyval, int modifiers, int type)>(
            "gdk_test_simulate_key");
    ASSERT_TRUE(window_of && simulate);
    void* window = window_of(top->GetHandle());
    ASSERT_NE(window, nullptr);
    constexpr int kKeyPress = 8, kKeyRelease = 9;
    EXPECT_TRUE(simulate(window, -1, -1, keyval, 0, kKeyPress));
    EXPECT_TRUE(simulate(window, -1, -1, keyval, 0, kKeyRelease));
    settle();
}

void destroy(wxWindow* w)
{
    wxWeakRef<wxWindow> alive(w);
    w->Destroy();
    EXPECT_TRUE(gone(alive));
}

wxString column_title(wxListCtrl* list, int c)
{
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(c, col);
    return col.GetText();
}

} // namespace

TEST_F(GuiTest, MainWindowShowsTheEngineAndItsMsus)
{
    CSigdeskDlg* dlg = running(kLangChinese);
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("7号信令监控服务器"));
    wxListCtrl* links = dlg->list(1001);
    EXPECT_EQ(links->GetColumnCount(), 11);
    EXPECT_EQ(links->GetItemCount(), 4);
    EXPECT_EQ(dlg->list(1013)->GetItemCount(), 2);
    EXPECT_EQ(dlg->list(1020)->GetItemCount(), 3);
    EXPECT_EQ(dlg->server_address()->GetLabel(), "192.168.0.10");
    EXPECT_GT(dlg->list(1006)->GetItemCount(), 0);
    bool translated = false;
    for (int i = 0; i < dlg->list(1005)->GetItemCount(); ++i)
    {
        const wxString row = dlg->list(1005)->GetItemText(i);
        translated = translated || (row.Contains("DPC=") && (row.Contains("TUP ") || row.Contains("ISUP ")));
    }
    EXPECT_TRUE(translated);
    // The Chinese texts keep the column widths of the layout.
    for (int l = 0; l < 6; ++l)
    {
        wxListCtrl* list = dlg->list(kListIds[l]);
        ASSERT_EQ(list->GetColumnCount(), static_cast<int>(kWidths[l].size())) << kListIds[l];
        for (int c = 0; c < list->GetColumnCount(); ++c)
            EXPECT_EQ(list->GetColumnWidth(c), kWidths[l][static_cast<size_t>(c)])
                << kListIds[l] << " column " << c;
    }
    screenshot(dlg, "sigdesk_main_window_zh.png");

    // The options: auto-translation off gives hex rows, which a double-click
    // translates; the clear button empties both MSU lists.
    dlg->OnClearLists(*std::make_unique<wxCommandEvent>());
    EXPECT_EQ(dlg->list(1005)->GetItemCount(), 0);
    EXPECT_EQ(dlg->list(1004)->GetItemCount(), 0);
    DisplayOptions o = dlg->console().options();
    o.auto_translate = false;
    dlg->ApplyFilter(o);
    ASSERT_TRUE(run_until(dlg, [&] { return dlg->list(1005)->GetItemCount() > 0; }));
    wxListCtrl* tx = dlg->list(1005);
    const wxString hex = tx->GetItemText(0);
    EXPECT_FALSE(hex.Contains("TUP") || hex.Contains("ISUP") || hex.Contains("SNT"));
    tx->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dlg->Retranslate(true);
    EXPECT_FALSE(dlg->edit(1034)->GetValue().IsEmpty());
    destroy(dlg);
}

// English texts longer than the Chinese ones get the width they need; no
// column is narrower than in Chinese.
TEST_F(GuiTest, EnglishWindowShowsEveryTextInFull)
{
    CSigdeskDlg* dlg = running(0x0409);
    EXPECT_EQ(dlg->GetTitle(), "No.7 signaling server");
    EXPECT_EQ(dlg->button(1)->GetLabel(), "Close");
    EXPECT_EQ(column_title(dlg->list(1001), 0), "Linkset");
    for (int l = 0; l < 6; ++l)
    {
        wxListCtrl* list = dlg->list(kListIds[l]);
        ASSERT_EQ(list->GetColumnCount(), static_cast<int>(kWidths[l].size())) << kListIds[l];
        for (int c = 0; c < list->GetColumnCount(); ++c)
        {
            const int width = list->GetColumnWidth(c);
            EXPECT_GE(width, kWidths[l][static_cast<size_t>(c)]) << kListIds[l] << " column " << c;
            // A title or a cell shows its text within the width less 8.
            const wxString title = column_title(list, c);
            EXPECT_LE(list->GetTextExtent(title).x, width - 8) << kListIds[l] << " title " << title;
            for (int r = 0; r < list->GetItemCount(); ++r)
            {
                const wxString text = list->GetItemText(r, c);
                EXPECT_LE(list->GetTextExtent(text).x, width - 8) << kListIds[l] << " cell " << text;
            }
        }
    }
    EXPECT_EQ(dlg->list(1001)->GetItemText(0, 3), "Connected");
    EXPECT_EQ(dlg->list(1013)->GetItemText(0, 2), "Connected");
    EXPECT_EQ(dlg->list(1020)->GetItemText(0, 2), "Service open");
    screenshot(dlg, "sigdesk_main_window_en.png");
    destroy(dlg);
}

TEST_F(GuiTest, StartFailureShowsItsText)
{
    fs::remove(root_ / "prog" / "kvcfg.ini");
    CSigdeskDlg* failed = make(0x0409);
    EXPECT_FALSE(failed->StartConsole(true));
    EXPECT_EQ(failed->last_box(), "SS7 server initialization: fail to find configuration file \\kvcfg.ini");
    destroy(failed);
}

// The seven boxes in their order on rows 17 units apart, each given at least
// the room the toolkit needs for it.
TEST_F(GuiTest, DisplayOptionsDialogLayout)
{
    {
        CDisplayFilterDlg options(nullptr, DisplayOptions{});
        EXPECT_EQ(options.GetTitle(), wxString::FromUTF8("消息显示控制"));
        EXPECT_EQ(options.GetClientSize(), options.ConvertDialogToPixels(wxSize(140, 175)));
        const struct
        {
            int id;
            const char* caption;
            bool on;
        } boxes[] = {{1033, "显示发到对端消息", false}, {1034, "显示接收端消息", false},
                     {1035, "显示SNT消息", true},       {1036, "显示SNM消息", true},
                     {1037, "自动翻译消息", true},      {1038, "显示的消息写入文件", false},
                     {1039, "显示DCP和OPC", false}};
        screenshot(&options, "sigdesk_options.png");
        for (int i = 0; i < 7; ++i)
        {
            wxCheckBox* box = options.box(boxes[i].id);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetLabel(), wxString::FromUTF8(boxes[i].caption));
            EXPECT_EQ(box->GetValue(), boxes[i].on) << boxes[i].id;
            const wxRect r = box->GetRect();
            const wxPoint row = options.ConvertDialogToPixels(wxPoint(23, 17 + 17 * i));
            const wxSize size = options.ConvertDialogToPixels(wxSize(87, 10));
            EXPECT_EQ(r.x, row.x) << boxes[i].id;
            EXPECT_NEAR(r.y + r.height / 2.0, row.y + size.y / 2.0, 1.0) << boxes[i].id;
            EXPECT_GE(r.width, std::max(size.x, box->GetBestSize().x)) << boxes[i].id;
            EXPECT_GE(r.height, std::max(size.y, box->GetBestSize().y)) << boxes[i].id;
        }
        auto* ok = dynamic_cast<wxButton*>(options.FindWindow(wxID_OK));
        auto* cancel = dynamic_cast<wxButton*>(options.FindWindow(wxID_CANCEL));
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->GetPosition(), options.ConvertDialogToPixels(wxPoint(7, 145)));
        EXPECT_EQ(cancel->GetPosition(), options.ConvertDialogToPixels(wxPoint(83, 145)));
        EXPECT_EQ(options.GetDefaultItem(), ok);
        options.Hide();
        settle();
    }
}

// Enter anywhere but on a button is the OK button: the close question, and
// the window ends when it is answered with OK.
TEST_F(GuiTest, EnterAsksTheCloseQuestion)
{
    CSigdeskDlg* dlg = make(0x0409);
    ASSERT_TRUE(dlg->StartConsole(true));
    dlg->ShowFromTray();
    settle();
    constexpr unsigned kReturn = 0xff0d;
    auto enter_on = [&](wxWindow* w)
    {
        w->SetFocus();
        settle();
        press_key(dlg, kReturn);
    };
    enter_on(dlg->button(1031));
    EXPECT_EQ(dlg->last_box(), "");
    enter_on(dlg->list(1005));
    EXPECT_EQ(dlg->last_box(), "Other client programs can not work normally if this SS7 server is closed! "
                               "are you sure to close it ?");
    EXPECT_TRUE(dlg->IsShown()); // answered Cancel

    wxWeakRef<wxWindow> alive(dlg);
    dlg->set_quiet_boxes(true, true);
    enter_on(dlg->edit(1034));
    EXPECT_TRUE(gone(alive));
    if (alive)
        destroy(dlg);
}
