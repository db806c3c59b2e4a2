// Small builders for the pages' controls, and a list control that draws
// its cells from a table the page keeps.
#pragma once

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/wrapsizer.h>

#include <functional>
#include <string>

namespace cardbench
{

inline wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const wxString& caption)
{
    auto* b = new wxButton(parent, id, caption);
    sizer->Add(b, 0, wxALL, 2);
    return b;
}

// An edit with its label before it (no label for an empty text).
inline wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, int id, const wxString& label,
                           const wxString& value = {}, long style = 0, int width = 80)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (!label.empty())
        row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    auto* e = new wxTextCtrl(parent, id, value, wxDefaultPosition, wxSize(width, -1), style);
    row->Add(e, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxALL, 2);
    return e;
}

inline wxCheckBox* AddCheck(wxWindow* parent, wxSizer* sizer, int id, const wxString& caption)
{
    auto* c = new wxCheckBox(parent, id, caption);
    sizer->Add(c, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    return c;
}

inline wxChoice* AddChoice(wxWindow* parent, wxSizer* sizer, int id, const wxString& label)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    auto* c = new wxChoice(parent, id);
    row->Add(c, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxALL, 2);
    return c;
}

inline void SetInt(wxTextCtrl* edit, long value)
{
    edit->ChangeValue(wxString::Format("%ld", value));
}

inline std::string Text(wxTextCtrl* edit)
{
    return edit->GetValue().utf8_string();
}

// A report list whose window asks the page for the cells of the rows it draws.
class TableListCtrl : public wxListCtrl
{
  public:
    using Cell = std::function<std::string(long row, long column)>;
    TableListCtrl(wxWindow* parent, int id, Cell cell)
        : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
          cell_(std::move(cell))
    {
    }
    wxString OnGetItemText(long item, long column) const override
    {
        return wxString::FromUTF8(cell_(item, column).c_str());
    }

  private:
    Cell cell_;
};

} // namespace cardbench
