// The program's windows under a display (a virtual one in CI), on the board
// library's stand-in: the start and its refusal, every page, the shutdown
// order, and screenshots as test artefacts. Every warning or critical
// message that GTK (or a library logging through GLib) prints fails the test.
#include "gui_support.h"
#include "pages/page.h"

using namespace cardbench;
using namespace cardbench::gui_test;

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
