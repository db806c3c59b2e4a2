#include "pages/dtmf_page.h"

namespace cardbench
{

CDtmfPage::CDtmfPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 165) {}

void CDtmfPage::SetCurrentChannel(int ch) {}

} // namespace cardbench
