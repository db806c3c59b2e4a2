#include "pages/play_page.h"

#include "pages/page_controls.h"

#include <wx/wrapsizer.h>

namespace cardbench
{

namespace
{

struct ButtonRow
{
    int id;
    const char* caption;
    void (PlayCore::*press)();
};

// The buttons that act without reading a control.
const ButtonRow kButtons[] = {
    {1054, "KvdVox_FilePlayStart", &PlayCore::FilePlayStart},
    {1055, "KvdVox_StopPlay", &PlayCore::StopPlay},
    {1056, "KvdVox_PauseFilePlay", &PlayCore::PauseFilePlay},
    {1057, "KvdVox_RestartFilePlay", &PlayCore::RestartFilePlay},
    {1061, "KvdVox_FileListAppend", &PlayCore::FileListAppend},
    {1060, "KvdVox_FileListDelet", &PlayCore::FileListDelete},
    {1062, "KvdVox_FileListPlayStart", &PlayCore::FileListPlayStart},
    {1064, "KvdVox_MemPlayStart", &PlayCore::MemPlayStart},
    {1159, "KvdVox_MemListAppend", &PlayCore::MemListAppend},
    {1158, "KvdVox_MemListDelet", &PlayCore::MemListDelet},
    {1157, "KvdVox_MemListPlayStart", &PlayCore::MemListPlayStart},
    {1045, "KvdVox_PlayVolumeAdjust", &PlayCore::PlayVolumeAdjust},
    {1063, "循环放音", &PlayCore::LoopPlayOn},
    {1065, "停止循环放音", &PlayCore::LoopPlayOff},
};

} // namespace

CPlayPage::CPlayPage(wxWindow* parent, PageContext& ctx) : CVoicePage(parent, ctx, 150)
{
    auto* file = new wxBoxSizer(wxHORIZONTAL);
    auto* formats = new wxBoxSizer(wxHORIZONTAL);
    AddFormatRadios(formats, kPlayFormats, PlayFormat);
    AddEdit(this, file, 1046, "", {}, wxTE_READONLY, 160);
    AddButton(this, file, 1047, "选择");
    file->Add(formats);

    auto* values = new wxWrapSizer(wxHORIZONTAL);
    AddEdit(this, values, 1052, "放音起始位置:", {}, 0, 80);
    AddEdit(this, values, 1053, "放音最大字节数:", {}, 0, 80);
    volume_ = AddChoice(this, values, 1073, "音量级别:");
    for (const std::string& t : StepTexts(-6, 6))
        volume_->Append(U(t));
    AddEdit(this, values, 1068, "放音指针偏移量:", {}, wxTE_READONLY, 80);
    AddEdit(this, values, 1133, "剩余放音字节数:", {}, wxTE_READONLY, 80);
    AddEdit(this, values, 1134, "已放音字节数:", {}, wxTE_READONLY, 80);

    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    for (const ButtonRow& b : kButtons)
        AddButton(this, buttons, b.id, b.caption);

    auto* prompts = new wxWrapSizer(wxHORIZONTAL);
    AddEdit(this, prompts, 1070, "", {}, 0, 120);
    AddButton(this, prompts, 1072, "KvdVox_StartPlayPromptString");
    AddEdit(this, prompts, 1074, "最大提示数量:", {}, 0, 50);
    AddButton(this, prompts, 1077, "KvdVox_SetMaxPromtSeg");
    prompts_ = AddChoice(this, prompts, 1075, "当前ID");
    AddEdit(this, prompts, 1076, "", {}, 0, 80);
    AddButton(this, prompts, 1078, "KvdVox_AppendDataToPromt");
    AddButton(this, prompts, 1079, "KvdVox_DelDataToPromt");

    auto* stops = new wxWrapSizer(wxHORIZONTAL);
    AddCheck(this, stops, 1300, "DTMFSTOP");
    AddEdit(this, stops, 1059, "", {}, 0, 80);
    AddCheck(this, stops, 1301, "DISCONNECTSTOP");
    AddCheck(this, stops, 1302, "VOICESTOP");
    AddButton(this, stops, 1058, "KvdVox_SetStopPlayCond");
    AddCheck(this, stops, 1303, "KvdVox_SetPlayToBus");
    status_ = new wxStaticText(this, wxID_ANY, {});

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* s : std::initializer_list<wxSizer*>{file, values, buttons, prompts, stops})
        sizer->Add(s, 0, wxEXPAND | wxALL, 2);
    sizer->Add(status_, 0, wxEXPAND | wxALL, 4);
    SetSizer(sizer);

    Bind(wxEVT_BUTTON, &CPlayPage::OnButton, this);
    Bind(wxEVT_TIMER, &CPlayPage::OnTimer, this, ID_TIMER);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { core_.SetStartPos(TextOf(Edit(1052))); }, 1052);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { core_.SetMaxBytes(TextOf(Edit(1053))); }, 1053);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { core_.SetVolumeIndex(volume_->GetSelection()); }, 1073);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { core_.SetPlayToBus(Check(1303)->GetValue()); }, 1303);

    core_.SetUp();
    timer_.Start(200);
    SetInt(Edit(1074), core_.max_prompts());
    FillPrompts();
    ShowChannelParams();
}

void CPlayPage::FillPrompts()
{
    prompts_->Clear();
    for (int i = 0; i < core_.prompt_entries(); ++i)
        prompts_->Append(wxString::Format("%d", i));
    if (core_.prompt_entries() > 0)
        prompts_->SetSelection(0);
}

void CPlayPage::SetCurrentChannel(int ch)
{
    core_.SetCurrentChannel(ch);
    ShowChannelParams();
}

void CPlayPage::ShowChannelParams()
{
    const PLAY_CH_PARAM& p = core_.param(core_.current());
    static_cast<wxRadioButton*>(FindWindow(PlayFormat(PlayFormatIndex(p.nFormat)).id))->SetValue(true);
    Edit(1046)->ChangeValue(U(p.szFileName));
    volume_->SetSelection(p.nVolume + 6);
    Edit(1070)->ChangeValue(U(p.szPromptText));
    SetInt(Edit(1052), p.nStartPos);
    SetInt(Edit(1053), p.nMaxBytes);
    static_cast<wxCheckBox*>(FindWindow(1303))->SetValue(p.bPlayToBus != 0);
}

void CPlayPage::OnButton(wxCommandEvent& e)
{
    for (const ButtonRow& b : kButtons)
        if (b.id == e.GetId())
        {
            (core_.*b.press)();
            return;
        }
    switch (e.GetId())
    {
    case 1072:
        core_.StartPlayPromptString(TextOf(Edit(1070)));
        break;
    case 1077:
        if (core_.SetMaxPromtSeg(TextOf(Edit(1074))))
            FillPrompts();
        break;
    case 1078:
        core_.AppendDataToPromt(prompts_->GetSelection(), TextOf(Edit(1076)));
        break;
    case 1079:
        core_.DelDataToPromt(prompts_->GetSelection());
        break;
    case 1058:
        core_.SetStopPlayCond(Check(1300)->GetValue(), Check(1301)->GetValue(), Check(1302)->GetValue(),
                              TextOf(Edit(1059)));
        break;
    case 1047:
        if (core_.ChooseFile())
            ShowChannelParams();
        break;
    default:
        break;
    }
}

void CPlayPage::OnTimer(wxTimerEvent&)
{
    const auto shown = core_.OnTimer();
    if (!shown)
        return;
    SetInt(Edit(1068), shown->offset);
    SetInt(Edit(1133), shown->remaining);
    SetInt(Edit(1134), shown->played);
    if (status_->GetLabel() != U(core_.status()))
        status_->SetLabel(U(core_.status()));
}

} // namespace cardbench
