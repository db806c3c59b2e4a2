#include "pages/conf_page.h"

namespace cardbench
{

CConfPage::CConfPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 131) {}

} // namespace cardbench
