// The basic page: call control and board functions by hand (dialog 153),
// over the page's logic in BasicCore.
#pragma once

#include "cardbench/basic_core.h"
#include "pages/page.h"

#include <wx/listctrl.h>

#include <functional>

namespace cardbench
{

class CAutoCallParamDlg;

class CBasicPage : public CPage
{
  public:
    enum
    {
        ID_TIMER = 1
    };

    CBasicPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
    void SetPollFlag(int flag);
    void SetChannelRange(int all, int first, int last);

    void StopTimers() override;
    void ChannelCountChanged() override;

    // The page's timer tick (also driven by tests).
    void OnTimer(wxTimerEvent&);
    // A button pressed, as the user does it.
    void Press(int id);
    // How the parameter dialog is shown: modal by default; tests answer it.
    std::function<bool(CAutoCallParamDlg&)> run_dialog;

    BasicCore& core() { return core_; }
    wxWindow* control(int id) const { return FindWindow(id); }
    wxListCtrl* span_list() const { return spans_; }

  private:
    void OnButton(wxCommandEvent&);
    void OnAutoCallIn();
    void OnAutoCallOut();
    void FillPcmList();
    void ShowNumbers();
    wxString Text(int id) const;
    void SetText(int id, const wxString& text);
    bool Ticked(int id) const;

    BasicCore core_;
    wxListCtrl* spans_ = nullptr;
    wxChoice* tone_ = nullptr;
    wxTimer timer_;
};

} // namespace cardbench
