// The DTMF page: DTMF send, receive and wait (dialog 165).
#pragma once

#include "cardbench/dialog_values.h"
#include "cardbench/dtmf.h"
#include "pages/page.h"

namespace cardbench
{

class CDtmfPage : public CPage
{
  public:
    enum
    {
        ID_POLL_TIMER = 1
    };

    CDtmfPage(wxWindow* parent, PageContext& ctx);

    // From the view: the channel's own digits and wait parameters shown.
    void SetCurrentChannel(int ch);
    void StopTimers() override;
    // The pages' error box (the library's text and its number).
    void ShowError() { ShowErrorWithCode(hooks_); }

    // The 200 ms poll (also driven by tests).
    void Tick();
    const DtmfCore& core() const { return core_; }

  private:
    void OnTimer(wxTimerEvent&) { Tick(); }
    void OnButton(wxCommandEvent& e);
    void OnEdit(wxCommandEvent& e);
    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }
    bool Checked(int id) const { return static_cast<wxCheckBox*>(FindWindow(id))->GetValue(); }

    DtmfCore core_;
    wxTimer timer_;
    int poll_ = 0;
};

} // namespace cardbench
