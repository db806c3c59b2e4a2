// The form of the main window (dialog 101): the polled channel list 1000,
// the channel combo 1001, the all-channels range 1358/1359/1360 and the tab
// control 1247 with its eleven pages.
#pragma once

#include "cardbench/auto_call.h"
#include "cardbench/channel_list.h"
#include "cardbench/channel_poll.h"
#include "cardbench/hooks.h"

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include <array>
#include <memory>

namespace cardbench
{

class CPage;
class CBasicPage;
class CPlayPage;
class CRecordPage;
class CEventPage;
class CSs7Page;
class CConfPage;
class CDtmfPage;
class CBusPage;
class CSs1Page;
class CSettingsPage;
class CSpyPage;
struct PageContext;

// List 1000 as a virtual list: the window asks the cells of the rows it
// draws, nothing more.
class ChannelListCtrl : public wxListCtrl
{
  public:
    ChannelListCtrl(wxWindow* parent, const ChannelList& cells);
    wxString OnGetItemText(long item, long column) const override;

  private:
    const ChannelList& cells_;
};

class CCardbenchView : public wxPanel
{
  public:
    static constexpr int kPages = 11;
    enum
    {
        ID_POLL_TIMER = 1
    };

    CCardbenchView(wxWindow* parent, Hooks& hooks);
    ~CCardbenchView() override;

    // The set-up once the window exists: the pages, the list, the timer.
    void OnInitialUpdate();
    // Timers off, the pages' clean-up, then the boards disabled (once).
    void Shutdown();

    // Handlers (also driven by tests).
    void OnSelchangeTab(wxBookCtrlEvent&);
    void OnTimer(wxTimerEvent&) { Tick(); }
    // One poll tick: the poll, then the changed rows drawn again.
    void Tick();
    void OnEditConfigIni();
    void OnRunConfigTool();
    void OnToggleTimer();
    void OnSelchangeCurCh(wxCommandEvent&);
    void OnClickChannelList(wxListEvent&);
    void OnAllChannels(wxCommandEvent&);
    // After an enable from the basic page: the list, its caches and the
    // pages sized by the new channel count.
    void ChannelCountChanged();

    // The pages in tab order, and the tab control.
    CPage* page(int tab) const { return pages_[static_cast<size_t>(tab)]; }
    wxNotebook* tabs() const { return tabs_; }
    ChannelListCtrl* list() const { return list_; }
    const ChannelList& cells() const { return cells_; }
    Hooks& hooks() { return hooks_; }
    AutoCalls& runs() { return runs_; }
    ChannelPoll& poll() { return poll_; }
    wxChoice* channel_combo() const { return channel_; }
    wxCheckBox* all_channels() const { return all_; }
    wxTextCtrl* range_edit(int id) const { return id == 1359 ? first_ : last_; }
    bool polling_timer_running() const { return timer_.IsRunning(); }

  private:
    Hooks& hooks_;
    std::unique_ptr<PageContext> ctx_;
    ChannelList cells_;
    AutoCalls runs_;
    ChannelPoll poll_;
    ChannelListCtrl* list_ = nullptr;
    wxChoice* channel_ = nullptr;
    wxCheckBox* all_ = nullptr;
    wxTextCtrl* first_ = nullptr;
    wxTextCtrl* last_ = nullptr;
    wxNotebook* tabs_ = nullptr;
    wxTimer timer_;
    bool shut_ = false;

    void FillChannels();
    void PushCurrentChannel();
    void PushChannelRange();

    CBasicPage* basic_ = nullptr;
    CPlayPage* play_ = nullptr;
    CRecordPage* record_ = nullptr;
    CEventPage* event_ = nullptr;
    CSs7Page* ss7_ = nullptr;
    CConfPage* conf_ = nullptr;
    CDtmfPage* dtmf_ = nullptr;
    CBusPage* bus_ = nullptr;
    CSs1Page* ss1_ = nullptr;
    CSettingsPage* settings_ = nullptr;
    CSpyPage* spy_ = nullptr;
    std::array<CPage*, kPages> pages_{};
};

} // namespace cardbench
