#include "sigdesk_dlg.h"

#include "sigdesk/strings.h"

#include "win32/dll.h"

#include <algorithm>

namespace sigdesk
{

namespace
{

const char kProgramName[] = "Sigdesk";

wxString U(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}
wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

wxFont DialogFont()
{
    // 9-point dialog font; a face with the CJK glyphs where there is one.
    wxFont f(wxFontInfo(9).FaceName("WenQuanYi Zen Hei"));
    if (!f.IsOk())
        f = wxFont(wxFontInfo(9));
    return f;
}

// A report-view list behind the console's ListSink. The column widths are
// those of the Chinese texts; in English a column is widened to every text
// it would clip otherwise (a title or a cell shows its text within the
// column's width less 8 pixels).
class WxList : public ListSink
{
  public:
    explicit WxList(wxListCtrl* list) : list_(list) {}
    void add_column(const std::string& title, int width) override
    {
        list_->AppendColumn(U(title), wxLIST_FORMAT_LEFT, width);
        fit(list_->GetColumnCount() - 1, title);
    }
    void insert_row(int row, const std::string& text) override
    {
        list_->InsertItem(row, U(text));
        fit(0, text);
    }
    void set_text(int row, int column, const std::string& text) override
    {
        if (row >= 0 && row < list_->GetItemCount() && column < list_->GetColumnCount())
        {
            list_->SetItem(row, column, U(text));
            fit(column, text);
        }
    }
    void delete_all() override { list_->DeleteAllItems(); }
    void ensure_visible(int row) override
    {
        if (row >= 0 && row < list_->GetItemCount())
            list_->EnsureVisible(row);
    }
    int row_count() const override { return list_->GetItemCount(); }

  private:
    void fit(int column, const std::string& text)
    {
        if (!english() || text.empty())
            return;
        const int needed = list_->GetTextExtent(U(text)).x + kTextMargin;
        if (needed > list_->GetColumnWidth(column))
            list_->SetColumnWidth(column, needed);
    }
    static constexpr int kTextMargin = 8;
    wxListCtrl* list_;
};

wxDEFINE_EVENT(EVT_HIDE_AT_START, wxThreadEvent);

} // namespace

// ---- dialog 144 ------------------------------------------------------------

CDisplayFilterDlg::CDisplayFilterDlg(wxWindow* parent, const DisplayOptions& o)
{
    SetFont(DialogFont());
    Create(parent, wxID_ANY, U("消息显示控制"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetClientSize(ConvertDialogToPixels(wxSize(140, 175)));
    const struct
    {
        int id;
        const char* caption;
        bool on;
    } items[7] = {{1033, "显示发到对端消息", o.show_sent},  {1034, "显示接收端消息", o.show_received},
                  {1035, "显示SNT消息", o.show_snt},        {1036, "显示SNM消息", o.show_snm},
                  {1037, "自动翻译消息", o.auto_translate}, {1038, "显示的消息写入文件", o.write_to_file},
                  {1039, "显示DCP和OPC", o.point_codes}};
    // Each box on its row of 87 x 10 units; where the toolkit needs more for
    // the box and its caption it gets that, centred on the row, so that it is
    // never given less than it draws in.
    for (int i = 0; i < 7; ++i)
    {
        const wxRect row(ConvertDialogToPixels(wxPoint(23, 17 + 17 * i)),
                         ConvertDialogToPixels(wxSize(87, 10)));
        boxes_[i] = new wxCheckBox(this, items[i].id, U(items[i].caption), row.GetPosition());
        const wxSize best = boxes_[i]->GetBestSize();
        const wxSize size(std::max(row.width, best.x), std::max(row.height, best.y));
        boxes_[i]->SetSize(row.x, row.y - (size.y - row.height) / 2, size.x, size.y);
        boxes_[i]->SetValue(items[i].on);
    }
    auto* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(7, 145)),
                            ConvertDialogToPixels(wxSize(50, 14)));
    new wxButton(this, wxID_CANCEL, "Cancel", ConvertDialogToPixels(wxPoint(83, 145)),
                 ConvertDialogToPixels(wxSize(50, 14)));
    ok->SetDefault();
}

wxCheckBox* CDisplayFilterDlg::box(int id) const
{
    return boxes_[id - 1033];
}

DisplayOptions CDisplayFilterDlg::options() const
{
    DisplayOptions o;
    o.show_sent = box(1033)->GetValue();
    o.show_received = box(1034)->GetValue();
    o.show_snt = box(1035)->GetValue();
    o.show_snm = box(1036)->GetValue();
    o.auto_translate = box(1037)->GetValue();
    o.write_to_file = box(1038)->GetValue();
    o.point_codes = box(1039)->GetValue();
    return o;
}

// ---- dialog 100 ------------------------------------------------------------

CSigdeskAboutDlg::CSigdeskAboutDlg(wxWindow* parent, uint16_t start_lcid)
{
    SetFont(DialogFont());
    Create(parent, wxID_ANY, U("关于 Sigdesk"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetClientSize(ConvertDialogToPixels(wxSize(248, 107)));
    new wxStaticBitmap(this, wxID_ANY, wxBitmap(MakeIcon(128)), ConvertDialogToPixels(wxPoint(11, 17)));
    auto* name = new wxStaticText(this, 1024, U("No.7信令服务器"), ConvertDialogToPixels(wxPoint(45, 17)));
    new wxStaticText(this, 1025, "", ConvertDialogToPixels(wxPoint(45, 39)));
    new wxStaticText(this, 1026, "", ConvertDialogToPixels(wxPoint(45, 59)));
    auto* ok = new wxButton(this, wxID_OK, U("确定"), ConvertDialogToPixels(wxPoint(96, 78)),
                            ConvertDialogToPixels(wxSize(50, 14)));
    if (start_lcid != kLangChinese)
    {
        SetTitle("About Sigdesk");
        name->SetLabel("Sigdesk");
        ok->SetLabel("OK");
    }
}

// ---- tray ------------------------------------------------------------------

SigdeskTray::SigdeskTray(CSigdeskDlg* dlg) : dlg_(dlg)
{
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, &SigdeskTray::OnDoubleClick, this);
}

void SigdeskTray::OnDoubleClick(wxTaskBarIconEvent&)
{
    dlg_->ShowFromTray();
}

// ---- main window -----------------------------------------------------------

CSigdeskDlg::CSigdeskDlg(ModuleOps modules, Environment env, uint16_t start_lcid)
    : console_(std::make_unique<Console>(std::move(modules), std::move(env))), start_lcid_(start_lcid),
      timer1_(this, ID_TIMER1), timer2009_(this, ID_TIMER2009)
{
    SetFont(DialogFont());
    Create(nullptr, 102, U("7号信令监控服务器"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    const wxSize client = dus(548, 349);

    struct ListSpec
    {
        int id, x, y, w, h;
    } specs[6] = {{1001, 275, 33, 255, 83},  {1004, 17, 119, 255, 83}, {1005, 17, 33, 255, 83},
                  {1006, 275, 119, 255, 83}, {1013, 17, 205, 255, 62}, {1020, 275, 205, 255, 62}};
    for (int i = 0; i < 6; ++i)
    {
        lists_[i] = new wxListCtrl(this, specs[i].id, du(specs[i].x, specs[i].y), dus(specs[i].w, specs[i].h),
                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
        sinks_[i] = std::make_unique<WxList>(lists_[i]);
    }
    ip_label_ = new wxStaticText(this, 1023, U("服务器IP:"), du(17, 17), dus(48, 8));
    address_ = new wxStaticText(this, 1017, "xxx", du(73, 17), dus(62, 8));
    new wxStaticText(this, wxID_ANY, U("对发送的MSU翻译"), du(17, 276), dus(67, 12));
    tx_edit_ = new wxTextCtrl(this, 1034, "", du(95, 274), dus(433, 14), wxTE_READONLY);
    new wxStaticText(this, wxID_ANY, U("对接受的MSU翻译"), du(17, 297), dus(67, 12));
    rx_edit_ = new wxTextCtrl(this, 1035, "", du(95, 296), dus(433, 14), wxTE_READONLY);
    filter_ = new wxButton(this, 1032, U("消息显示过滤设置"), du(34, 318), dus(79, 14));
    gateway_ = new wxButton(this, 1019, U("网关切换"), du(171, 318), dus(79, 14));
    clear_ = new wxButton(this, 1031, U("清     除"), du(318, 318), dus(79, 14));
    close_ = new wxButton(this, wxID_OK, U("关     闭"), du(434, 318), dus(79, 14));

    status_ = new wxStatusBar(this, wxID_ANY, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
    status_->SetBackgroundColour(wxColour(200, 200, 200));
    SetClientSize(client.x, client.y + status_->GetSize().y);
    LayoutStatusBar();

    SetIcon(MakeIcon(128));

    Bind(wxEVT_TIMER, &CSigdeskDlg::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &CSigdeskDlg::OnClose, this);
    Bind(wxEVT_BUTTON, &CSigdeskDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CSigdeskDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CSigdeskDlg::OnFilterSettings, this, 1032);
    Bind(wxEVT_BUTTON, &CSigdeskDlg::OnGatewaySwitch, this, 1019);
    Bind(wxEVT_BUTTON, &CSigdeskDlg::OnClearLists, this, 1031);
    Bind(wxEVT_CHAR_HOOK, &CSigdeskDlg::OnCharHook, this);
    Bind(wxEVT_ICONIZE, &CSigdeskDlg::OnIconize, this);
    Bind(wxEVT_SIZE, &CSigdeskDlg::OnSize, this);
    Bind(EVT_HIDE_AT_START, &CSigdeskDlg::OnHideMessage, this);
    lists_[2]->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSigdeskDlg::OnDblclkTxList, this);
    lists_[1]->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSigdeskDlg::OnDblclkRxList, this);

    // OnCreate: hide as soon as the loop runs (when the tray takes the icon),
    // and add the tray icon.
    AddTrayIcon();
    QueueEvent(new wxThreadEvent(EVT_HIDE_AT_START));
}

CSigdeskDlg::~CSigdeskDlg()
{
    timer1_.Stop();
    timer2009_.Stop();
    if (started_)
        console_->shutdown();
    RemoveTrayIcon();
}

void CSigdeskDlg::LayoutStatusBar()
{
    const wxSize client = GetClientSize();
    const int h = status_->GetSize().y;
    status_->SetSize(0, client.y - h, client.x, h);
    status_->SetFieldsCount(2);
    int widths[2] = {std::max(10, client.x - 100), -1};
    status_->SetStatusWidths(2, widths);
}

void CSigdeskDlg::OnSize(wxSizeEvent& e)
{
    if (status_)
        LayoutStatusBar();
    e.Skip();
}

void CSigdeskDlg::SetEnglishCaptions()
{
    SetTitle("No.7 signaling server");
    ip_label_->SetLabel("server IP:");
    address_->SetLabel("xxx");
    close_->SetLabel("Close");
}

bool CSigdeskDlg::StartConsole(bool quiet)
{
    quiet_boxes_ = quiet;
    // 2. The language, as found at start.
    set_text_language(start_lcid_);
    if (start_lcid_ != kLangChinese)
        SetEnglishCaptions();
    // 3. The windows of this platform have no system menu to extend: F1 opens
    // the About box instead. 4. The icon is set at creation.
    console_->bind(sinks_[0].get(), sinks_[1].get(), sinks_[2].get(), sinks_[3].get(), sinks_[4].get(),
                   sinks_[5].get(), this);
    StartResult r = console_->start();
    started_ = true;
    if (!r.ok)
    {
        message_box(r.text, r.caption, r.icon);
        return false;
    }
    // 17 to 19: timers and status bar.
    timer1_.Start(100);
    status_->SetStatusText(U(S(193)), 0);
    status_->SetStatusText(U(S(194)), 1);
    timer2009_.Start(1000);
    return true;
}

void CSigdeskDlg::message_box(const std::string& text, const std::string& caption, BoxIcon icon)
{
    last_box_ = text;
    if (quiet_boxes_)
        return;
    long style = wxOK;
    if (icon == BoxIcon::Stop)
        style |= wxICON_ERROR;
    else if (icon == BoxIcon::Exclamation)
        style |= wxICON_EXCLAMATION;
    else if (icon == BoxIcon::Information)
        style |= wxICON_INFORMATION;
    wxMessageBox(U(text), U(caption.empty() ? std::string(kProgramName) : caption), style, this);
}

void CSigdeskDlg::set_server_address(const std::string& text)
{
    address_->SetLabel(U(text));
}
void CSigdeskDlg::enable_gateway_button(bool enable)
{
    gateway_->Enable(enable);
}
void CSigdeskDlg::set_clock_text(const std::string& text)
{
    status_->SetStatusText(U(text), 1);
}

void CSigdeskDlg::tray_step()
{
    if (tray_accepted_)
        UpdateTrayIcon();
    else
        AddTrayIcon();
}

int CSigdeskDlg::AddTrayIcon()
{
    if (!wxTaskBarIcon::IsAvailable())
        return 1;
    if (!tray_)
        tray_ = std::make_unique<SigdeskTray>(this);
    tray_accepted_ = tray_->SetIcon(MakeIcon(128), U(S(177)));
    if (tray_accepted_)
        tray_picture_ = 128;
    return 1;
}

int CSigdeskDlg::RemoveTrayIcon()
{
    if (tray_ && tray_accepted_)
        tray_->RemoveIcon();
    tray_accepted_ = false;
    tray_.reset();
    return 1;
}

void CSigdeskDlg::SetTrayIcon(int icon)
{
    tray_picture_ = icon;
    if (tray_ && tray_accepted_)
        tray_->SetIcon(MakeIcon(icon), U(S(177)));
}

void CSigdeskDlg::UpdateTrayIcon()
{
    SS7_SERVER_INFO* s = console_->server();
    if (s == nullptr)
        return;
    if (int icon = console_->tray().step(s->ucLinkInService, s->ucLinkNum))
        SetTrayIcon(icon);
}

void CSigdeskDlg::ShowFromTray()
{
    Show(true);
    Raise();
    SetFocus();
}

void CSigdeskDlg::OnHideMessage(wxThreadEvent&)
{
    // Without a notification area the window would be unreachable: it then
    // stays shown.
    if (tray_accepted_)
        Hide();
}

void CSigdeskDlg::OnIconize(wxIconizeEvent& e)
{
    if (e.IsIconized() && tray_accepted_)
    {
        Iconize(false);
        Hide();
        return;
    }
    e.Skip();
}

void CSigdeskDlg::OnTimer(wxTimerEvent&)
{
    Tick();
}
void CSigdeskDlg::Tick()
{
    console_->on_tick();
}

bool CSigdeskDlg::AskClose()
{
    last_box_ = S(105);
    const bool ok =
        quiet_boxes_ ? quiet_answer_
                     : wxMessageBox(U(S(105)), U(S(104)), wxOK | wxCANCEL | wxICON_EXCLAMATION, this) == wxOK;
    if (!ok)
        return false;
    console_->close_confirmed();
    return true;
}

void CSigdeskDlg::OnClose(wxCloseEvent& e)
{
    if (e.CanVeto() && !AskClose())
    {
        e.Veto();
        return;
    }
    Destroy();
}

void CSigdeskDlg::OnOK(wxCommandEvent&)
{
    CloseOnQuestion();
}

void CSigdeskDlg::CloseOnQuestion()
{
    if (AskClose())
        Destroy();
}

void CSigdeskDlg::OnCancel(wxCommandEvent&) {} // Esc does not close the window

void CSigdeskDlg::OnCharHook(wxKeyEvent& e)
{
    if (e.GetKeyCode() == WXK_ESCAPE)
        return;
    // Enter is the OK button's, except on a button that has the focus,
    // which Enter presses.
    if ((e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) &&
        dynamic_cast<wxButton*>(FindFocus()) == nullptr)
    {
        CloseOnQuestion();
        return;
    }
    if (e.GetKeyCode() == WXK_F1)
    {
        CSigdeskAboutDlg about(this, start_lcid_);
        about.ShowModal();
        return;
    }
    e.Skip();
}

void CSigdeskDlg::ApplyFilter(const DisplayOptions& options)
{
    if (!console_->apply_options(options))
        message_box(S(179), S(180), BoxIcon::Exclamation);
}

void CSigdeskDlg::OnFilterSettings(wxCommandEvent&)
{
    CDisplayFilterDlg dlg(this, console_->options());
    if (dlg.ShowModal() == wxID_OK)
        ApplyFilter(dlg.options());
}

void CSigdeskDlg::OnGatewaySwitch(wxCommandEvent&)
{
    if (!console_->gateway_switch())
        message_box(S(178), "", BoxIcon::None);
}

void CSigdeskDlg::OnClearLists(wxCommandEvent&)
{
    console_->clear_lists();
}

void CSigdeskDlg::Retranslate(bool sent)
{
    wxListCtrl* list = sent ? lists_[2] : lists_[1];
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    std::string line;
    switch (console_->retranslate(list->GetItemText(row).utf8_string(), &line))
    {
    case Retranslation::AutoOn:
        message_box("已经定义自动翻译！", "", BoxIcon::None);
        return;
    case Retranslation::Failed:
        message_box("转化失败！", "", BoxIcon::None);
        return;
    case Retranslation::Done:
        (sent ? tx_edit_ : rx_edit_)->SetValue(U(line));
        return;
    }
}

void CSigdeskDlg::OnDblclkTxList(wxListEvent&)
{
    Retranslate(true);
}
void CSigdeskDlg::OnDblclkRxList(wxListEvent&)
{
    Retranslate(false);
}

wxListCtrl* CSigdeskDlg::list(int id) const
{
    for (auto* l : lists_)
        if (l->GetId() == id)
            return l;
    return nullptr;
}

wxTextCtrl* CSigdeskDlg::edit(int id) const
{
    return id == 1034 ? tx_edit_ : id == 1035 ? rx_edit_ : nullptr;
}

wxButton* CSigdeskDlg::button(int id) const
{
    switch (id)
    {
    case 1032:
        return filter_;
    case 1019:
        return gateway_;
    case 1031:
        return clear_;
    case 1:
        return close_;
    default:
        return nullptr;
    }
}

} // namespace sigdesk
