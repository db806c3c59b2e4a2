#include "pages/dtmf_page.h"

#include "cardbench/dialog_values.h"
#include "pages/page_controls.h"

namespace cardbench
{

CDtmfPage::CDtmfPage(wxWindow* parent, PageContext& ctx)
    : CPage(parent, ctx, 165), core_(ctx.hooks), timer_(this, ID_POLL_TIMER)
{
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1019, "DTMF:")->SetMaxLength(DtmfCore::kMaxDigits);
    AddButton(this, row, 1018, "KvdVox_SendDtmf");
    AddButton(this, row, 1020, "KvdVox_StopSendDtmf");
    AddEdit(this, row, 1025, "ChkTxDtmf:", {}, wxTE_READONLY);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1004, "KvdVox_ClrRcvDtmfBuf");
    AddButton(this, row, 1005, "KvdVox_GetRcvDtmfLen");
    AddEdit(this, row, 1013, "", {}, wxTE_READONLY);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1006, "KvdVox_GetFirstDtmfCode");
    row->Add(new wxCheckBox(this, 1298, "Clear"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddEdit(this, row, 1014, "", {}, wxTE_READONLY);
    AddButton(this, row, 1008, "KvdVox_GetLastDtmfCode");
    AddEdit(this, row, 1016, "", {}, wxTE_READONLY);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1012, "FDChar:")->SetMaxLength(DtmfCore::kMaxEndChars);
    AddEdit(this, row, 1011, "MaxLen:");
    AddEdit(this, row, 1010, "TimeOut:");
    AddButton(this, row, 1009, "KvdVox_BeginWaitDtmf");
    AddEdit(this, row, 1017, "状态：", {}, wxTE_READONLY);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1021, "");
    AddLabel(this, row, "(1~6)");
    AddButton(this, row, 1015, " KvdVox_SetRcvDTMFSens");
    AddButton(this, row, 1022, " KvdVox_GetRcvDTMFSens");
    row->Add(new wxCheckBox(this, 1299, "Enable"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddButton(this, row, 1024, " KvdVox_SetRcvDtmfFlag");
    page->Add(row);
    SetSizer(page);

    Bind(wxEVT_BUTTON, &CDtmfPage::OnButton, this);
    Bind(wxEVT_TEXT, &CDtmfPage::OnEdit, this);
    Bind(wxEVT_TIMER, &CDtmfPage::OnTimer, this, ID_POLL_TIMER);

    core_.Init();
    Edit(1012)->SetValue("#");
    Edit(1010)->SetValue("1000");
    Edit(1011)->SetValue("3");
    Edit(1019)->SetValue("13901234567");
    timer_.Start(200);
    poll_ = 1;
}

void CDtmfPage::StopTimers()
{
    timer_.Stop();
}

void CDtmfPage::SetCurrentChannel(int ch)
{
    core_.SetCurrentChannel(ch);
    const DTMF_CH_PARAM d = core_.current_param();
    // Each edit stores itself into the channel as it changes: from a copy.
    Edit(1012)->SetValue(U(d.szEndChars));
    Edit(1010)->SetValue(wxString::Format("%d", d.nTimeout));
    Edit(1011)->SetValue(wxString::Format("%d", d.nMaxLen));
    Edit(1021)->SetValue(wxString::Format("%d", d.nSens));
    Edit(1019)->SetValue(U(d.szDigits));
}

void CDtmfPage::OnEdit(wxCommandEvent& e)
{
    const std::string text = Utf8(e.GetString());
    switch (e.GetId())
    {
    case 1019:
        core_.DigitsChanged(text);
        break;
    case 1010:
        core_.TimeoutChanged(text);
        break;
    case 1011:
        core_.MaxLenChanged(text);
        break;
    case 1012:
        core_.EndCharsChanged(text);
        break;
    case 1021:
        core_.SensChanged(text);
        break;
    default:
        e.Skip();
    }
}

void CDtmfPage::Tick()
{
    if (!poll_)
        return;
    const auto p = core_.OnTimer();
    Edit(1025)->ChangeValue(U(p.send));
    Edit(1017)->ChangeValue(U(p.wait));
}

void CDtmfPage::OnButton(wxCommandEvent& e)
{
    switch (e.GetId())
    {
    case 1018:
        core_.SendDtmf();
        break;
    case 1020:
        core_.StopSendDtmf();
        break;
    case 1004:
    {
        DtmfCore::Buffer shown;
        if (core_.ClrRcvDtmfBuf(Checked(1298), &shown))
        {
            Edit(1013)->ChangeValue(U(shown.length));
            Edit(1014)->ChangeValue(U(shown.first));
            Edit(1016)->ChangeValue(U(shown.last));
        }
        break;
    }
    case 1005:
        Edit(1013)->ChangeValue(U(core_.GetRcvDtmfLen()));
        break;
    case 1006:
        Edit(1014)->ChangeValue(U(core_.GetFirstDtmfCode(Checked(1298))));
        break;
    case 1008:
        Edit(1016)->ChangeValue(U(core_.GetLastDtmfCode()));
        break;
    case 1009:
        core_.BeginWaitDtmf();
        break;
    case 1015:
        core_.SetRcvDTMFSens(TextOf(Edit(1021)));
        break;
    case 1022:
        Edit(1021)->SetValue(U(core_.GetRcvDTMFSens()));
        break;
    case 1024:
        core_.SetRcvDtmfFlag(Checked(1299));
        break;
    default:
        e.Skip();
    }
}

} // namespace cardbench
