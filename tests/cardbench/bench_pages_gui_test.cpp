// The SS7, SS1, conference, bus, DTMF and settings pages in the running
// program under a display: their controls as set up, a click's calls and
// shown texts, their timers, and a screenshot of each.
#include "gui_fixture.h"

#include "pages/bus_page.h"
#include "pages/conf_page.h"
#include "pages/dtmf_page.h"
#include "pages/page_controls.h"
#include "pages/settings_page.h"
#include "pages/ss1_page.h"
#include "pages/ss7_page.h"

using namespace cardbench;
using namespace cardbench::gui_test;

namespace
{

class BenchPages : public CardbenchWindow
{
  protected:
    static void click(wxWindow* page, int id, wxEventType type = wxEVT_BUTTON)
    {
        wxWindow* control = page->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent e(type, id);
        e.SetEventObject(control);
        if (type == wxEVT_CHECKBOX)
        {
            auto* box = static_cast<wxCheckBox*>(control);
            box->SetValue(!box->GetValue());
            e.SetInt(box->GetValue());
        }
        control->ProcessWindowEvent(e);
    }
    static std::string text(wxWindow* page, int id) { return TextOf(page->FindWindow(id)); }
    static void type(wxWindow* page, int id, const char* value)
    {
        static_cast<wxTextCtrl*>(page->FindWindow(id))->SetValue(wxString::FromUTF8(value));
    }
    static std::vector<std::string> texts(std::string_view fn)
    {
        std::vector<std::string> v;
        for (const auto& c : fake::calls(fn))
            v.push_back(c.str());
        return v;
    }
    static std::string cell(wxListCtrl* list, long row, int column)
    {
        return Utf8(list->GetItemText(row, column));
    }
};

} // namespace

TEST_F(BenchPages, Ss7PageSendsTheTypedMsuAndTogglesTheTimedSend)
{
    auto* page = show<CSs7Page>(3);
    EXPECT_EQ(text(page, 1323), "8111010102020200111000");
    EXPECT_EQ(text(page, 1324), "8111010102020200111000");
    EXPECT_EQ(text(page, 1334), "1");
    EXPECT_EQ(text(page, 1333), "1");
    EXPECT_EQ(text(page, 1335), "1");
    EXPECT_TRUE(page->timer_running());
    fake::clear_calls();
    click(page, 1322);
    click(page, 1322);
    EXPECT_EQ(texts("KvdSs7_SendMsu"), (std::vector<std::string>{
                                           "KvdSs7_SendMsu(11, [81 11 01 01 02 02 02 00 11 10 00])",
                                           "KvdSs7_SendMsu(11, [81 11 01 01 02 02 02 00 11 10 00])",
                                       }))
        << "each press parses the edit again";
    type(page, 1323, "8 1");
    click(page, 1322);
    EXPECT_EQ(text(page, 1348), kMsuNotHex);
    EXPECT_EQ(fake::calls("KvdSs7_SendMsu").size(), 2u);

    type(page, 1323, "0102");
    click(page, 1325);
    EXPECT_EQ(text(page, 1325), "停止定时发送MSU");
    fake::clear_calls();
    page->Tick();
    EXPECT_EQ(texts("KvdSs7_SendMsu"), std::vector<std::string>{"KvdSs7_SendMsu(2, [01 02])"});
    click(page, 1325);
    EXPECT_EQ(text(page, 1325), "启动定时发送MSU");

    fake::script("KvdSs7_GetMtp2State").then({.result = 5});
    click(page, 1309);
    EXPECT_EQ(text(page, 1311), "MTP2层状态为:开通");
    fake::script("KvdSs7_GetMsu").then({.result = 2, .bytes = {0xab, 0x01}});
    click(page, 1536);
    EXPECT_EQ(text(page, 1537), " ab 01");
    screenshot(frame_, "cardbench_ss7_page.png");
}

TEST_F(BenchPages, Ss1PagePassesTheRadiosAndTheTypedSpan)
{
    auto* page = show<CSs1Page>(10);
    auto* span = static_cast<wxComboBox*>(page->FindWindow(1320));
    EXPECT_EQ(span->GetCount(), 2u);
    EXPECT_EQ(span->GetValue(), "0");
    // The first button of every pair shows chosen from the start.
    EXPECT_TRUE(static_cast<wxRadioButton*>(page->FindWindow(1231))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(page->FindWindow(1233))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(page->FindWindow(1238))->GetValue());
    fake::clear_calls();
    click(page, 1235);
    static_cast<wxRadioButton*>(page->FindWindow(1232))->SetValue(true);
    click(page, 1232, wxEVT_RADIOBUTTON);
    static_cast<wxRadioButton*>(page->FindWindow(1234))->SetValue(true);
    click(page, 1234, wxEVT_RADIOBUTTON);
    click(page, 1235);
    type(page, 1236, "256");
    click(page, 1194);
    click(page, 1319, wxEVT_CHECKBOX);
    span->SetValue("1");
    click(page, 1317);
    span->SetValue("9");
    click(page, 1317);
    EXPECT_EQ(texts("KvdSs1_SetDetectR2Mode"), (std::vector<std::string>{"KvdSs1_SetDetectR2Mode(0, 0, 0)",
                                                                         "KvdSs1_SetDetectR2Mode(0, 1, 1)"}));
    EXPECT_EQ(texts("KvdSs1_TxCas"), std::vector<std::string>{"KvdSs1_TxCas(0, 0)"});
    EXPECT_EQ(texts("KvdTrk_SetPcmLoopBack"), std::vector<std::string>{"KvdTrk_SetPcmLoopBack(1, 1)"});
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, kBadSpan);
    fake::script("KvdSs1_GetRxCas").then({.result = -1, .error = "no CAS", .error_code = 2});
    click(page, 1244);
    EXPECT_EQ(text(page, 1245), "0xffffffff");
    EXPECT_EQ(hooks_.boxes.back().text, "no CAS ErrorCode=2");
    screenshot(frame_, "cardbench_ss1_page.png");
}

TEST_F(BenchPages, ConferencePageListsMembersAndRefreshesOnlyWhenAsked)
{
    auto* page = show<CConfPage>(4);
    EXPECT_EQ(text(page, 1185), "29");
    EXPECT_EQ(page->list()->GetColumnCount(), 10);
    EXPECT_EQ(page->list()->GetItemCount(), 0);

    // A conference of three members.
    fake::script("KvdLnk_GetTotalConfInSys").always({.result = 1});
    fake::script("KvdLnk_GetConfIdInSys").always({.result = 1, .values = {5}});
    fake::script("KvdLnk_GetConfInfo").always({.values = {3, 3, 1}});
    fake::script("KvdLnk_GetConfPartyId").always({.result = 3, .values = {1, 2, 3}});
    fake::script("KvdLnk_GetConfPartyInfo").always({.values = {4, 1, 0, 0}});
    page->Tick();
    EXPECT_EQ(page->list()->GetItemCount(), 0) << "no refresh while 定时更新 is clear";
    click(page, 1200, wxEVT_CHECKBOX);
    page->Tick();
    ASSERT_EQ(page->list()->GetItemCount(), 3);
    EXPECT_EQ(cell(page->list(), 0, 2), "3");
    EXPECT_EQ(cell(page->list(), 1, 2), "");
    EXPECT_EQ(cell(page->list(), 2, 7), "SpeakerDynamic");

    fake::script("KvdLnk_EstablishConf").then({.result = 7});
    click(page, 1292);
    EXPECT_EQ(text(page, 1183), "7");
    fake::clear_calls();
    click(page, 1290);
    EXPECT_EQ(texts("KvdLnk_AddToConf"), std::vector<std::string>{"KvdLnk_AddToConf(7, 0, 0, 0, 0, 0, 0)"});
    screenshot(frame_, "cardbench_conf_page.png");
}

TEST_F(BenchPages, BusPageShowsTheRecordsAndChecksItsInputs)
{
    auto* page = show<CBusPage>(6);
    EXPECT_EQ(page->list()->GetItemCount(), 30);
    EXPECT_EQ(page->list()->GetColumnCount(), 6);
    fake::script("KvdLnk_GetChBusInfo", 2).always({.values = {3, 0, -1, 2, 4, 9}});
    fake::script("KvdLnk_GetChBusInfo", 3).always({.result = -1});
    click(page, 1323);
    ASSERT_EQ(hooks_.boxes.size(), 1u);
    EXPECT_EQ(hooks_.boxes[0].text, "请选择最大通道数");
    click(page, 1321);
    EXPECT_EQ(cell(page->list(), 2, 4), "3");
    EXPECT_EQ(cell(page->list(), 2, 5), "2 4 9 ");
    EXPECT_EQ(cell(page->list(), 2, 3), "");
    EXPECT_EQ(cell(page->list(), 3, 0), "3");
    EXPECT_EQ(cell(page->list(), 3, 1), "");
    static_cast<wxComboBox*>(page->FindWindow(1299))->SetSelection(5);
    static_cast<wxComboBox*>(page->FindWindow(1300))->SetSelection(3);
    click(page, 1323);
    EXPECT_EQ(texts("KvdLnk_LinkFromChList"),
              std::vector<std::string>{"KvdLnk_LinkFromChList(0, 0, {5, 6, 7}, 3)"});
    type(page, 1306, "59");
    click(page, 1311);
    type(page, 1306, "60");
    click(page, 1311);
    EXPECT_EQ(texts("KvdLnk_LinkToCTBus"), std::vector<std::string>{"KvdLnk_LinkToCTBus(0, 60)"});
    EXPECT_EQ(hooks_.boxes.back().text, "总线时隙号小于2×通路");
    screenshot(frame_, "cardbench_bus_page.png");
}

TEST_F(BenchPages, DtmfPageKeepsEveryChannelsEditsAndPollsTheCurrentOne)
{
    auto* page = show<CDtmfPage>(7);
    EXPECT_EQ(text(page, 1019), "13901234567");
    page->SetCurrentChannel(1);
    type(page, 1019, "777");
    type(page, 1011, "5");
    page->SetCurrentChannel(2);
    EXPECT_EQ(text(page, 1019), "13901234567");
    EXPECT_EQ(text(page, 1011), "3");
    page->SetCurrentChannel(1);
    EXPECT_EQ(text(page, 1019), "777");
    EXPECT_EQ(text(page, 1011), "5");
    fake::clear_calls();
    click(page, 1018);
    click(page, 1009);
    EXPECT_EQ(texts("KvdVox_SendDtmf"), std::vector<std::string>{"KvdVox_SendDtmf(1, \"777\")"});
    EXPECT_EQ(texts("KvdVox_BeginWaitDtmf"),
              std::vector<std::string>{"KvdVox_BeginWaitDtmf(1, \"#\", 5, 1000, 1)"});

    fake::script("KvdVox_QueryWaitDtmf").then({.result = 1}).then({.result = 2, .text = "12#"});
    page->Tick();
    EXPECT_EQ(text(page, 1017), "超时");
    page->Tick();
    EXPECT_EQ(text(page, 1017), "12#");
    screenshot(frame_, "cardbench_dtmf_page.png");
}

TEST_F(BenchPages, SettingsPageShowsTheChosenChannel)
{
    auto* page = show<CSettingsPage>(5);
    EXPECT_EQ(page->list()->GetItemCount(), 30);
    EXPECT_EQ(cell(page->list(), 4, 10), ">= 0ms");
    fake::script("KvdVox_GetSendDtmfPara", 6).always({.values = {100, 50}});
    fake::script("KvdVox_GetSendTonePara", 6).always({.result = -1});
    fake::clear_calls();
    auto* channel = static_cast<wxComboBox*>(page->FindWindow(1001));
    channel->SetSelection(6);
    wxCommandEvent e(wxEVT_COMBOBOX, 1001);
    e.SetInt(6);
    e.SetEventObject(channel);
    channel->ProcessWindowEvent(e);
    EXPECT_EQ(texts("KvdVox_GetSendDtmfPara"), std::vector<std::string>{"KvdVox_GetSendDtmfPara(6)"});
    EXPECT_EQ(text(page, 1145), "100");
    EXPECT_EQ(text(page, 1146), "50");
    EXPECT_EQ(text(page, 1176), "");

    type(page, 1176, "450");
    type(page, 1178, "-10");
    click(page, 1316);
    EXPECT_EQ(texts("KvdVox_SetSendTonePara"),
              std::vector<std::string>{"KvdVox_SetSendTonePara(6, 450, -10, 0, 0)"});
    click(page, 1117);
    click(page, 1120);
    ASSERT_EQ(hooks_.boxes.size(), 2u);
    EXPECT_EQ(hooks_.boxes[1].text, kNotSupported);
    channel->SetValue("x");
    click(page, 1151);
    EXPECT_EQ(hooks_.boxes.back().text, kBadChannel);
    EXPECT_TRUE(fake::calls("KvdVox_SetSendDtmfPara").empty());
    screenshot(frame_, "cardbench_settings_page.png");
}
