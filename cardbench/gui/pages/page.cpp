#include "pages/page.h"

namespace cardbench
{

CPage::CPage(wxWindow* parent, PageContext& ctx, int dialog_id)
    : wxPanel(parent, dialog_id), hooks_(ctx.hooks), view_(ctx.view), dialog_id_(dialog_id)
{
}

} // namespace cardbench
