// What the play and record pages share: the page's logic over the memory
// voice buffers, its 200 ms timer, the poll flag and the channel range that
// the view pushes in, and the format radios.
#pragma once

#include "pages/page.h"

#include "cardbench/mem_voice.h"
#include "cardbench/dialog_values.h"

namespace cardbench
{

template <class Core> class CVoicePage : public CPage
{
  public:
    enum
    {
        ID_TIMER = 1
    };

    // From the view.
    void SetPollFlag(int flag) { core_.SetPollFlag(flag); }
    void SetChannelRange(int all, int first, int last) { core_.SetChannelRange(all, first, last); }

    void StopTimers() override { timer_.Stop(); }
    void CleanUp() override { core_.CleanUp(); }

    const Core& core() const { return core_; }

  protected:
    CVoicePage(wxWindow* parent, PageContext& ctx, int dialog_id)
        : CPage(parent, ctx, dialog_id), core_(ctx.hooks, g_MemVoice), timer_(this, ID_TIMER)
    {
    }

    // The format radios into a row, the first one starting the group; a
    // click chooses its format index.
    void AddFormatRadios(wxSizer* row, int count, const FormatRadio& (*radio)(int))
    {
        for (int i = 0; i < count; ++i)
        {
            const FormatRadio& f = radio(i);
            row->Add(new wxRadioButton(this, f.id, U(f.caption), wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0),
                     0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
            Bind(
                wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { core_.SetFormatIndex(i); }, f.id);
        }
    }

    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }
    wxCheckBox* Check(int id) const { return static_cast<wxCheckBox*>(FindWindow(id)); }

    Core core_;
    wxTimer timer_;
};

} // namespace cardbench
