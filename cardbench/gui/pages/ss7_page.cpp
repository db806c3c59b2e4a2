#include "pages/ss7_page.h"

namespace cardbench
{

CSs7Page::CSs7Page(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 136) {}

void CSs7Page::SetCurrentChannel(int ch) {}

} // namespace cardbench
