#include "pages/basic_page.h"

namespace cardbench
{

CBasicPage::CBasicPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 153) {}

} // namespace cardbench
