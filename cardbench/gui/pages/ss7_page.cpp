#include "pages/ss7_page.h"

#include "pages/page_controls.h"

namespace cardbench
{

namespace
{

const char kDefaultMsu[] = "8111010102020200111000";

} // namespace

CSs7Page::CSs7Page(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 136), timer_(this, ID_SEND_TIMER)
{
    auto* page = new wxBoxSizer(wxVERTICAL);
    auto* send = new wxStaticBoxSizer(wxVERTICAL, this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1323, "消息内容：", kDefaultMsu)->SetMaxLength(kMsuTextChars);
    AddEdit(this, row, 1334, "发送次数：", "1");
    AddButton(this, row, 1322, "KvdSs7_SendMsu");
    send->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1333, "每200ms发送", "1");
    AddLabel(this, row, "个");
    AddButton(this, row, 1325, "启动定时发送MSU");
    send->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddLabel(this, row, "错误信息：");
    AddLabel(this, row, "", 1348);
    send->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1536, "KvdSs7_GetMsu");
    row->Add(new wxTextCtrl(this, 1537, wxEmptyString, wxDefaultPosition, dus(300, 12)), 1, wxALL, 2);
    send->Add(row, 0, wxEXPAND);
    page->Add(send, 0, wxEXPAND | wxALL, 2);

    auto* mtp2 = new wxStaticBoxSizer(wxVERTICAL, this, U("MTP2消息"));
    row = new wxBoxSizer(wxHORIZONTAL);
    AddEdit(this, row, 1324, "消息内容：", kDefaultMsu)->SetMaxLength(kMsuTextChars);
    AddEdit(this, row, 1335, "LINK ID", "1");
    mtp2->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1307, "KvdSs7_SendMtp2Msu");
    AddButton(this, row, 1308, "KvdSs7_GetMtp2Msu");
    AddButton(this, row, 1309, "KvdSs7_GetMtp2State");
    AddButton(this, row, 1310, "KvdSs7_GetMaxMtp2Link");
    mtp2->Add(row);
    row = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, row, 1612, "KvdHdlc_GetMsu");
    AddButton(this, row, 1613, "KvdHdlc_StartRcv");
    mtp2->Add(row);
    AddLabel(this, mtp2, "", 1311);
    page->Add(mtp2, 0, wxEXPAND | wxALL, 2);
    SetSizer(page);

    Bind(wxEVT_BUTTON, &CSs7Page::OnButton, this);
    Bind(wxEVT_TIMER, &CSs7Page::OnTimer, this, ID_SEND_TIMER);
    timer_.Start(200);
}

void CSs7Page::StopTimers()
{
    timer_.Stop();
}

std::string CSs7Page::Text(int id) const
{
    return TextOf(FindWindow(id));
}

void CSs7Page::ShowText(int id, const std::string& text)
{
    wxWindow* w = FindWindow(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
        edit->ChangeValue(U(text));
    else
        w->SetLabel(U(text));
    Layout();
}

void CSs7Page::Tick()
{
    if (auto shown = core_.Tick())
        ShowText(1348, *shown);
}

void CSs7Page::OnButton(wxCommandEvent& e)
{
    std::optional<std::string> shown;
    int into = 1311;
    switch (e.GetId())
    {
    case 1322:
        shown = core_.SendPressed(Text(1323), Text(1334));
        into = 1348;
        break;
    case 1325:
    {
        const auto toggle = core_.ToggleTimedSend(Text(1323), Text(1333));
        FindWindow(1325)->SetLabel(U(toggle.caption));
        shown = toggle.error;
        into = 1348;
        break;
    }
    case 1536:
        shown = core_.GetMsu();
        into = 1537;
        break;
    case 1307:
        shown = core_.SendMtp2Msu(Text(1335), Text(1324));
        break;
    case 1308:
        shown = core_.GetMtp2Msu(Text(1335));
        break;
    case 1309:
        shown = core_.GetMtp2State(Text(1335));
        break;
    case 1310:
        shown = core_.GetMaxMtp2Link();
        break;
    case 1612:
        shown = core_.HdlcGetMsu();
        break;
    case 1613:
        core_.HdlcStartRcv();
        break;
    default:
        e.Skip();
        return;
    }
    if (shown)
        ShowText(into, *shown);
}

} // namespace cardbench
