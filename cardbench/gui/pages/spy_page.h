// The spy page: the monitored circuits (dialog 145).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CSpyPage : public CPage
{
  public:
    CSpyPage(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
