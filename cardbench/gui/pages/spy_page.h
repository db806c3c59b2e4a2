// The spy page: the monitored circuits (dialog 145).
#pragma once

#include "pages/page.h"

#include "cardbench/spy.h"

namespace cardbench
{

class RowsList;

class CSpyPage : public CPage
{
  public:
    enum
    {
        ID_SPY_TIMER = 1
    };

    CSpyPage(wxWindow* parent, PageContext& ctx);

    void StopTimers() override { timer_.Stop(); }
    void ChannelCountChanged() override;

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void OnButton(wxCommandEvent& e);

    const SpyCore& core() const { return core_; }

  private:
    void Rebuild();
    int Circuit() const;
    int Int(int id) const;

    SpyCore core_;
    RowsList* circuits_ = nullptr;
    RowsList* channels_ = nullptr;
    wxChoice* cic_ = nullptr;
    wxTimer timer_;
};

} // namespace cardbench
