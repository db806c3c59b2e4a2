#include "pages/page_controls.h"

#include "cardbench/dialog_values.h"

namespace cardbench
{

namespace
{

// Centred vertically in a row; a vertical sizer takes no vertical alignment.
int ItemFlags(const wxSizer* sizer)
{
    const auto* box = dynamic_cast<const wxBoxSizer*>(sizer);
    return box != nullptr && box->GetOrientation() == wxVERTICAL ? wxALL : wxALIGN_CENTER_VERTICAL | wxALL;
}

} // namespace

wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, const char* label, int id, const wxString& value,
                    long style)
{
    if (*label != '\0')
        AddLabel(parent, sizer, label);
    auto* edit = new wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style);
    sizer->Add(edit, 0, ItemFlags(sizer), 2);
    return edit;
}

wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const char* caption)
{
    auto* button = new wxButton(parent, id, wxString::FromUTF8(caption));
    sizer->Add(button, 0, ItemFlags(sizer), 2);
    return button;
}

wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const char* text, int id)
{
    auto* label = new wxStaticText(parent, id, wxString::FromUTF8(text));
    sizer->Add(label, 0, ItemFlags(sizer), 2);
    return label;
}

wxComboBox* AddCombo(wxWindow* parent, wxSizer* sizer, const char* label, int id, bool editable)
{
    if (*label != '\0')
        AddLabel(parent, sizer, label);
    auto* combo = new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 editable ? wxCB_DROPDOWN : wxCB_READONLY);
    sizer->Add(combo, 0, ItemFlags(sizer), 2);
    return combo;
}

void FillNumbers(wxItemContainer* combo, int count)
{
    combo->Clear();
    for (int i = 0; i < count; ++i)
        combo->Append(wxString::Format("%d", i));
}

void FillVolumes(wxComboBox* combo)
{
    for (int step = -6; step <= 6; ++step)
        combo->Append(wxString::FromUTF8(VolumeStepText(step)));
    combo->SetSelection(6);
}

RowsList::RowsList(wxWindow* parent, int id, std::initializer_list<Column> columns, Cell cell)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      cell_(std::move(cell))
{
    for (const Column& c : columns)
        AppendColumn(wxString::FromUTF8(c.title), wxLIST_FORMAT_LEFT, c.width);
}

void RowsList::SetRows(long rows)
{
    SetItemCount(rows);
    if (rows > 0)
        RefreshItems(0, rows - 1);
}

wxString RowsList::OnGetItemText(long item, long column) const
{
    return wxString::FromUTF8(cell_(item, column).c_str());
}

std::string Utf8(const wxString& s)
{
    return std::string(s.utf8_str());
}

std::string TextOf(const wxWindow* w)
{
    if (const auto* edit = dynamic_cast<const wxTextCtrl*>(w))
        return Utf8(edit->GetValue());
    if (const auto* combo = dynamic_cast<const wxComboBox*>(w))
        return Utf8(combo->GetValue());
    return Utf8(w->GetLabel());
}

} // namespace cardbench
