// The play page: the voice-play functions by hand (dialog 150).
#pragma once

#include "pages/voice_page.h"

#include "cardbench/play.h"

namespace cardbench
{

class CPlayPage : public CVoicePage<PlayCore>
{
  public:
    CPlayPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void OnButton(wxCommandEvent& e);

  private:
    void ShowChannelParams();
    void FillPrompts();

    wxChoice* prompts_ = nullptr; // 1075
    wxChoice* volume_ = nullptr;  // 1073
    wxStaticText* status_ = nullptr;
};

} // namespace cardbench
