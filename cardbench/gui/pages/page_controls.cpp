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

wxStaticText* NewLabel(wxWindow* parent, const char* text, int id = wxID_ANY)
{
    return new wxStaticText(parent, id, wxString::FromUTF8(text));
}

// A control after its label: two cells of a grid, or one item of a row.
template <class Control>
Control* Labelled(wxWindow* parent, wxSizer* sizer, const char* label, Control* control)
{
    if (*label != '\0' && dynamic_cast<const wxGridSizer*>(sizer) == nullptr)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(NewLabel(parent, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
        row->Add(control, 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(row, 0, ItemFlags(sizer), 2);
        return control;
    }
    if (*label != '\0')
        sizer->Add(NewLabel(parent, label), 0, ItemFlags(sizer), 2);
    sizer->Add(control, 0, ItemFlags(sizer), 2);
    return control;
}

} // namespace

wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const char* text, int id)
{
    wxStaticText* label = NewLabel(parent, text, id);
    sizer->Add(label, 0, ItemFlags(sizer), 2);
    return label;
}

wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, int id, const char* label, const wxString& value,
                    long style, int width)
{
    return Labelled(parent, sizer, label,
                    new wxTextCtrl(parent, id, value, wxDefaultPosition, wxSize(width, -1), style));
}

wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const char* caption)
{
    auto* button = new wxButton(parent, id, wxString::FromUTF8(caption));
    sizer->Add(button, 0, ItemFlags(sizer), 2);
    return button;
}

wxCheckBox* AddCheck(wxWindow* parent, wxSizer* sizer, int id, const char* caption)
{
    auto* box = new wxCheckBox(parent, id, wxString::FromUTF8(caption));
    sizer->Add(box, 0, ItemFlags(sizer), 2);
    return box;
}

wxComboBox* AddCombo(wxWindow* parent, wxSizer* sizer, int id, const char* label, bool editable)
{
    return Labelled(parent, sizer, label,
                    new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                   editable ? wxCB_DROPDOWN : wxCB_READONLY));
}

wxChoice* AddChoice(wxWindow* parent, wxSizer* sizer, int id, const char* label)
{
    return Labelled(parent, sizer, label, new wxChoice(parent, id));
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

RowsList::RowsList(wxWindow* parent, int id, Cell cell)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      cell_(std::move(cell))
{
}

RowsList::RowsList(wxWindow* parent, int id, std::initializer_list<Column> columns, Cell cell)
    : RowsList(parent, id, std::move(cell))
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

void SetInt(wxTextCtrl* edit, long value)
{
    edit->ChangeValue(wxString::Format("%ld", value));
}

} // namespace cardbench
