#include "pages/spy_page.h"

#include "pages/page_controls.h"

#include <wx/wrapsizer.h>

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"

namespace cardbench
{

CSpyPage::CSpyPage(wxWindow* parent, PageContext& ctx)
    : CPage(parent, ctx, 145), core_(ctx.hooks), timer_(this, ID_SPY_TIMER)
{
    circuits_ = new RowsList(this, 1187,
                             [this](long row, long col)
                             {
                                 return row < core_.circuits()
                                            ? core_.cell(static_cast<int>(row), static_cast<int>(col))
                                            : std::string();
                             });
    for (int c = 0; c < SpyCore::kCircuitColumns; ++c)
        circuits_->AppendColumn(U(SpyCore::circuit_column(c).title),
                                c == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT,
                                SpyCore::circuit_column(c).width);
    channels_ = new RowsList(this, 1204,
                             [this](long row, long col)
                             {
                                 if (row >= core_.channels())
                                     return std::string();
                                 if (col == 0)
                                     return std::to_string(row);
                                 return col == 1 ? core_.channel_type(static_cast<int>(row)) : std::string();
                             });
    for (int c = 0; c < SpyCore::kChannelColumns; ++c)
        channels_->AppendColumn(U(SpyCore::channel_column(c).title), wxLIST_FORMAT_LEFT,
                                SpyCore::channel_column(c).width);

    auto* controls = new wxWrapSizer(wxHORIZONTAL);
    cic_ = AddChoice(this, controls, 1209, "CIC");
    AddEdit(this, controls, 1213, "文件名", {}, 0, 120);
    AddEdit(this, controls, 1212, "模式", "0", 0, 50);
    AddButton(this, controls, 3, "SpyRecToFile");
    AddButton(this, controls, 5, "SpyStopRecToFile");
    AddEdit(this, controls, 1211, "", "0", 0, 50);
    AddButton(this, controls, 6, "SpyGetCallInCh");
    AddEdit(this, controls, 1210, "", "0", 0, 50);
    AddButton(this, controls, 7, "SpyGetCallOutCh");
    AddEdit(this, controls, 1214, "SPYPCM", "0", 0, 50);
    AddEdit(this, controls, 1215, "方向", "0", 0, 50);
    AddButton(this, controls, 8, "SpyGetLinkStatus");
    AddEdit(this, controls, 1216, "", "0", 0, 60);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(circuits_, 3, wxEXPAND | wxALL, 2);
    sizer->Add(controls, 0, wxEXPAND);
    sizer->Add(channels_, 2, wxEXPAND | wxALL, 2);
    SetSizer(sizer);

    for (int id : {3, 5, 6, 7, 8})
        Bind(wxEVT_BUTTON, &CSpyPage::OnButton, this, id);
    Bind(wxEVT_TIMER, &CSpyPage::OnTimer, this, ID_SPY_TIMER);
    Rebuild();
    timer_.Start(200);
}

void CSpyPage::Rebuild()
{
    core_.Build(g_nMaxCh, hooks_.CurrentDirectory());
    circuits_->SetItemCount(core_.circuits());
    channels_->SetItemCount(core_.channels());
    cic_->Clear();
    for (int cic = 0; cic < core_.circuits(); ++cic)
        cic_->Append(wxString::Format("%d", cic));
    if (core_.circuits() > 0)
        cic_->SetSelection(0);
    circuits_->Refresh();
    channels_->Refresh();
}

void CSpyPage::ChannelCountChanged()
{
    Rebuild();
}

int CSpyPage::Circuit() const
{
    return cic_->GetSelection();
}

int CSpyPage::Int(int id) const
{
    return ReadSigned(TextOf(static_cast<wxTextCtrl*>(FindWindow(id))));
}

void CSpyPage::OnTimer(wxTimerEvent&)
{
    int last_row = -1;
    for (const auto& [cic, col] : core_.OnTimer())
        if (cic != last_row)
        {
            circuits_->RefreshItem(cic);
            last_row = cic;
        }
}

void CSpyPage::OnButton(wxCommandEvent& e)
{
    const int cic = Circuit();
    if (cic < 0)
        return;
    auto edit = [this](int id) { return static_cast<wxTextCtrl*>(FindWindow(id)); };
    switch (e.GetId())
    {
    case 3:
        core_.RecToFile(cic, Int(1212), TextOf(edit(1213)));
        break;
    case 5:
        core_.StopRecToFile(cic);
        break;
    case 6:
        if (const auto ch = core_.GetCallInCh(cic))
            SetInt(edit(1211), *ch);
        break;
    case 7:
        if (const auto ch = core_.GetCallOutCh(cic))
            SetInt(edit(1210), *ch);
        break;
    case 8:
        SetInt(edit(1216), core_.GetLinkStatus(Int(1214), Int(1215)));
        break;
    default:
        break;
    }
}

} // namespace cardbench
