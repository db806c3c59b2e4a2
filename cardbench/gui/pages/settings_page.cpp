#include "pages/settings_page.h"

#include "cardbench/program.h"
#include "pages/page_controls.h"

#include <wx/wrapsizer.h>

namespace cardbench
{

CSettingsPage::CSettingsPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 132), core_(ctx.hooks)
{
    list_ = new RowsList(this, 1127,
                         {{"Ch", 40},
                          {"ToneFreqPara", 180},
                          {"IsDialTone", 72},
                          {"BusyTonePara", 90},
                          {"EchoRingTonePara", 110},
                          {"IsVocF1Para", 180},
                          {"IsVocF2Para", 180},
                          {"IsNoVocDtrTime", 100},
                          {"IsVocDtrTime", 90},
                          {"MinVocDtrEnergy", 110},
                          {"IsNoSoundDtrTime", 120},
                          {"BargeInSens", 120},
                          {"IsBargeInDtrmTime", 120},
                          {"摘机判别电压", 90}},
                         CellsOf(rows_));
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(list_, 1, wxEXPAND | wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxComboBox* channel = AddCombo(this, row, 1001, "通道：", true);
    page->Add(row);

    auto* dtmf = new wxStaticBoxSizer(wxHORIZONTAL, this, U("TxDtmf设置"));
    AddEdit(this, dtmf, 1145, "OnTime:");
    AddEdit(this, dtmf, 1146, "OffTime:");
    AddButton(this, dtmf, 1151, "KvdVox_SetSendDtmfPara");
    page->Add(dtmf, 0, wxALL, 2);

    auto* tone = new wxStaticBoxSizer(wxHORIZONTAL, this, U("信号音发生器参数设置"));
    AddEdit(this, tone, 1176, "F1:");
    AddEdit(this, tone, 1178, "音量1:");
    AddEdit(this, tone, 1177, "F2:");
    AddEdit(this, tone, 1179, "音量2:");
    AddButton(this, tone, 1316, "KvdVox_SetSendTonePara");
    page->Add(tone, 0, wxALL, 2);

    auto* voc = new wxStaticBoxSizer(wxHORIZONTAL, this, U("VocFx设置"));
    voc->Add(new wxRadioButton(this, 1030, "VocF1", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 2);
    voc->Add(new wxRadioButton(this, 1031, "VocF2"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddEdit(this, voc, 1144, "最小能量门限:");
    AddButton(this, voc, 1126, "KvdVox_SetMinVocDtrEnergy");
    page->Add(voc, 0, wxALL, 2);

    // The settings that the library does not offer: the tone's edits before
    // their button, then each value with its button, wrapped to the page.
    auto* other = new wxWrapSizer(wxHORIZONTAL);
    auto* group = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, group, 1128, "Freq1:", {}, 0, 60);
    AddEdit(this, group, 1130, "BW1:", {}, 0, 60);
    AddEdit(this, group, 1129, "Freq2:", {}, 0, 60);
    AddEdit(this, group, 1131, "BW2:", {}, 0, 60);
    AddEdit(this, group, 1132, "IsToneRatio:", {}, 0, 60);
    AddButton(this, group, 1117, "KvdVox_SetTonePara");
    other->Add(group);
    const struct
    {
        int edit;
        const char* label;
        int button;
        const char* caption;
    } kValues[] = {
        {1134, "忙音周期:", 1120, "KvdVox_SetBusyTonePeriod"},
        {1142, "NoSoundDtrmTime:", 1123, "KvdVox_SetNoSoundDtrmTime"},
        {1143, "Voc判定时间:", 1125, "KvdVox_SetVoiceOnDetermineTime"},
        {1148, "BargeInSens:", 1147, "KvdVox_SetBargeInSens"},
        {1149, "IsBargeInDtrmTime:", 1150, "KvdVox_SetIsBargeInDtrmTime"},
    };
    for (const auto& v : kValues)
    {
        group = new wxBoxSizer(wxHORIZONTAL);
        AddEdit(this, group, v.edit, v.label, {}, 0, 60);
        AddButton(this, group, v.button, v.caption);
        other->Add(group);
    }
    page->Add(other, 0, wxALL, 2);
    SetSizer(page);

    UpdateParamList();
    FillNumbers(channel, g_nMaxCh);
    if (g_nMaxCh > 0)
    {
        channel->SetSelection(0);
        ShowChannelParams(0);
    }

    voc_ = static_cast<wxRadioButton*>(FindWindow(1031))->GetValue() ? 1 : 0;
    Bind(wxEVT_BUTTON, &CSettingsPage::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &CSettingsPage::OnRadio, this);
    channel->Bind(wxEVT_COMBOBOX, &CSettingsPage::OnChannel, this);
}

std::string CSettingsPage::Text(int id) const
{
    return TextOf(static_cast<wxTextCtrl*>(FindWindow(id)));
}

void CSettingsPage::SetText(int id, const std::string& text)
{
    static_cast<wxTextCtrl*>(FindWindow(id))->ChangeValue(U(text));
}

void CSettingsPage::ShowChannelParams(int ch)
{
    const auto s = core_.ShowChannelParams(ch);
    SetText(1145, s.on);
    SetText(1146, s.off);
    SetText(1176, s.f1);
    SetText(1178, s.v1);
    SetText(1177, s.f2);
    SetText(1179, s.v2);
}

void CSettingsPage::UpdateParamList()
{
    rows_ = core_.UpdateParamList();
    list_->SetRows(static_cast<long>(rows_.size()));
}

void CSettingsPage::OnChannel(wxCommandEvent& e)
{
    if (e.GetSelection() >= 0)
        ShowChannelParams(e.GetSelection());
}

void CSettingsPage::OnRadio(wxCommandEvent& e)
{
    voc_ = e.GetId() == 1030 ? 0 : 1;
    if (const auto ch = core_.Channel(TextOf(static_cast<wxComboBox*>(FindWindow(1001)))))
        ShowChannelParams(*ch);
}

void CSettingsPage::OnButton(wxCommandEvent& e)
{
    const int id = e.GetId();
    if (id == 1117 || id == 1120)
    {
        core_.NotSupported();
        return;
    }
    if (id == 1123 || id == 1125 || id == 1147 || id == 1150)
    {
        UpdateParamList();
        return;
    }
    if (id != 1151 && id != 1316 && id != 1126)
    {
        e.Skip();
        return;
    }
    const auto ch = core_.Channel(TextOf(static_cast<wxComboBox*>(FindWindow(1001))));
    if (!ch)
        return;
    if (id == 1151 && core_.SetSendDtmfPara(*ch, Text(1145), Text(1146)))
        UpdateParamList();
    if (id == 1316)
    {
        core_.SetSendTonePara(*ch, Text(1176), Text(1178), Text(1177), Text(1179));
        ShowChannelParams(*ch);
    }
    if (id == 1126 && core_.SetMinVocEnergy(*ch, Text(1144)))
        UpdateParamList();
}

} // namespace cardbench
