// The record page: record and HDLC receive by hand (dialog 151).
#pragma once

#include "pages/page.h"

#include "cardbench/record.h"

namespace cardbench
{

class CRecordPage : public CPage
{
  public:
    enum
    {
        ID_RECORD_TIMER = 1
    };

    CRecordPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void ShowChannelParams(int ch);
    void SetPollFlag(int flag) { core_.SetPollFlag(flag); }
    void SetChannelRange(int all, int first, int last) { core_.SetChannelRange(all, first, last); }

    void StopTimers() override { timer_.Stop(); }
    void CleanUp() override { core_.CleanUp(); }

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void OnButton(wxCommandEvent& e);

    const RecordCore& core() const { return core_; }

  private:
    void ShowStoredParams();
    RecEdits Edits() const;
    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }
    wxCheckBox* Check(int id) const { return static_cast<wxCheckBox*>(FindWindow(id)); }

    RecordCore core_;
    wxChoice* rec_volume_ = nullptr;   // 1097
    wxChoice* bidir_volume_ = nullptr; // 1101
    wxButton* loop_ = nullptr;         // 1106
    wxTimer timer_;
};

} // namespace cardbench
