#include "pages/bus_page.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"
#include "pages/page_controls.h"

namespace cardbench
{

CBusPage::CBusPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 130), core_(ctx.hooks)
{
    list_ = new RowsList(
        this, 1103,
        {{"Ch", 25}, {"To总线", 50}, {"音量", 40}, {"聆听通道", 60}, {"听众总数", 60}, {"听众通道号", 2200}},
        CellsOf(core_.rows()));
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(list_, 1, wxEXPAND | wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxComboBox* ch1 = AddCombo(this, row, 1298, "Ch1:", false);
    wxComboBox* vlm1 = AddCombo(this, row, 1314, "Vlm1:", false);
    wxComboBox* ch2 = AddCombo(this, row, 1299, "Ch2:", false);
    wxComboBox* vlm2 = AddCombo(this, row, 1315, "Vlm2:", false);
    wxComboBox* count = AddCombo(this, row, 1300, "通道数:", false);
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1313, "KvdLnk_InterLinkSet");
    AddButton(this, row, 1310, "KvdLnk_InterLinkClr");
    AddButton(this, row, 1321, "KvdLnk_LinkFromCh");
    AddButton(this, row, 1322, "KvdLnk_StopLinkFromCh");
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1323, "KvdVox_LinkFromAllCh");
    AddButton(this, row, 1324, "KvdVox_StopLinkFromAllCh");
    AddButton(this, row, 1327, "KvdLnk_StopChBusLink");
    page->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1306, "CT总线时隙:");
    AddButton(this, row, 1311, "KvdLnk_LinkToCTBus");
    AddButton(this, row, 1316, "KvdLnk_StopLinkToCTBus");
    AddButton(this, row, 1325, "KvdLnk_LinkFromCTBus");
    AddButton(this, row, 1326, "KvdLnk_StopLinkFromCTBus");
    page->Add(row);
    SetSizer(page);

    for (wxComboBox* c : {ch1, ch2, count})
        FillNumbers(c, g_nMaxCh);
    if (g_nMaxCh > 0)
    {
        ch1->SetSelection(0);
        ch2->SetSelection(0);
    }
    FillVolumes(vlm1);
    FillVolumes(vlm2);

    Bind(wxEVT_BUTTON, &CBusPage::OnButton, this);
    core_.InitRows();
    core_.UpdateBusInfo();
    list_->SetRows(static_cast<long>(core_.rows().size()));
}

BusCore::Choice CBusPage::ReadControls() const
{
    auto selection = [this](int id) { return static_cast<wxComboBox*>(FindWindow(id))->GetSelection(); };
    BusCore::Choice c;
    c.ch1 = selection(1298);
    c.ch2 = selection(1299);
    c.count = selection(1300);
    c.vlm1 = selection(1314) - 6;
    c.vlm2 = selection(1315) - 6;
    c.slot = ReadSigned(TextOf(static_cast<wxTextCtrl*>(FindWindow(1306))));
    return c;
}

void CBusPage::OnButton(wxCommandEvent& e)
{
    using Action = void (BusCore::*)(const BusCore::Choice&);
    static const std::pair<int, Action> kActions[] = {
        {1313, &BusCore::InterLinkSet},      {1310, &BusCore::InterLinkClr},
        {1321, &BusCore::LinkFromCh},        {1322, &BusCore::StopLinkFromCh},
        {1323, &BusCore::LinkFromChList},    {1324, &BusCore::StopLinkFromChList},
        {1327, &BusCore::StopChBusLink},     {1311, &BusCore::LinkToCTBus},
        {1316, &BusCore::StopLinkToCTBus},   {1325, &BusCore::LinkFromCTBus},
        {1326, &BusCore::StopLinkFromCTBus},
    };
    for (const auto& [id, action] : kActions)
    {
        if (id == e.GetId())
        {
            (core_.*action)(ReadControls());
            list_->SetRows(static_cast<long>(core_.rows().size()));
            return;
        }
    }
    e.Skip();
}

} // namespace cardbench
