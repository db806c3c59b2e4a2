#include "pages/settings_page.h"

namespace cardbench
{

CSettingsPage::CSettingsPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 132) {}

} // namespace cardbench
