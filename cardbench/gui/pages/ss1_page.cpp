#include "pages/ss1_page.h"

#include "pages/page_controls.h"

#include "kvkern.h"

namespace cardbench
{

namespace
{

// The three radio pairs: their label, the two buttons and what they set.
struct RadioPair
{
    const char* label;
    int first, second;
    int Ss1Core::*index;
};
const RadioPair kPairs[] = {
    {"接收R2模式：", 1231, 1232, &Ss1Core::rx_mode},
    {"接收R2开关：", 1233, 1234, &Ss1Core::rx_switch},
    {"发送R2模式：", 1238, 1239, &Ss1Core::tx_mode},
};
const char* const kPairCaptions[][2] = {{"后向", "前向"}, {"关", "开"}, {"后向", "前向"}};

} // namespace

CSs1Page::CSs1Page(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 135), core_(ctx.hooks)
{
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxComboBox* span = AddCombo(this, row, 1320, "PCM", true);
    auto* loop = new wxCheckBox(this, 1319, "LoopBack");
    row->Add(loop, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    AddButton(this, row, 1317, "KvdTrk_SetPcmLoopBack");
    page->Add(row);
    for (size_t p = 0; p < std::size(kPairs); ++p)
    {
        row = new wxBoxSizer(wxHORIZONTAL);
        AddLabel(this, row, kPairs[p].label);
        for (int k = 0; k < 2; ++k)
        {
            auto* radio =
                new wxRadioButton(this, k == 0 ? kPairs[p].first : kPairs[p].second, U(kPairCaptions[p][k]),
                                  wxDefaultPosition, wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
            row->Add(radio, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        }
        if (p == 0)
        {
            row->AddSpacer(8);
            AddButton(this, row, 1235, "KvdSs1_SetDetectR2Mode");
        }
        page->Add(row);
    }
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1242, "KvdSs1_GetRxR2");
    AddEdit(this, row, 1243, "");
    AddEdit(this, row, 1236, "发送CAS：");
    AddButton(this, row, 1194, "KvdSs1_TxCas");
    AddButton(this, row, 1244, "KvdSs1_GetRxCas");
    AddEdit(this, row, 1245, "");
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1237, "发送R2信号：");
    AddButton(this, row, 1240, "KvdSs1_StartTxR2");
    AddButton(this, row, 1241, "KvdSs1_StopTxR2");
    page->Add(row);
    SetSizer(page);

    FillNumbers(span, KvdSys_GetMaxPcm());
    if (span->GetCount() > 0)
        span->SetSelection(0);

    // A pair always shows one button chosen: the first, until the user
    // clicks; the members follow the controls.
    for (const RadioPair& pair : kPairs)
        core_.*pair.index = static_cast<wxRadioButton*>(FindWindow(pair.second))->GetValue() ? 1 : 0;

    Bind(wxEVT_BUTTON, &CSs1Page::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &CSs1Page::OnRadio, this);
    loop->Bind(wxEVT_CHECKBOX, &CSs1Page::OnLoopBack, this);
}

void CSs1Page::OnRadio(wxCommandEvent& e)
{
    for (const RadioPair& pair : kPairs)
    {
        if (e.GetId() != pair.first && e.GetId() != pair.second)
            continue;
        core_.*pair.index = e.GetId() == pair.first ? 0 : 1;
    }
}

void CSs1Page::OnLoopBack(wxCommandEvent& e)
{
    core_.loop_back = e.IsChecked() ? 1 : 0;
}

void CSs1Page::OnButton(wxCommandEvent& e)
{
    auto edit = [this](int id) { return static_cast<wxTextCtrl*>(FindWindow(id)); };
    switch (e.GetId())
    {
    case 1235:
        core_.SetDetectR2Mode();
        break;
    case 1242:
        edit(1243)->ChangeValue(U(core_.GetRxR2(TextOf(edit(1243)))));
        break;
    case 1194:
        core_.TxCas(TextOf(edit(1236)));
        break;
    case 1244:
        edit(1245)->ChangeValue(U(core_.GetRxCas()));
        break;
    case 1240:
        core_.StartTxR2(TextOf(edit(1237)));
        break;
    case 1241:
        core_.StopTxR2();
        break;
    case 1317:
        core_.SetPcmLoopBack(TextOf(static_cast<wxComboBox*>(FindWindow(1320))));
        break;
    default:
        e.Skip();
    }
}

} // namespace cardbench
