// The event page: the events the library delivers (dialog 155).
#pragma once

#include "pages/page.h"

#include "cardbench/events.h"

#include <wx/listctrl.h>

namespace cardbench
{

class RowsList;

// One event of the library, queued from the library's thread to the page.
class KvdEvent : public wxEvent
{
  public:
    KvdEvent(int code, uint32_t w, uint32_t l);
    wxEvent* Clone() const override { return new KvdEvent(*this); }
    int code() const { return code_; }
    uint32_t w() const { return w_; }
    uint32_t l() const { return l_; }

  private:
    int code_;
    uint32_t w_, l_;
};
wxDECLARE_EVENT(EVT_KVD_EVENT, KvdEvent);

class CEventPage : public CPage
{
  public:
    CEventPage(wxWindow* parent, PageContext& ctx);
    ~CEventPage() override;

    // From the view.
    void SetCurrentChannel(int ch) { current_ = ch; }

    // No more events reach the page.
    void CleanUp() override;

    // Handlers (also driven by tests).
    void OnKvdEvent(KvdEvent& e);
    void OnFilter(wxCommandEvent& e);

    const EventCore& core() const { return core_; }
    wxListCtrl* list() const;

  private:
    EventCore core_;
    RowsList* list_ = nullptr;
    int current_ = 0;
};

} // namespace cardbench
