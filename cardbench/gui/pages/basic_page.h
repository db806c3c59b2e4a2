// The basic page: call control and board functions by hand (dialog 153).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CBasicPage : public CPage
{
  public:
    CBasicPage(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
