#include "main_frame.h"

#include "cardbench/dialog_values.h"
#include "cardbench/program.h"
#include "cardbench_view.h"

#include <wx/artprov.h>

#include "kvkern.h"

namespace cardbench
{

namespace
{

wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, 100, U("关于 Cardbench"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION)), 0, wxALL, 8);
    row->Add(new wxStaticText(this, wxID_ANY, U("Cardbench 1.0 版")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
    sizer->Add(row);
    sizer->Add(new wxButton(this, wxID_OK, U("确定")), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);
}

CMainFrame::CMainFrame(Hooks& hooks)
    : wxFrame(nullptr, wxID_ANY, U("无标题 - Cardbench"), wxDefaultPosition, wxSize(1024, 768))
{
    auto* system = new wxMenu;
    system->Append(ID_EDIT_CONFIG_INI, U("修改kvcfg.ini(&O)\tCtrl+O"));
    system->Append(ID_RUN_CONFIG_TOOL, U("打开KVCFG.exe(&C)\tCtrl+B"));
    system->AppendCheckItem(ID_TOGGLE_TIMER, U("启动定时器"));
    system->Append(ID_APP_EXIT, U("退出(&X)\tCtrl+X"));
    auto* help = new wxMenu;
    help->Append(ID_APP_ABOUT, U("关于 Cardbench(&A)..."));
    auto* bar = new wxMenuBar;
    bar->Append(system, U("系统(&S)"));
    bar->Append(help, U("帮助(&H)"));
    SetMenuBar(bar);

    // A flat tool bar into which no button is ever loaded.
    CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL)->Realize();
    // The message pane and the key indicators.
    wxStatusBar* status = CreateStatusBar(4);
    const int widths[] = {-1, 40, 40, 40};
    status->SetStatusWidths(4, widths);
    status->SetStatusText(U("大写"), 1);
    status->SetStatusText(U("数字"), 2);
    status->SetStatusText(U("滚动"), 3);

    view_ = new CCardbenchView(this, hooks);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_MENU, &CMainFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleTimer, this, ID_TOGGLE_TIMER);
}

void CMainFrame::OnClose(wxCloseEvent&)
{
    view_->Shutdown();
    Destroy();
}

void CMainFrame::OnMenu(wxCommandEvent& e)
{
    switch (e.GetId())
    {
    case ID_EDIT_CONFIG_INI:
        view_->OnEditConfigIni();
        break;
    case ID_RUN_CONFIG_TOOL:
        view_->OnRunConfigTool();
        break;
    case ID_TOGGLE_TIMER:
        view_->OnToggleTimer();
        break;
    case ID_APP_EXIT:
        Close();
        break;
    case ID_APP_ABOUT:
    {
        CAboutDlg about(this);
        about.ShowModal();
        break;
    }
    default:
        e.Skip();
    }
}

void CMainFrame::OnUpdateToggleTimer(wxUpdateUIEvent& e)
{
    e.Check(g_bPolling != 0);
}

CMainFrame* StartCardbench(Hooks& hooks)
{
    g_nEnableResult = KvdSys_EnableBoard();
    if (g_nEnableResult != 0)
    {
        hooks.MessageBox(LastErrorText());
        return nullptr;
    }
    auto* frame = new CMainFrame(hooks);
    frame->Show();
    frame->Maximize();
    frame->view()->OnInitialUpdate();
    return frame;
}

} // namespace cardbench
