#include "pages/ss1_page.h"

namespace cardbench
{

CSs1Page::CSs1Page(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 135) {}

} // namespace cardbench
