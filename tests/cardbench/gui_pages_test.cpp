// The spy, event, play and record pages in the program's window: their
// controls, a few presses through the toolkit's own events, the events of
// the library arriving from another thread, and a screenshot of each page.
#include "gui_fixture.h"
#include "pages/event_page.h"
#include "pages/play_page.h"
#include "pages/record_page.h"
#include "pages/spy_page.h"

using namespace cardbench;
using namespace cardbench::gui_test;

namespace
{

class CardbenchPages : public CardbenchWindow
{
  protected:
    void Script() override { fake::reset({.max_ch = 6, .max_pcm = 1, .max_cic = 4}); }

    static void Click(wxWindow* page, int id, bool checked)
    {
        auto* box = static_cast<wxCheckBox*>(page->FindWindow(id));
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(checked);
        wxCommandEvent e(wxEVT_CHECKBOX, id);
        e.SetInt(checked ? 1 : 0);
        e.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(e);
    }
    static wxString Label(wxWindow* page, int id)
    {
        wxWindow* w = page->FindWindow(id);
        return w != nullptr ? w->GetLabel() : wxString("<missing>");
    }
    static wxString Value(wxWindow* page, int id)
    {
        auto* e = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
        return e != nullptr ? e->GetValue() : wxString("<missing>");
    }
};

} // namespace

TEST_F(CardbenchPages, SpyPageListsCircuitsAndChannels)
{
    auto* spy = show<CSpyPage>(8);
    auto* circuits = static_cast<wxListCtrl*>(spy->FindWindow(1187));
    auto* channels = static_cast<wxListCtrl*>(spy->FindWindow(1204));
    ASSERT_TRUE(circuits && channels);
    EXPECT_EQ(circuits->GetItemCount(), 4);
    EXPECT_EQ(circuits->GetColumnCount(), 9);
    EXPECT_EQ(channels->GetItemCount(), 6);
    EXPECT_EQ(static_cast<wxChoice*>(spy->FindWindow(1209))->GetCount(), 4u);
    for (const auto& [id, caption] : std::vector<std::pair<int, const char*>>{{3, "SpyRecToFile"},
                                                                              {5, "SpyStopRecToFile"},
                                                                              {6, "SpyGetCallInCh"},
                                                                              {7, "SpyGetCallOutCh"},
                                                                              {8, "SpyGetLinkStatus"}})
        EXPECT_EQ(Label(spy, id), caption);

    fake::script("KvdSpy_GetState", 1).always({.result = 12});
    wxTimer timer;
    wxTimerEvent tick(timer);
    spy->OnTimer(tick);
    EXPECT_EQ(circuits->GetItemText(1, 1), wxString::FromUTF8("呼入"));
    fake::script("KvdSpy_GetCallInCh").always({.result = 9});
    press(spy, 6);
    EXPECT_EQ(Value(spy, 1211), "9");
    fake::script("KvdSpy_GetCallInCh").always({.result = -1});
    press(spy, 6);
    EXPECT_EQ(Value(spy, 1211), "9");
    screenshot(frame_, "cardbench_spy_page.png");
}

TEST_F(CardbenchPages, EventPageLogsEventsFromAnotherThreadInPostingOrder)
{
    auto* page = show<CEventPage>(9);
    EXPECT_EQ(Label(page, 1273), wxString::FromUTF8("清空列表"));
    EXPECT_EQ(Label(page, 1256), wxString::FromUTF8("定时器"));
    Click(page, 1255, true); // "DTMF接收": codes 4 and 5
    EXPECT_EQ(fake::call_texts().back(), "KvdEvt_FilterSet(5, -1, 1)");

    std::thread library(
        []
        {
            for (uint32_t i = 0; i < 50; ++i)
                fake::fire(i % 2 ? 4 : 5, i, '0' + i % 10);
            fake::fire(6, 0, 0); // withheld
        });
    library.join();
    settle();
    wxListCtrl* list = page->list();
    ASSERT_EQ(list->GetItemCount(), 50);
    for (long i = 0; i < 50; ++i)
    {
        EXPECT_EQ(list->GetItemText(i, 0), i % 2 ? "EVT_WAITDTMF_END" : "EVT_DTMF_RCV") << i;
        EXPECT_EQ(list->GetItemText(i, 1), wxString::Format("0x%08lx", i)) << i;
    }
    screenshot(frame_, "cardbench_event_page.png");
    press(page, 1273);
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(CardbenchPages, PlayPageShowsTheChannelsParametersAndPlays)
{
    auto* play = show<CPlayPage>(1);
    EXPECT_EQ(Value(play, 1046), "dtmf.wav");
    EXPECT_EQ(Value(play, 1053), "-1");
    EXPECT_TRUE(static_cast<wxRadioButton*>(play->FindWindow(1048))->GetValue());
    EXPECT_EQ(Label(play, 1030), "PCM16");
    EXPECT_EQ(static_cast<wxChoice*>(play->FindWindow(1073))->GetString(12), "+6");
    fake::clear_calls();
    press(play, 1054);
    EXPECT_EQ(fake::call_texts(),
              std::vector<std::string>{"KvdVox_FilePlayStart(0, \"/bench/dtmf.wav\", -1, 0, -1)"});
    press(play, 1064);
    ASSERT_FALSE(hooks_.boxes.empty());
    EXPECT_EQ(hooks_.boxes.back().text, "Cardbench: PlayMemBuf not allocated!");
    hooks_.chosen_file = "/voice/x.wav";
    press(play, 1047);
    EXPECT_EQ(Value(play, 1046), "x.wav");
    screenshot(frame_, "cardbench_play_page.png");
}

TEST_F(CardbenchPages, RecordPageLoopSwitchAndMemoryRecord)
{
    auto* rec = show<CRecordPage>(2);
    EXPECT_EQ(Value(rec, 1080), "Rec.pcm");
    EXPECT_EQ(Value(rec, 1089), "32768");
    EXPECT_EQ(Label(rec, 1100), "GC8");
    EXPECT_EQ(Label(rec, 1106), wxString::FromUTF8("循环录音"));
    press(rec, 1106);
    EXPECT_EQ(Label(rec, 1106), wxString::FromUTF8("开始录音"));
    press(rec, 1106);
    EXPECT_EQ(Label(rec, 1106), wxString::FromUTF8("停止录音"));
    fake::clear_calls();
    press(rec, 1095);
    EXPECT_EQ(fake::call_texts(), std::vector<std::string>{"KvdVox_StartMemRec(0, buffer, -1, 32768, 0)"});
    screenshot(frame_, "cardbench_record_page.png");
}
