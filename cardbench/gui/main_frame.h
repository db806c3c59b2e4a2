// The main window: menu 128 with its accelerators, an empty tool bar, the
// status bar and the one view. Also the about box (dialog 100) and the
// program's start.
#pragma once

#include "cardbench/hooks.h"

#include <wx/wx.h>

namespace cardbench
{

class CCardbenchView;

// The commands of menu 128 (32775, 32776, 32778, 57664 and 57665 of the
// layout) under identifiers that the toolkit accepts.
enum MenuId
{
    ID_EDIT_CONFIG_INI = wxID_HIGHEST + 1,
    ID_RUN_CONFIG_TOOL = wxID_HIGHEST + 2,
    ID_TOGGLE_TIMER = wxID_HIGHEST + 3,
    ID_APP_ABOUT = wxID_ABOUT,
    ID_APP_EXIT = wxID_EXIT,
};

class CAboutDlg : public wxDialog
{
  public:
    explicit CAboutDlg(wxWindow* parent);
};

class CMainFrame : public wxFrame
{
  public:
    explicit CMainFrame(Hooks& hooks);
    CCardbenchView* view() const { return view_; }

  private:
    void OnClose(wxCloseEvent&);
    void OnMenu(wxCommandEvent&);
    void OnUpdateToggleTimer(wxUpdateUIEvent&);

    CCardbenchView* view_ = nullptr;
};

// The start-up of the program: the boards enabled, then the main window
// (maximised) with its view set up. nullptr when the enable fails: the
// library's text has been shown and no window exists.
CMainFrame* StartCardbench(Hooks& hooks);

} // namespace cardbench
