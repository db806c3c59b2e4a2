// The settings page: DTMF timing, tones and voice energy (dialog 132).
#pragma once

#include "pages/page.h"

namespace cardbench
{

class CSettingsPage : public CPage
{
  public:
    CSettingsPage(wxWindow* parent, PageContext& ctx);
};

} // namespace cardbench
