// Building blocks of the SS7, SS1, conference, bus, DTMF and settings
// pages: labelled edits, buttons and combos by their dialog ids, and the
// reading of their texts.
#pragma once

#include <wx/listctrl.h>
#include <wx/wx.h>

#include <functional>
#include <string>

namespace cardbench
{

// A static text (empty caption: none) and an edit into the sizer.
wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, const char* label, int id, const wxString& value = {},
                    long style = 0);
wxButton* AddButton(wxWindow* parent, wxSizer* sizer, int id, const char* caption);
wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const char* text, int id = wxID_ANY);
// A combo with a label; editable: the user may type into it.
wxComboBox* AddCombo(wxWindow* parent, wxSizer* sizer, const char* label, int id, bool editable);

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

} // namespace cardbench
