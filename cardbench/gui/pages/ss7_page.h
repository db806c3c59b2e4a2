// The SS7 page: MSUs and MTP2 links by hand (dialog 136).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CSs7Page : public CPage
{
  public:
    CSs7Page(wxWindow* parent, PageContext& ctx);

    // From the view.
    void SetCurrentChannel(int ch);
};

} // namespace cardbench
