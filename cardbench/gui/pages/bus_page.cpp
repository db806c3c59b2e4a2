#include "pages/bus_page.h"

namespace cardbench
{

CBusPage::CBusPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 130) {}

} // namespace cardbench
