// The SS1 page: CAS and R2 by hand (dialog 135).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CSs1Page : public CPage
{
  public:
    CSs1Page(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
