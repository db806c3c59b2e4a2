#include "pages/event_page.h"

#include "pages/page_controls.h"

#include <mutex>

namespace cardbench
{

wxDEFINE_EVENT(EVT_KVD_EVENT, KvdEvent);

KvdEvent::KvdEvent(int code, uint32_t w, uint32_t l) : wxEvent(0, EVT_KVD_EVENT), code_(code), w_(w), l_(l) {}

namespace
{

// Where the library's posts go: the page while it exists. The library
// calls it on its own thread; the lock keeps the page from going away in
// the middle of a post.
struct EventTarget
{
    std::mutex lock;
    wxEvtHandler* page = nullptr;
} g_target;

void PostToPage(void* context, uint32_t message, uint32_t w, uint32_t l)
{
    auto* target = static_cast<EventTarget*>(context);
    std::lock_guard hold(target->lock);
    if (target->page == nullptr || message < static_cast<uint32_t>(KVD_EVT_BASE))
        return;
    // Queued in posting order; handled on the GUI thread.
    wxQueueEvent(target->page, new KvdEvent(static_cast<int>(message - KVD_EVT_BASE), w, l));
}

void Detach(wxEvtHandler* page)
{
    std::lock_guard hold(g_target.lock);
    if (g_target.page == page)
        g_target.page = nullptr;
}

} // namespace

CEventPage::CEventPage(wxWindow* parent, PageContext& ctx) : CPage(parent, ctx, 155)
{
    list_ = new RowsList(this, 1250,
                         [this](long row, long col)
                         {
                             if (row >= static_cast<long>(core_.rows().size()))
                                 return std::string();
                             const EventCore::Row& r = core_.rows()[static_cast<size_t>(row)];
                             return col == 0 ? r.event : col == 1 ? r.w : r.l;
                         });
    list_->AppendColumn("Event", wxLIST_FORMAT_LEFT, 160);
    list_->AppendColumn("wParam", wxLIST_FORMAT_LEFT, 80);
    list_->AppendColumn("lParam", wxLIST_FORMAT_LEFT, 80);

    auto* filters = new wxStaticBoxSizer(wxVERTICAL, this, U("事件过滤"));
    auto* boxes = new wxGridSizer(4);
    for (const FilterBox& b : FilterBoxes())
    {
        AddCheck(filters->GetStaticBox(), boxes, b.id, b.caption);
        Bind(wxEVT_CHECKBOX, &CEventPage::OnFilter, this, b.id);
    }
    filters->Add(boxes);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    AddButton(this, buttons, 1273, "清空列表");
    AddButton(this, buttons, 1338, "KvdSys_StartTimer");

    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(filters, 0, wxALL, 2);
    side->Add(buttons, 0, wxALL, 2);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 2);
    sizer->Add(side, 0);
    SetSizer(sizer);

    Bind(EVT_KVD_EVENT, &CEventPage::OnKvdEvent, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            core_.ClearList();
            list_->SetItemCount(0);
            list_->Refresh();
        },
        1273);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { core_.StartTimer(); }, 1338);

    {
        std::lock_guard hold(g_target.lock);
        g_target.page = this;
    }
    core_.SetUp(PostToPage, &g_target);
}

CEventPage::~CEventPage()
{
    Detach(this);
}

wxListCtrl* CEventPage::list() const
{
    return list_;
}

void CEventPage::CleanUp()
{
    KvdEvt_FilterSet(KVD_EVT_ALL_CODES, KVD_EVT_ALL_CHANNELS, 0);
    Detach(this);
}

void CEventPage::OnKvdEvent(KvdEvent& e)
{
    const size_t before = core_.rows().size();
    const bool added = core_.OnEvent(e.code(), e.w(), e.l());
    if (core_.rows().size() < before)
        list_->Refresh();
    list_->SetItemCount(static_cast<long>(core_.rows().size()));
    if (added)
    {
        const long row = static_cast<long>(core_.rows().size()) - 1;
        list_->RefreshItem(row);
        list_->EnsureVisible(row);
    }
}

void CEventPage::OnFilter(wxCommandEvent& e)
{
    core_.OnFilter(e.GetId(), e.IsChecked());
}

} // namespace cardbench
