// The play page: the voice-play functions by hand (dialog 150).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CPlayPage : public CPage
{
  public:
    CPlayPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
    void SetPollFlag(int flag);
    void SetChannelRange(int all, int first, int last);
};

} // namespace cardbench
