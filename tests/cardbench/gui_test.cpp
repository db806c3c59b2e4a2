// The program's windows under a display (a virtual one in CI), on the board
// library's stand-in: the start and its refusal, every page, the shutdown
// order, and screenshots as test artefacts.
#include "gui_fixture.h"

#include "auto_call_dlg.h"
#include "pages/basic_page.h"
#include "pages/play_page.h"
#include "pages/record_page.h"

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

TEST_F(CardbenchGui, ViewPushesTheChannelThePollFlagTheRangeAndTheCountIntoThePages)
{
    CMainFrame* frame = StartCardbench(hooks_);
    ASSERT_NE(frame, nullptr);
    CCardbenchView* view = frame->view();
    auto* basic = static_cast<CBasicPage*>(view->page(0));
    auto* play = static_cast<CPlayPage*>(view->page(1));
    auto* record = static_cast<CRecordPage*>(view->page(2));

    view->channel_combo()->SetSelection(25);
    wxCommandEvent choice(wxEVT_CHOICE, 1001);
    view->channel_combo()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(basic->core().current(), 25);
    EXPECT_EQ(play->core().current(), 25);
    EXPECT_EQ(record->core().current(), 25);

    view->OnToggleTimer();
    EXPECT_EQ(basic->core().poll_flag(), 0);
    EXPECT_EQ(play->core().poll_flag(), 0);
    view->OnToggleTimer();
    EXPECT_EQ(basic->core().poll_flag(), 1);
    EXPECT_EQ(play->core().poll_flag(), 1);

    view->range_edit(1359)->SetValue("20");
    view->range_edit(1360)->SetValue("29");
    view->all_channels()->SetValue(true);
    wxCommandEvent all(wxEVT_CHECKBOX, 1358);
    view->all_channels()->GetEventHandler()->ProcessEvent(all);
    for (const ChannelRange& r : {basic->core().range(), play->core().range(), record->core().range()})
    {
        EXPECT_TRUE(r.all);
        EXPECT_EQ(r.first, 20);
        EXPECT_EQ(r.last, 29);
    }

    // A disable and an enable from the basic page that finds 6 channels: the
    // list, the spy page's channels, and no page left on channel 25 or a
    // range past 5.
    basic->Press(1153);
    fake::script("KvdSys_GetMaxCh").always({.result = 6});
    basic->Press(1152);
    EXPECT_TRUE(hooks_.boxes.empty());
    EXPECT_EQ(view->list()->GetItemCount(), 6);
    EXPECT_EQ(view->channel_combo()->GetCount(), 6u);
    EXPECT_EQ(view->channel_combo()->GetSelection(), 0);
    EXPECT_EQ(static_cast<wxListCtrl*>(view->page(8)->FindWindow(1204))->GetItemCount(), 6);
    EXPECT_EQ(basic->core().current(), 0);
    EXPECT_EQ(play->core().current(), 0);
    EXPECT_EQ(record->core().current(), 0);
    for (const ChannelRange& r : {basic->core().range(), play->core().range(), record->core().range()})
        EXPECT_LE(r.last, 5);
    close(frame);
}
