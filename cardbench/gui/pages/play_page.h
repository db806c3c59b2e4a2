// The play page: the voice-play functions by hand (dialog 150).
#pragma once

#include "pages/page.h"

#include "cardbench/play.h"

namespace cardbench
{

class CPlayPage : public CPage
{
  public:
    enum
    {
        ID_PLAY_TIMER = 1
    };

    CPlayPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
    void SetPollFlag(int flag) { core_.SetPollFlag(flag); }
    void SetChannelRange(int all, int first, int last) { core_.SetChannelRange(all, first, last); }

    void StopTimers() override { timer_.Stop(); }
    void CleanUp() override { core_.CleanUp(); }

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void OnButton(wxCommandEvent& e);

    const PlayCore& core() const { return core_; }

  private:
    void ShowChannelParams();
    void FillPrompts();
    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }
    bool Checked(int id) const { return static_cast<wxCheckBox*>(FindWindow(id))->GetValue(); }

    PlayCore core_;
    wxChoice* prompts_ = nullptr; // 1075
    wxChoice* volume_ = nullptr;  // 1073
    wxStaticText* status_ = nullptr;
    wxTimer timer_;
};

} // namespace cardbench
