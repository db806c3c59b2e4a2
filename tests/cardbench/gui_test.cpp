// The program's windows under a display (a virtual one in CI), on the board
// library's stand-in: the start and its refusal, every page, the shutdown
// order, and screenshots as test artefacts. Every warning or critical
// message that GTK (or a library logging through GLib) prints fails the test.
#include "cardbench_view.h"
#include "main_frame.h"
#include "auto_call_dlg.h"
#include "pages/basic_page.h"
#include "pages/page.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <dlfcn.h>

using namespace cardbench;
namespace fake = kvkern::fake;
namespace fs = std::filesystem;

namespace
{

// Calls of the toolkit and its libraries, reached through the process's
// symbols: the build has no toolkit headers.
template <typename F> F toolkit(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

struct GLogField
{
    const char* key;
    const void* value;
    ptrdiff_t length;
};
using GLogWriter = int (*)(int level, const GLogField* fields, size_t n_fields, void* data);
std::vector<std::string> g_complaints;
GLogWriter g_print = nullptr;

int record_complaint(int level, const GLogField* fields, size_t n_fields, void* data)
{
    constexpr int kSerious = (1 << 2) | (1 << 3) | (1 << 4); // error, critical, warning
    if (level & kSerious)
    {
        std::string message;
        for (size_t i = 0; i < n_fields; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value != nullptr)
                message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             static_cast<size_t>(fields[i].length));
        g_complaints.push_back(message);
    }
    return g_print(level, fields, n_fields, data);
}

bool init_wx()
{
    static bool done = false;
    if (done)
        return true;
    static int argc = 1;
    static char name[] = "cardbench_gui_test";
    static char* argv[] = {name, nullptr};
    const auto set = toolkit<void (*)(GLogWriter, void*, void (*)(void*))>("g_log_set_writer_func");
    g_print = toolkit<GLogWriter>("g_log_writer_default");
    if (set == nullptr || g_print == nullptr)
        return false;
    set(record_complaint, nullptr, nullptr);
    // A failed assertion of the toolkit fails the test instead of opening a box.
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
            g_complaints.push_back(
                (file + ":" + std::to_string(line) + " " + cond + " " + msg).utf8_string());
        });
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    wxTheApp->CallOnInit();
    done = true;
    return true;
}

void settle()
{
    for (int i = 0; i < 10; ++i)
    {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool mapped(wxWindow* w)
{
    return toolkit<int (*)(void*)>("gtk_widget_get_mapped")(w->GetHandle()) != 0;
}

// The window as it draws itself, into a PNG file of the build tree.
void screenshot(wxWindow* w, const std::string& file)
{
    w->Refresh();
    w->Update();
    settle();
    const auto surface_create = toolkit<void* (*)(int, int, int)>("cairo_image_surface_create");
    const auto create = toolkit<void* (*)(void*)>("cairo_create");
    const auto draw = toolkit<void (*)(void*, void*)>("gtk_widget_draw");
    const auto release = toolkit<void (*)(void*)>("cairo_destroy");
    const auto write_png = toolkit<int (*)(void*, const char*)>("cairo_surface_write_to_png");
    const auto surface_release = toolkit<void (*)(void*)>("cairo_surface_destroy");
    ASSERT_TRUE(surface_create && create && draw && release && write_png && surface_release);
    fs::create_directories(CARDBENCH_ARTIFACT_DIR);
    const wxSize size = w->GetSize();
    void* surface = surface_create(0 /* ARGB32 */, size.x, size.y);
    void* cr = create(surface);
    draw(w->GetHandle(), cr);
    release(cr);
    EXPECT_EQ(write_png(surface, (std::string(CARDBENCH_ARTIFACT_DIR) + "/" + file).c_str()), 0) << file;
    surface_release(surface);
}

class CardbenchGui : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display";
        if (!init_wx())
            GTEST_SKIP() << "no display could be opened";
        fake::reset({.max_ch = 30, .max_pcm = 2});
    }
    void TearDown() override
    {
        std::string all;
        for (const auto& c : g_complaints)
            all += "\n  " + c;
        EXPECT_TRUE(g_complaints.empty()) << "the toolkit complained:" << all;
        g_complaints.clear();
    }

    // Closes the frame as the user does and lets the loop delete it.
    static void close(CMainFrame* frame)
    {
        wxWeakRef<wxWindow> alive(frame);
        frame->Close();
        for (int i = 0; i < 50 && alive; ++i)
        {
            wxTheApp->ProcessIdle();
            settle();
        }
        EXPECT_FALSE(alive);
    }

    TestHooks hooks_;
};

} // namespace

TEST_F(CardbenchGui, RefusedEnableShowsTheLibraryTextAndOpensNoWindow)
{
    fake::script("KvdSys_EnableBoard").always({.result = 1, .error = "x"});
    EXPECT_EQ(StartCardbench(hooks_), nullptr);
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "x");
    EXPECT_TRUE(wxTopLevelWindows.empty());
    EXPECT_TRUE(fake::calls("KvdSys_DisableBoard").empty());
}

TEST_F(CardbenchGui, EveryPageShowsAloneAndTheShutdownDisablesLast)
{
    CMainFrame* frame = StartCardbench(hooks_);
    ASSERT_NE(frame, nullptr);
    settle();
    CCardbenchView* view = frame->view();
    wxNotebook* tabs = view->tabs();
    const char* labels[] = {"基本函数", "放音函数", "录音函数", "7号信令函数", "会议函数", "设置",
                            "总线函数", "DTMF函数", "监控",     "事件驱动",    "SS1函数"};
    const int dialogs[] = {153, 150, 151, 136, 131, 132, 130, 165, 145, 155, 135};
    ASSERT_EQ(tabs->GetPageCount(), 11u);
    EXPECT_EQ(tabs->GetSelection(), 0);
    for (int k = 0; k < 11; ++k)
    {
        EXPECT_EQ(tabs->GetPageText(static_cast<size_t>(k)), wxString::FromUTF8(labels[k])) << k;
        EXPECT_EQ(view->page(k)->dialog_id(), dialogs[k]) << k;
        tabs->SetSelection(static_cast<size_t>(k));
        settle();
        for (int j = 0; j < 11; ++j)
            EXPECT_EQ(mapped(view->page(j)), j == k) << "tab " << k << ", page " << j;
        screenshot(frame, "cardbench_tab_" + std::to_string(k) + ".png");
    }
    EXPECT_EQ(view->list()->GetItemCount(), 30);
    EXPECT_EQ(view->list()->GetColumnCount(), 38);

    close(frame);
    const auto log = fake::calls();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().fn, "KvdSys_DisableBoard");
    EXPECT_EQ(fake::calls("KvdSys_DisableBoard").size(), 1u);
}

TEST_F(CardbenchGui, ListFollowsThePollAndTheCurrentChannel)
{
    fake::script("KvdChl_GetState", 4).always({.result = 13});
    CMainFrame* frame = StartCardbench(hooks_);
    ASSERT_NE(frame, nullptr);
    CCardbenchView* view = frame->view();
    view->Tick();
    EXPECT_EQ(view->list()->GetItemText(4, 2), wxString::FromUTF8("振铃"));
    EXPECT_EQ(view->list()->GetItemText(3, 2), wxString::FromUTF8("空闲"));

    // A click on row 7 makes channel 7 current, in the combo and the pages.
    fake::clear_calls();
    view->list()->SetItemState(7, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    settle();
    EXPECT_EQ(view->channel_combo()->GetSelection(), 7);
    EXPECT_EQ(g_nCurCh, 7);
    EXPECT_EQ(fake::calls("KvdChl_GetEchoTrapStat").at(0).num(0), 7);

    // The poll switch: no call while off, the menu item checked while on.
    wxMenuItem* item = frame->GetMenuBar()->FindItem(ID_TOGGLE_TIMER);
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(item->IsChecked());
    view->OnToggleTimer();
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(item->IsChecked());
    fake::clear_calls();
    view->Tick();
    EXPECT_TRUE(fake::calls().empty());
    view->OnToggleTimer();

    // The two programs, started in the current directory of the moment.
    hooks_.cwd = "/a dir";
    view->OnEditConfigIni();
    hooks_.program_starts = false;
    view->OnRunConfigTool();
    EXPECT_EQ(hooks_.command_lines,
              (std::vector<std::string>{"notepad \"/a dir/kvcfg.ini\"", "\"/a dir/kvconfig\""}));
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "在当前目录下没有找到KvConfig.exe程序！");
    close(frame);
}

TEST_F(CardbenchGui, BasicPageButtonsAndTheCallInRun)
{
    CMainFrame* frame = StartCardbench(hooks_);
    ASSERT_NE(frame, nullptr);
    CCardbenchView* view = frame->view();
    auto* basic = static_cast<CBasicPage*>(view->page(0));
    settle();
    screenshot(frame, "cardbench_basic_page.png");

    // The numbers typed for a channel stay with it.
    static_cast<wxTextCtrl*>(basic->control(1019))->SetValue("5550");
    view->channel_combo()->SetSelection(2);
    wxCommandEvent choice(wxEVT_CHOICE, 1001);
    view->channel_combo()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(static_cast<wxTextCtrl*>(basic->control(1019))->GetValue(), "13901234567");
    fake::clear_calls();
    basic->Press(1022);
    EXPECT_EQ(fake::call_texts().back(), "KvdChl_CallOut(2, \"13901234567\", \"71234680\")");
    view->channel_combo()->SetSelection(0);
    view->channel_combo()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(static_cast<wxTextCtrl*>(basic->control(1019))->GetValue(), "5550");

    // 1037 shows the value even when it is -1, after the error box.
    fake::script("KvdChl_GetAcm").always({.result = -1, .error = "no ACM"});
    basic->Press(1037);
    EXPECT_EQ(static_cast<wxTextCtrl*>(basic->control(1036))->GetValue(), "-1");
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "no ACM");

    // The call-in run through its dialog: the caption tells the run's state.
    basic->run_dialog = [](CAutoCallParamDlg& dlg)
    {
        static_cast<wxTextCtrl*>(dlg.control(1334))->SetValue("1");
        static_cast<wxTextCtrl*>(dlg.control(1335))->SetValue("1");
        return dlg.Apply();
    };
    basic->Press(1321);
    EXPECT_EQ(basic->control(1321)->GetLabel(), wxString::FromUTF8("停止呼入测试"));
    fake::script("KvdChl_GetState", 1).always({.result = 13});
    view->Tick();
    EXPECT_EQ(fake::calls("KvdChl_Pickup").size(), 1u);
    basic->Press(1321);
    EXPECT_EQ(basic->control(1321)->GetLabel(), wxString::FromUTF8("启动呼入测试"));
    EXPECT_TRUE(view->runs().rec(1).bInStop);

    // A refused range keeps the start caption.
    basic->run_dialog = [](CAutoCallParamDlg& dlg)
    {
        static_cast<wxTextCtrl*>(dlg.control(1338))->SetValue("40");
        return dlg.Apply();
    };
    basic->Press(1322);
    EXPECT_EQ(basic->control(1322)->GetLabel(), wxString::FromUTF8("启动呼出测试"));
    close(frame);
}
