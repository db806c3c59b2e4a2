// The record page: record and HDLC receive by hand (dialog 151).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CRecordPage : public CPage
{
  public:
    CRecordPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void ShowChannelParams(int ch);
    void SetPollFlag(int flag);
    void SetChannelRange(int all, int first, int last);
};

} // namespace cardbench
