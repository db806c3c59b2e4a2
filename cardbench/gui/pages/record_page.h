// The record page: record and HDLC receive by hand (dialog 151).
#pragma once

#include "pages/voice_page.h"

#include "cardbench/record.h"

namespace cardbench
{

class CRecordPage : public CVoicePage<RecordCore>
{
  public:
    CRecordPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void ShowChannelParams(int ch);

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void OnButton(wxCommandEvent& e);

  private:
    void ShowStoredParams();
    RecEdits Edits() const;

    wxChoice* rec_volume_ = nullptr;   // 1097
    wxChoice* bidir_volume_ = nullptr; // 1101
    wxButton* loop_ = nullptr;         // 1106
};

} // namespace cardbench
