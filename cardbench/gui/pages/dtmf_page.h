// The DTMF page: DTMF send, receive and wait (dialog 165).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CDtmfPage : public CPage
{
  public:
    CDtmfPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
};

} // namespace cardbench
