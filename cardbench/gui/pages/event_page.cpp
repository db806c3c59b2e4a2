#include "pages/event_page.h"

namespace cardbench
{

CEventPage::CEventPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 155) {}

void CEventPage::SetCurrentChannel(int ch) {}

} // namespace cardbench
