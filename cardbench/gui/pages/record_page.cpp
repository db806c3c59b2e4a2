#include "pages/record_page.h"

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
};

const ButtonRow kButtons[] = {
    {1093, "KvdVox_RecToFile"},       {1095, "KvdVox_RecToMem"},
    {1096, "KvdVox_StopRec"},         {1106, "循环录音"},
    {1098, "KvdVox_RecVolumeAdjust"}, {1178, "KvdVox_SetBidirRec"},
    {1156, "KvdVox_SetAGCRecFlag"},   {1102, "KvdHdlc_GetToFile"},
    {1103, "KvdHdlc_StopGetToFile"},  {1104, "KvdHdlc_GetToMem"},
    {1105, "KvdHdlc_StopGetToMem"},   {1110, "KvdHdlc_ClrRcvBuf"},
    {1109, "KvdHdlc_StartRcv"},       {1111, "KvdHdlc_StartRcv_stop"},
};

} // namespace

CRecordPage::CRecordPage(wxWindow* parent, PageContext& ctx) : CVoicePage(parent, ctx, 151)
{
    auto* file = new wxWrapSizer(wxHORIZONTAL);
    AddEdit(this, file, 1080, "FileName:", {}, 0, 140);
    AddButton(this, file, 1081, "选择");
    AddFormatRadios(file, kRecFormats, RecFormat);

    auto* values = new wxWrapSizer(wxHORIZONTAL);
    AddEdit(this, values, 1082, "StPos:", {}, 0, 60);
    values->Add(new wxStaticText(this, wxID_ANY, "Mask:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    const char* const masks[] = {"字节", "时间"};
    for (int i = 0; i < 2; ++i)
    {
        auto* r = new wxRadioButton(this, 1090 + i, U(masks[i]), wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
        values->Add(r, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        Bind(
            wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { core_.SetStopMask(i); }, 1090 + i);
    }
    AddEdit(this, values, 1088, "字节:", {}, 0, 70);
    AddEdit(this, values, 1087, "时间:", {}, 0, 70);
    AddEdit(this, values, 1089, "MemSize:", {}, 0, 70);
    rec_volume_ = AddChoice(this, values, 1097, "录音音量:");
    AddCheck(this, values, 1303, "双向录音:");
    bidir_volume_ = AddChoice(this, values, 1101, "音量:");
    AddCheck(this, values, 1304, "打开AGC:");
    for (const std::string& t : StepTexts(-7, 6))
    {
        rec_volume_->Append(U(t));
        bidir_volume_->Append(U(t));
    }
    AddEdit(this, values, 1038, "GetRecOffset:", {}, wxTE_READONLY, 70);
    AddEdit(this, values, 1286, "", {}, wxTE_READONLY, 70);

    auto* hdlc = new wxWrapSizer(wxHORIZONTAL);
    AddEdit(this, hdlc, 1107, "HDLC rcv mode:", {}, 0, 60);
    AddEdit(this, hdlc, 1108, "n64kslotEnalne:", {}, 0, 60);
    AddCheck(this, hdlc, 1136, "写入文件");

    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    for (const ButtonRow& b : kButtons)
    {
        wxButton* button = AddButton(this, buttons, b.id, b.caption);
        if (b.id == 1106)
            loop_ = button;
    }

    // The stop conditions of this page carry no action.
    auto* stops = new wxWrapSizer(wxHORIZONTAL);
    AddCheck(this, stops, 1300, "DTMFSTOP");
    AddCheck(this, stops, 1301, "DISCONNECTSTOP");
    AddCheck(this, stops, 1302, "VOICESTOP");
    AddEdit(this, stops, 1059, "", {}, 0, 80);
    AddButton(this, stops, 1305, "KvdVox_SetStopRecCond");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* s : std::initializer_list<wxSizer*>{file, values, hdlc, buttons, stops})
        sizer->Add(s, 0, wxEXPAND | wxALL, 2);
    SetSizer(sizer);

    Bind(wxEVT_BUTTON, &CRecordPage::OnButton, this);
    Bind(wxEVT_TIMER, &CRecordPage::OnTimer, this, ID_TIMER);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { core_.SetFileName(TextOf(Edit(1080))); }, 1080);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { core_.SetRecVolumeIndex(rec_volume_->GetSelection()); },
        1097);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { core_.SetBidirVolumeIndex(bidir_volume_->GetSelection()); },
        1101);

    core_.SetUp();
    timer_.Start(200);
    ShowStoredParams();
}

void CRecordPage::ShowStoredParams()
{
    const REC_CH_PARAM& r = core_.param(core_.current());
    Edit(1080)->ChangeValue(U(r.szFileName));
    static_cast<wxRadioButton*>(FindWindow(RecFormat(RecFormatIndex(r.nFormat)).id))->SetValue(true);
    SetInt(Edit(1088), r.nMaxBytes);
    SetInt(Edit(1087), r.nMaxTime);
    SetInt(Edit(1082), r.nStartPos);
    SetInt(Edit(1089), g_MemVoice[core_.current()].nSize);
    static_cast<wxRadioButton*>(FindWindow(1090 + r.nStopMask))->SetValue(true);
    rec_volume_->SetSelection(r.nRecVolume + 7);
    bidir_volume_->SetSelection(r.nBidirVolume + 7);
}

void CRecordPage::ShowChannelParams(int ch)
{
    const RecordCore::Getters shown = core_.ShowChannelParams(ch);
    if (shown.bidir)
        Check(1303)->SetValue(*shown.bidir);
    if (shown.bidir_volume && *shown.bidir_volume >= -7 && *shown.bidir_volume <= 6)
        bidir_volume_->SetSelection(*shown.bidir_volume + 7);
    if (shown.agc)
        Check(1304)->SetValue(*shown.agc);
    ShowStoredParams();
}

RecEdits CRecordPage::Edits() const
{
    return {.start = TextOf(Edit(1082)),
            .bytes = TextOf(Edit(1088)),
            .time = TextOf(Edit(1087)),
            .mem_size = TextOf(Edit(1089)),
            .hdlc_mode = TextOf(Edit(1107)),
            .hdlc_slot = TextOf(Edit(1108))};
}

void CRecordPage::OnButton(wxCommandEvent& e)
{
    switch (e.GetId())
    {
    case 1093:
        core_.FileRec(Edits());
        break;
    case 1095:
        core_.MemRec(Edits());
        break;
    case 1096:
        core_.StopRec();
        break;
    case 1106:
        loop_->SetLabel(U(core_.LoopSwitch()));
        break;
    case 1098:
        core_.RecVolumeAdjust();
        break;
    case 1178:
        core_.SetBidirRec(Check(1303)->GetValue());
        break;
    case 1156:
        core_.SetAGCRecFlag(Check(1304)->GetValue());
        break;
    case 1081:
        if (core_.ChooseFile())
            ShowStoredParams();
        break;
    case 1102:
        core_.HdlcGetToFile(Edits());
        break;
    case 1103:
        core_.HdlcStopGetToFile();
        break;
    case 1104:
        core_.HdlcGetToMem(Edits());
        break;
    case 1105:
        core_.HdlcStopGetToMem();
        break;
    case 1110:
        core_.HdlcClrRcvBuf();
        break;
    case 1109:
        core_.HdlcStartRcv(Edits());
        break;
    case 1111:
        core_.HdlcStopRcv();
        break;
    default:
        break;
    }
}

void CRecordPage::OnTimer(wxTimerEvent&)
{
    const auto shown = core_.OnTimer(Edits());
    if (!shown)
        return;
    SetInt(Edit(1038), shown->offset);
    SetInt(Edit(1286), shown->to_record);
}

} // namespace cardbench
