// The conference page: conferences and their members (dialog 131).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CConfPage : public CPage
{
  public:
    CConfPage(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
