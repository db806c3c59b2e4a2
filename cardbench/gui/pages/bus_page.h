// The bus page: time-slot connections (dialog 130).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CBusPage : public CPage
{
  public:
    CBusPage(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
