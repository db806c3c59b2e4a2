#include "pages/conf_page.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"
#include "pages/page_controls.h"

#include "kvkern.h"

#include <ctime>
#include <random>

namespace cardbench
{

namespace
{

// The random dialog's edits: id, label, default.
struct RandomEdit
{
    int id;
    const char* label;
    int value;
    int ConfCore::RandomValues::*field;
};
const RandomEdit kRandomEdits[] = {
    {1199, "每组实际成员数", 12, &ConfCore::RandomValues::members},
    {1179, "MaxMember", 480, &ConfCore::RandomValues::max_member},
    {1180, "MaxSpeaker", 480, &ConfCore::RandomValues::max_speaker},
    {1181, "MaxSpeaking", 10, &ConfCore::RandomValues::max_speaking},
    {1182, "MaxSilenceTime", 5, &ConfCore::RandomValues::max_silence},
};

} // namespace

CRandomConfDlg::CRandomConfDlg(wxWindow* parent) : wxDialog(parent, 143, wxString::FromUTF8("随机创建会议"))
{
    auto* grid = new wxFlexGridSizer(2);
    for (const RandomEdit& e : kRandomEdits)
        AddEdit(this, grid, e.id, e.label, wxString::Format("%d", e.value));
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(grid, 0, wxALL, 4);
    all->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(all);
}

ConfCore::RandomValues CRandomConfDlg::values() const
{
    ConfCore::RandomValues v;
    for (const RandomEdit& e : kRandomEdits)
        v.*e.field = ReadSigned(TextOf(static_cast<wxTextCtrl*>(FindWindow(e.id))));
    return v;
}

CConfPage::CConfPage(wxWindow* parent, PageContext& ctx)
    : CPage(parent, ctx, 131), core_(ctx.hooks), timer_(this, ID_REFRESH_TIMER)
{
    list_ = new RowsList(this, 1174,
                         {{"No", 24},
                          {"组ID", 36},
                          {"成员数", 48},
                          {"Spkr总数", 60},
                          {"发言总数", 60},
                          {"成员ID", 50},
                          {"通道", 36},
                          {"加入模式", 96},
                          {"正在发言", 60},
                          {"静默时间", 60}},
                         CellsOf(rows_));
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(list_, 1, wxEXPAND | wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1179, "MaxMember:");
    AddEdit(this, row, 1180, "MaxSpeaker:");
    AddEdit(this, row, 1181, "MaxSpeaking:");
    AddEdit(this, row, 1182, "MaxSilenceTime:");
    row->Add(new wxCheckBox(this, 1201, U("成员空删除会议")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1183, "会议ID:");
    AddButton(this, row, 1292, "KvdVox_EstablishConf");
    AddButton(this, row, 1293, "KvdVox_DelConf");
    AddButton(this, row, 1295, "释放全部会议组");
    AddButton(this, row, 1202, "更新状态");
    row->Add(new wxCheckBox(this, 1200, U("定时更新")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddButton(this, row, 1198, "随机创建会议");
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    wxComboBox* channel = AddCombo(this, row, 1209, "通道:", false);
    row->Add(new wxCheckBox(this, 1186, U("所有通道")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddEdit(this, row, 1184, "");
    AddEdit(this, row, 1185, "到");
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    wxComboBox* priority = AddCombo(this, row, 1296, "优先级:", false);
    wxComboBox* attribute = AddCombo(this, row, 1288, "成员属性:", false);
    wxComboBox* volume = AddCombo(this, row, 1289, "MixerVolume:", false);
    row->Add(new wxCheckBox(this, 1204, U("屏蔽DTMF")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(new wxCheckBox(this, 1203, U("退出原会议组")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddButton(this, row, 1290, " KvdLnk_AddToConf");
    AddButton(this, row, 1291, "KvdVox_LeaveConf");
    page->Add(row);
    SetSizer(page);

    FillNumbers(priority, 3);
    priority->SetSelection(0);
    for (const char* a : {"Normal", "ChairMan", "Listener"})
        attribute->Append(a);
    attribute->SetSelection(0);
    FillVolumes(volume);
    FillNumbers(channel, g_nMaxCh);
    if (g_nMaxCh > 0)
        channel->SetSelection(0);

    uint16_t cfg[4] = {};
    KvdLnk_GetConfCfgInfo(&cfg[0], &cfg[1], &cfg[2], &cfg[3]);
    for (int k = 0; k < 4; ++k)
        static_cast<wxTextCtrl*>(FindWindow(1179 + k))->ChangeValue(wxString::Format("%u", cfg[k]));

    Bind(wxEVT_BUTTON, &CConfPage::OnButton, this);
    Bind(wxEVT_TIMER, &CConfPage::OnTimer, this, ID_REFRESH_TIMER);
    timer_.Start(1000);
    static_cast<wxTextCtrl*>(FindWindow(1184))->ChangeValue("0");
    static_cast<wxTextCtrl*>(FindWindow(1185))->ChangeValue(wxString::Format("%d", g_nMaxCh - 1));
    UpdateConfList();
}

void CConfPage::StopTimers()
{
    timer_.Stop();
}

int CConfPage::Number(int id) const
{
    return ReadSigned(TextOf(static_cast<wxTextCtrl*>(FindWindow(id))));
}

bool CConfPage::Checked(int id) const
{
    return static_cast<wxCheckBox*>(FindWindow(id))->GetValue();
}

int CConfPage::Selection(int id) const
{
    return static_cast<wxComboBox*>(FindWindow(id))->GetSelection();
}

void CConfPage::UpdateConfList()
{
    rows_ = core_.UpdateConfList();
    list_->SetRows(static_cast<long>(rows_.size()));
}

void CConfPage::Tick()
{
    if (Checked(1200))
        UpdateConfList();
}

ConfCore::Members CConfPage::ReadMembers() const
{
    auto unsigned_number = [this](int id) { return static_cast<unsigned>(std::max(Number(id), 0)); };
    ConfCore::Members m;
    m.id = Number(1183);
    m.all = Checked(1186);
    m.first = unsigned_number(1184);
    m.last = unsigned_number(1185);
    m.ch = Selection(1209);
    m.attribute = static_cast<uint16_t>(Selection(1288));
    m.priority = static_cast<uint16_t>(Selection(1296));
    m.volume = Selection(1289) - 6;
    m.mask_dtmf = Checked(1204) ? 1 : 0;
    m.leave_previous = Checked(1203) ? 1 : 0;
    return m;
}

void CConfPage::OnButton(wxCommandEvent& e)
{
    switch (e.GetId())
    {
    case 1292:
    {
        const int id =
            core_.EstablishConf(Number(1179), Number(1180), Number(1181), Number(1182), Checked(1201));
        if (id != -1)
            static_cast<wxTextCtrl*>(FindWindow(1183))->ChangeValue(wxString::Format("%d", id));
        UpdateConfList();
        break;
    }
    case 1293:
        if (core_.DelConf(Number(1183)))
            UpdateConfList();
        break;
    case 1290:
        if (core_.AddToConf(ReadMembers()))
            UpdateConfList();
        break;
    case 1291:
        core_.LeaveConf(ReadMembers());
        break;
    case 1295:
        core_.ReleaseAll();
        UpdateConfList();
        break;
    case 1202:
        UpdateConfList();
        break;
    case 1198:
    {
        CRandomConfDlg dialog(this);
        if (dialog.ShowModal() != wxID_OK)
            break;
        std::minstd_rand rand(static_cast<unsigned>(std::time(nullptr)));
        const auto draw = [&rand] { return static_cast<int>(rand() % 32768u); };
        if (core_.RandomConfs(dialog.values(), static_cast<uint16_t>(Selection(1296)), draw))
            UpdateConfList();
        break;
    }
    default:
        e.Skip();
    }
}

} // namespace cardbench
