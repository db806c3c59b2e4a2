#include "pages/play_page.h"

namespace cardbench
{

CPlayPage::CPlayPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 150) {}

void CPlayPage::SetCurrentChannel(int ch) {}

void CPlayPage::SetPollFlag(int flag) {}

void CPlayPage::SetChannelRange(int all, int first, int last) {}

} // namespace cardbench
