#include "pages/spy_page.h"

namespace cardbench
{

CSpyPage::CSpyPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 145) {}

} // namespace cardbench
