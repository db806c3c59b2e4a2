#include "cardbench_view.h"

#include "cardbench/program.h"
#include "pages/basic_page.h"
#include "pages/bus_page.h"
#include "pages/conf_page.h"
#include "pages/dtmf_page.h"
#include "pages/event_page.h"
#include "pages/play_page.h"
#include "pages/record_page.h"
#include "pages/settings_page.h"
#include "pages/spy_page.h"
#include "pages/ss1_page.h"
#include "pages/ss7_page.h"

#include "kvkern.h"

#include <cstdlib>

namespace cardbench
{

namespace
{

wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

// The tab labels, in tab order.
const char* const kTabLabels[CCardbenchView::kPages] = {
    "基本函数", "放音函数", "录音函数", "7号信令函数", "会议函数", "设置",
    "总线函数", "DTMF函数", "监控",     "事件驱动",    "SS1函数",
};

} // namespace

// ---- list 1000 ---------------------------------------------------------------

ChannelListCtrl::ChannelListCtrl(wxWindow* parent, const ChannelList& cells)
    : wxListCtrl(parent, 1000, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL), cells_(cells)
{
    for (int c = 0; c < ChannelList::kColumns; ++c)
    {
        const ListColumn& col = ChannelList::column(c);
        AppendColumn(U(col.title), col.left ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT, col.width);
    }
}

wxString ChannelListCtrl::OnGetItemText(long item, long column) const
{
    return wxString::FromUTF8(cells_.cell(static_cast<int>(item), static_cast<int>(column)).c_str());
}

// ---- the view ------------------------------------------------------------------

CCardbenchView::CCardbenchView(wxWindow* parent, Hooks& hooks)
    : wxPanel(parent, 101), hooks_(hooks), ctx_(new PageContext{hooks, *this}), runs_(hooks, cells_),
      poll_(cells_, runs_), timer_(this, ID_POLL_TIMER)
{
    list_ = new ChannelListCtrl(this, cells_);
    channel_ = new wxChoice(this, 1001);
    all_ = new wxCheckBox(this, 1358, U("所有通道"));
    first_ = new wxTextCtrl(this, 1359, "0");
    last_ = new wxTextCtrl(this, 1360, "0");
    tabs_ = new wxNotebook(this, 1247);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(channel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(all_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(first_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(last_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 2, wxEXPAND | wxALL, 2);
    sizer->Add(row, 0, wxEXPAND);
    sizer->Add(tabs_, 3, wxEXPAND | wxALL, 2);
    SetSizer(sizer);

    Bind(wxEVT_TIMER, &CCardbenchView::OnTimer, this, ID_POLL_TIMER);
    tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CCardbenchView::OnSelchangeTab, this);
    channel_->Bind(wxEVT_CHOICE, &CCardbenchView::OnSelchangeCurCh, this);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &CCardbenchView::OnClickChannelList, this);
    all_->Bind(wxEVT_CHECKBOX, &CCardbenchView::OnAllChannels, this);
}

CCardbenchView::~CCardbenchView()
{
    Shutdown();
}

void CCardbenchView::OnInitialUpdate()
{
    g_nMaxCh = ReadMaxCh();

    // The pages in their creation order; each sees the channel count.
    basic_ = new CBasicPage(tabs_, *ctx_);
    play_ = new CPlayPage(tabs_, *ctx_);
    record_ = new CRecordPage(tabs_, *ctx_);
    event_ = new CEventPage(tabs_, *ctx_);
    ss7_ = new CSs7Page(tabs_, *ctx_);
    conf_ = new CConfPage(tabs_, *ctx_);
    dtmf_ = new CDtmfPage(tabs_, *ctx_);
    bus_ = new CBusPage(tabs_, *ctx_);
    ss1_ = new CSs1Page(tabs_, *ctx_);
    settings_ = new CSettingsPage(tabs_, *ctx_);
    spy_ = new CSpyPage(tabs_, *ctx_);

    // The same pages in tab order.
    pages_ = {
        basic_, play_, record_, ss7_, conf_, settings_, bus_, dtmf_, spy_, event_, ss1_,
    };
    for (int t = 0; t < kPages; ++t)
        tabs_->AddPage(pages_[static_cast<size_t>(t)], U(kTabLabels[t]), t == 0);

    FillChannels();
    g_nCurCh = 0;
    PushCurrentChannel();
    runs_.ResetAutoCalls();
    first_->ChangeValue("0");
    last_->ChangeValue(wxString::Format("%d", g_nMaxCh - 1));

    if (!timer_.Start(200))
    {
        hooks_.MessageBox("错误：启动主定时器失败，请退出一些应用程序后，重新启动Cardbench\n");
        wxTheApp->ExitMainLoop();
        return;
    }
    poll_.FillStateDuration();
    list_->Refresh();
}

void CCardbenchView::FillChannels()
{
    poll_.InitChannelList();
    list_->SetItemCount(cells_.rows());
    list_->Refresh();
    channel_->Clear();
    for (int ch = 0; ch < g_nMaxCh; ++ch)
        channel_->Append(wxString::Format("%d", ch));
    if (g_nMaxCh > 0)
        channel_->SetSelection(0);
}

void CCardbenchView::ChannelCountChanged()
{
    FillChannels();
    if (g_nCurCh >= g_nMaxCh)
        g_nCurCh = 0;
    for (CPage* p : pages_)
        p->ChannelCountChanged();
    // No page keeps a channel or a range beyond the new count.
    if (g_nCurCh < static_cast<int>(channel_->GetCount()))
        channel_->SetSelection(g_nCurCh);
    PushCurrentChannel();
    PushChannelRange();
}

void CCardbenchView::PushCurrentChannel()
{
    if (g_nCurCh < cells_.rows())
        list_->EnsureVisible(g_nCurCh);
    basic_->SetCurrentChannel(g_nCurCh);
    play_->SetCurrentChannel(g_nCurCh);
    record_->ShowChannelParams(g_nCurCh);
    event_->SetCurrentChannel(g_nCurCh);
    dtmf_->SetCurrentChannel(g_nCurCh);
    ss7_->SetCurrentChannel(g_nCurCh);
}

void CCardbenchView::OnSelchangeCurCh(wxCommandEvent&)
{
    const int sel = channel_->GetSelection();
    if (sel < 0) // an empty combo
        return;
    g_nCurCh = sel;
    PushCurrentChannel();
}

void CCardbenchView::OnClickChannelList(wxListEvent&)
{
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0 && row < static_cast<long>(channel_->GetCount()))
    {
        channel_->SetSelection(static_cast<int>(row));
        g_nCurCh = static_cast<int>(row);
    }
    PushCurrentChannel();
}

void CCardbenchView::OnToggleTimer()
{
    g_bPolling = !g_bPolling;
    basic_->SetPollFlag(g_bPolling);
    play_->SetPollFlag(g_bPolling);
    record_->SetPollFlag(g_bPolling);
}

void CCardbenchView::OnAllChannels(wxCommandEvent&)
{
    PushChannelRange();
}

void CCardbenchView::PushChannelRange()
{
    const ChannelRange r = ClampRange(all_->GetValue(), std::atoi(first_->GetValue().utf8_str()),
                                      std::atoi(last_->GetValue().utf8_str()), g_nMaxCh);
    basic_->SetChannelRange(r.all, r.first, r.last);
    play_->SetChannelRange(r.all, r.first, r.last);
    record_->SetChannelRange(r.all, r.first, r.last);
}

void CCardbenchView::Shutdown()
{
    if (shut_)
        return;
    shut_ = true;
    timer_.Stop();
    for (CPage* p : pages_)
        if (p != nullptr)
            p->StopTimers();
    for (CPage* p : pages_)
        if (p != nullptr)
            p->CleanUp();
    if (g_nEnableResult == 0)
        KvdSys_DisableBoard();
}

void CCardbenchView::OnSelchangeTab(wxBookCtrlEvent& e)
{
    e.Skip();
}

void CCardbenchView::Tick()
{
    poll_.OnTimer();
    // Only the rows that changed are drawn again (and only where visible).
    for (int row : cells_.TakeChangedRows())
        list_->RefreshItem(row);
}

void CCardbenchView::OnEditConfigIni()
{
    hooks_.RunAndWait(EditConfigCommand(hooks_.CurrentDirectory()));
}

void CCardbenchView::OnRunConfigTool()
{
    if (!hooks_.RunAndWait(ConfigToolCommand(hooks_.CurrentDirectory())))
        hooks_.MessageBox("在当前目录下没有找到KvConfig.exe程序！");
}

} // namespace cardbench
