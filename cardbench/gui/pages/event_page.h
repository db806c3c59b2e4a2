// The event page: the events the library delivers (dialog 155).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CEventPage : public CPage
{
  public:
    CEventPage(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
};

} // namespace cardbench
