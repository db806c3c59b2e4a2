#include "pages/basic_page.h"

#include "auto_call_dlg.h"
#include "cardbench_view.h"

namespace cardbench
{

namespace
{

struct ButtonDef
{
    int id;
    const char* caption;
};

// The buttons in the page's order.
const ButtonDef kButtons[] = {
    {1002, "KvdChl_&Pickup"},
    {1032, "KvdChl_AnswerCall"},
    {1003, "KvdVox_ClearCall"},
    {1022, "KvdChl_CallOut"},
    {1245, "KvdChl_SubsequentAddr"},
    {1191, "KvdChl_ClearCallerNumber"},
    {1246, "KvdChl_SetOriginalNumber"},
    {1031, "KvdChl_SetAcm"},
    {1035, "KvdChl_SetAcmEx"},
    {1037, "KvdChl_GetAcm"},
    {1182, "KvdChl_SetAutoSendAcm"},
    {1183, "KvdChl_GetAutoSendAcm"},
    {1179, "KvdChl_EnableEchoTrap"},
    {1027, "KvdVox_SendTone"},
    {1029, "KvdVox_StopSendTone"},
    {1314, "KvdChl_LocalBlock"},
    {1326, "KvdChl_BlockRemoteCh"},
    {1327, "KvdChl_UnblockRemoteCh"},
    {1315, "KvdVox_GetHookState"},
    {4328, "KvdVox_SetIgnoreLineVoltage"},
    {1404, "KvdVox_ClearCallEx"},
    {1152, "KvdSys_EnableBoard"},
    {1153, "KvdSys_DisableBoard"},
    {1247, "KvdSys_GetMaxUsableBoard"},
    {1180, "KvdSys_EnableJkWatchDog"},
    {1181, "KvdSys_SetJkWatchDog"},
    {1317, "KvdSys_WriteBoardUserData"},
    {1318, "KvdSys_ReadBoardUserData"},
    {1323, "KvdSys_GetSerialNo"},
    {1325, "KvdSys_MakeDefaultCfg"},
    {1321, "启动呼入测试"},
    {1322, "启动呼出测试"},
};

const char* const kTones[] = {"拨号音", "忙音", "回铃音", "催挂音"};

} // namespace

CBasicPage::CBasicPage(wxWindow* parent, PageContext& ctx)
    : CPage(parent, ctx, 153), core_(ctx.hooks), timer_(this, ID_TIMER)
{
    // The numbers and switches of the current channel, and below the
    // buttons the value edits, each beside the name of the call that fills
    // or reads it: two grids that fit the page beside and under the buttons.
    auto* fields = new wxFlexGridSizer(2, 2, 4);
    auto* values = new wxFlexGridSizer(6, 2, 4);
    auto field = [&](wxFlexGridSizer* grid, const char* label, wxWindow* w)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(w, 0, wxEXPAND);
    };
    auto edit = [this](int id, long style = 0)
    { return new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(110, -1), style); };
    field(fields, "被叫号码:", edit(1019));
    field(fields, "主叫号码:", edit(1030));
    field(fields, "原主叫号码:", edit(1033));
    field(fields, "ACM：", edit(1036));
    field(fields, "CallOut进程:", edit(1024, wxTE_READONLY));
    field(fields, "状态：", edit(1283, wxTE_READONLY));
    tone_ = new wxChoice(this, 1028);
    for (const char* t : kTones)
        tone_->Append(U(t));
    field(fields, "Type:", tone_);
    fields->Add(new wxCheckBox(this, 1299, U("回波抑制")));
    fields->Add(new wxCheckBox(this, 1300, U("使能看门狗")));
    fields->Add(new wxCheckBox(this, 1301, "AutoSendAcm"));
    fields->AddSpacer(0);
    field(values, "GetMaxUsableBoard", edit(1034));
    field(values, "GetHookState", edit(1316));
    field(values, "WriteBoardUserData", edit(1319));
    field(values, "ReadBoardUserData", edit(1320));
    field(values, "GetSerialNo", edit(1324));
    field(values, "ClearCallEx", edit(1438));

    auto* buttons = new wxGridSizer(4, 2, 2);
    for (const ButtonDef& b : kButtons)
        buttons->Add(new wxButton(this, b.id, U(b.caption)), 0, wxEXPAND);

    spans_ = new wxListCtrl(this, 1229, wxDefaultPosition, wxSize(-1, 90), wxLC_REPORT);
    for (int c = 0; c < BasicCore::kSpanColumns; ++c)
        spans_->AppendColumn(U(BasicCore::SpanTitle(c)),
                             c == 0 || c == 17 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT,
                             BasicCore::SpanWidth(c));

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(buttons, 0, wxEXPAND);
    right->Add(values, 0, wxTOP, 4);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(fields, 0, wxALL, 4);
    top->Add(right, 1, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(spans_, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);

    Bind(wxEVT_BUTTON, &CBasicPage::OnButton, this);
    Bind(wxEVT_TIMER, &CBasicPage::OnTimer, this, ID_TIMER);
    FindWindow(1019)->Bind(wxEVT_TEXT,
                           [this](wxCommandEvent&) { core_.SetCalled(Text(1019).utf8_string()); });
    FindWindow(1030)->Bind(wxEVT_TEXT,
                           [this](wxCommandEvent&) { core_.SetCalling(Text(1030).utf8_string()); });
    FindWindow(1033)->Bind(wxEVT_TEXT,
                           [this](wxCommandEvent&) { core_.SetOriginal(Text(1033).utf8_string()); });
    core_.on_enabled = [this]
    {
        FillPcmList();
        view_.ChannelCountChanged();
    };

    // The dialog's initialisation.
    core_.SetChannelRange(0, 0, g_nMaxCh - 1);
    timer_.Start(200);
    core_.SetPollFlag(1);
    core_.FillPcmList();
    FillPcmList();
    core_.InitChannelNumbers();
    ShowNumbers();
    tone_->SetSelection(0);
}

wxString CBasicPage::Text(int id) const
{
    return static_cast<wxTextCtrl*>(FindWindow(id))->GetValue();
}
void CBasicPage::SetText(int id, const wxString& text)
{
    static_cast<wxTextCtrl*>(FindWindow(id))->ChangeValue(text);
}
bool CBasicPage::Ticked(int id) const
{
    return static_cast<wxCheckBox*>(FindWindow(id))->GetValue();
}

void CBasicPage::ShowNumbers()
{
    const int ch = core_.current();
    SetText(1019, U(core_.called(ch)));
    SetText(1030, U(core_.calling(ch)));
    SetText(1033, U(core_.original(ch)));
}

void CBasicPage::SetCurrentChannel(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return;
    static_cast<wxCheckBox*>(FindWindow(1299))->SetValue(core_.SetCurrentChannel(ch));
    ShowNumbers();
}

void CBasicPage::SetPollFlag(int flag)
{
    core_.SetPollFlag(flag);
}
void CBasicPage::SetChannelRange(int all, int first, int last)
{
    core_.SetChannelRange(all, first, last);
}
void CBasicPage::StopTimers()
{
    timer_.Stop();
}

void CBasicPage::ChannelCountChanged()
{
    core_.SetChannelRange(0, 0, g_nMaxCh - 1);
}

void CBasicPage::FillPcmList()
{
    spans_->DeleteAllItems();
    const auto& rows = core_.spans();
    for (size_t r = 0; r < rows.size(); ++r)
    {
        spans_->InsertItem(static_cast<long>(r), U(rows[r][0]));
        for (int c = 1; c < BasicCore::kSpanTitled; ++c)
            spans_->SetItem(static_cast<long>(r), c, U(rows[r][static_cast<size_t>(c)]));
    }
}

void CBasicPage::OnTimer(wxTimerEvent&)
{
    if (!core_.OnTimer())
        return;
    const auto& rows = core_.spans();
    for (size_t r = 0; r < rows.size() && static_cast<int>(r) < spans_->GetItemCount(); ++r)
        for (int c : {2, 5})
            if (spans_->GetItemText(static_cast<long>(r), c) != U(rows[r][static_cast<size_t>(c)]))
                spans_->SetItem(static_cast<long>(r), c, U(rows[r][static_cast<size_t>(c)]));
    SetText(1024, U(core_.call_out_progress()));
}

void CBasicPage::Press(int id)
{
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(FindWindow(id));
    OnButton(e);
}

void CBasicPage::OnButton(wxCommandEvent& e)
{
    auto number = [](int v) { return wxString::Format("%d", v); };
    switch (e.GetId())
    {
    case 1002:
        core_.Pickup();
        break;
    case 1032:
        core_.AnswerCall();
        break;
    case 1003:
        core_.ClearCall();
        break;
    case 1022:
        core_.CallOut();
        break;
    case 1245:
        core_.SubsequentAddr();
        break;
    case 1191:
        core_.ClearCallerNumber();
        break;
    case 1246:
        core_.SetOriginalNumber(Text(1033).utf8_string());
        break;
    case 1031:
        core_.SetAcm();
        break;
    case 1035:
        core_.SetAcmEx(Text(1036).utf8_string());
        break;
    case 1037:
        SetText(1036, number(core_.GetAcm()));
        break;
    case 1182:
        core_.SetAutoSendAcm(Ticked(1301));
        break;
    case 1183:
        static_cast<wxCheckBox*>(FindWindow(1301))->SetValue(core_.GetAutoSendAcm() != 0);
        break;
    case 1179:
        core_.EnableEchoTrap(Ticked(1299));
        break;
    case 1027:
        core_.SendTone(tone_->GetSelection());
        break;
    case 1029:
        core_.StopSendTone();
        break;
    case 1314:
        core_.LocalBlock();
        break;
    case 1326:
        core_.BlockRemoteCh();
        break;
    case 1327:
        core_.UnblockRemoteCh();
        break;
    case 1315:
        SetText(1316, number(core_.GetHookState()));
        break;
    case 4328:
        core_.SetIgnoreLineVoltage();
        break;
    case 1152:
        core_.EnableBoard();
        break;
    case 1153:
        core_.DisableBoard();
        break;
    case 1247:
        SetText(1034, number(core_.GetMaxUsableBoard()));
        break;
    case 1180:
        core_.EnableWatchDog(Ticked(1300));
        break;
    case 1181:
        core_.SetWatchDog();
        break;
    case 1317:
        core_.WriteUserData(Text(1319).Left(547).utf8_string());
        break;
    case 1318:
        SetText(1320, U(core_.ReadUserData()));
        break;
    case 1323:
        SetText(1324, number(core_.GetSerialNo()));
        break;
    case 1325:
        core_.MakeDefaultCfg();
        break;
    case 1321:
        OnAutoCallIn();
        break;
    case 1322:
        OnAutoCallOut();
        break;
    default:
        break; // 1404: the library has no such call
    }
}

void CBasicPage::OnAutoCallIn()
{
    wxWindow* button = FindWindow(1321);
    if (button->GetLabel() == U("启动呼入测试"))
    {
        CAutoCallParamDlg dlg(this, view_.runs(), CAutoCallParamDlg::kCallIn);
        if (run_dialog ? run_dialog(dlg) : dlg.ShowModal() == wxID_OK)
            button->SetLabel(U("停止呼入测试"));
        return;
    }
    button->SetLabel(U("启动呼入测试"));
    view_.runs().StopCallIn();
}

void CBasicPage::OnAutoCallOut()
{
    wxWindow* button = FindWindow(1322);
    if (button->GetLabel() == U("启动呼出测试"))
    {
        CAutoCallParamDlg dlg(this, view_.runs(), CAutoCallParamDlg::kCallOut);
        if (run_dialog ? run_dialog(dlg) : dlg.ShowModal() == wxID_OK)
            button->SetLabel(U("停止呼出测试"));
        return;
    }
    button->SetLabel(U("启动呼出测试"));
    view_.runs().StopCallOut();
}

} // namespace cardbench
