// Building blocks of the pages: labelled edits, combos and choices, buttons
// and check boxes by their dialog ids, the reading and writing of their
// texts, and a list control that draws its cells from a table the page
// keeps. Labels and captions are UTF-8 texts; an empty label adds none.
#pragma once

#include <wx/listctrl.h>
#include <wx/wx.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace cardbench
{

wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const char* text, int id = wxID_ANY);
// An edit with its label before it (width -1: the toolkit's own). In a grid
// the label and the edit are two cells; elsewhere they stay together.
wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, int id, const char* label, const wxString& value = {},
                    long style = 0, int width = -1);
wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const char* caption);
wxCheckBox* AddCheck(wxWindow* parent, wxSizer* sizer, int id, const char* caption);
// A combo with its label; editable: the user may type into it.
wxComboBox* AddCombo(wxWindow* parent, wxSizer* sizer, int id, const char* label, bool editable);
wxChoice* AddChoice(wxWindow* parent, wxSizer* sizer, int id, const char* label);

// Entries "0" to count - 1.
void FillNumbers(wxItemContainer* combo, int count);
// The 13 volume steps -6 to +6, entry 6 ("0") selected.
void FillVolumes(wxComboBox* combo);

// A report list whose window asks the cells of the rows it draws.
class RowsList : public wxListCtrl
{
  public:
    struct Column
    {
        const char* title;
        int width;
    };
    using Cell = std::function<std::string(long row, long column)>;

    // The page appends the columns itself.
    RowsList(wxWindow* parent, int id, Cell cell);
    RowsList(wxWindow* parent, int id, std::initializer_list<Column> columns, Cell cell);
    // The number of rows, all drawn again.
    void SetRows(long rows);
    wxString OnGetItemText(long item, long column) const override;

  private:
    Cell cell_;
};

// The cells of a table of rows (each an array of texts) that the page
// keeps; rows beyond it are empty.
template <class Rows> RowsList::Cell CellsOf(const Rows& rows)
{
    return [&rows](long row, long column)
    {
        return row < static_cast<long>(rows.size())
                   ? rows[static_cast<size_t>(row)][static_cast<size_t>(column)]
                   : std::string();
    };
}

std::string Utf8(const wxString& s);
// The text of an edit or combo, else the window's label.
std::string TextOf(const wxWindow* w);
// A number into an edit, as the user's typing would not change it.
void SetInt(wxTextCtrl* edit, long value);

} // namespace cardbench
