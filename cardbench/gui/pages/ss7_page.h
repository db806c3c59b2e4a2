// The SS7 page: MSUs and MTP2 links by hand (dialog 136).
#pragma once

#include "cardbench/ss7.h"
#include "pages/page.h"

namespace cardbench
{

class CSs7Page : public CPage
{
  public:
    enum
    {
        ID_SEND_TIMER = 7
    };

    CSs7Page(wxWindow* parent, PageContext& ctx);

    // From the view: stored, nothing on the page uses it.
    void SetCurrentChannel(int ch) { cur_ch_ = ch; }
    void StopTimers() override;

    // Timer 7 (also driven by tests).
    void Tick();
    bool timer_running() const { return timer_.IsRunning(); }

  private:
    void OnTimer(wxTimerEvent&) { Tick(); }
    void OnButton(wxCommandEvent& e);
    std::string Text(int id) const;
    void ShowText(int id, const std::string& text);

    Ss7Core core_;
    wxTimer timer_;
    int cur_ch_ = 0;
};

} // namespace cardbench
