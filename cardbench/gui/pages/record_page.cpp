#include "pages/record_page.h"

namespace cardbench
{

CRecordPage::CRecordPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 151) {}

void CRecordPage::ShowChannelParams(int ch) {}

void CRecordPage::SetPollFlag(int flag) {}

void CRecordPage::SetChannelRange(int all, int first, int last) {}

} // namespace cardbench
