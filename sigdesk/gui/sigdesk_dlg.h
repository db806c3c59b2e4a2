// The console's windows on wxWidgets: the main window (dialog 102), the
// display options (dialog 144), the About box (dialog 100) and the tray icon.
// Positions are the dialog units of the layout, converted with the dialog's
// font as the platform does.
#pragma once

#include "sigdesk/console.h"

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/taskbar.h>

#include <memory>

namespace sigdesk
{

// Icons by resource id: 128 program, 134 all links in service, 139/140 blink.
wxIcon MakeIcon(int id);

class CDisplayFilterDlg : public wxDialog
{
  public:
    CDisplayFilterDlg(wxWindow* parent, const DisplayOptions& options);
    DisplayOptions options() const;
    wxCheckBox* box(int id) const;

  private:
    wxCheckBox* boxes_[7];
};

class CSigdeskAboutDlg : public wxDialog
{
  public:
    CSigdeskAboutDlg(wxWindow* parent, uint16_t start_lcid);
};

class CSigdeskDlg;

class SigdeskTray : public wxTaskBarIcon
{
  public:
    explicit SigdeskTray(CSigdeskDlg* dlg);

  private:
    void OnDoubleClick(wxTaskBarIconEvent&);
    CSigdeskDlg* dlg_;
};

class CSigdeskDlg : public wxDialog, public ConsoleUi
{
  public:
    enum
    {
        ID_TIMER1 = 1,
        ID_TIMER2009 = 2009
    };

    CSigdeskDlg(ModuleOps modules, Environment env, uint16_t start_lcid);
    ~CSigdeskDlg() override;

    // The start-up steps of OnInitDialog after the controls exist; false when
    // the program ends (the failure has been shown unless quiet).
    bool StartConsole(bool quiet = false);
    void SetEnglishCaptions();

    // Tray and window.
    int AddTrayIcon();
    int RemoveTrayIcon();
    void SetTrayIcon(int icon);
    void UpdateTrayIcon();
    void ShowFromTray();
    bool tray_accepted() const { return tray_accepted_; }
    int tray_picture() const { return tray_picture_; }

    // Handlers (also driven by tests).
    void OnTimer(wxTimerEvent&);
    void Tick();
    void ApplyFilter(const DisplayOptions& options);
    void OnClearLists(wxCommandEvent&);
    void Retranslate(bool sent);

    Console& console() { return *console_; }
    wxListCtrl* list(int id) const;
    wxTextCtrl* edit(int id) const;
    wxButton* button(int id) const;
    wxStaticText* server_address() const { return address_; }
    wxStatusBar* status_bar() const { return status_; }
    const std::string& last_box() const { return last_box_; }
    // Quiet: boxes are only recorded, and the close question is answered
    // with answer (OK when true).
    void set_quiet_boxes(bool quiet, bool answer = false)
    {
        quiet_boxes_ = quiet;
        quiet_answer_ = answer;
    }

    // ConsoleUi.
    void message_box(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void set_server_address(const std::string& text) override;
    void enable_gateway_button(bool enable) override;
    void set_clock_text(const std::string& text) override;
    void tray_step() override;

  private:
    wxPoint du(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
    wxSize dus(int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); }
    bool AskClose();
    void CloseOnQuestion();
    void OnClose(wxCloseEvent&);
    void OnOK(wxCommandEvent&);
    void OnCancel(wxCommandEvent&);
    void OnCharHook(wxKeyEvent&);
    void OnIconize(wxIconizeEvent&);
    void OnFilterSettings(wxCommandEvent&);
    void OnGatewaySwitch(wxCommandEvent&);
    void OnHideMessage(wxThreadEvent&);
    void OnDblclkTxList(wxListEvent&);
    void OnDblclkRxList(wxListEvent&);
    void OnSize(wxSizeEvent&);
    void LayoutStatusBar();

    std::unique_ptr<Console> console_;
    uint16_t start_lcid_;
    std::unique_ptr<ListSink> sinks_[6];
    wxListCtrl* lists_[6] = {};
    wxTextCtrl* tx_edit_ = nullptr;
    wxTextCtrl* rx_edit_ = nullptr;
    wxButton* filter_ = nullptr;
    wxButton* gateway_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* close_ = nullptr;
    wxStaticText* ip_label_ = nullptr;
    wxStaticText* address_ = nullptr;
    wxStatusBar* status_ = nullptr;
    wxTimer timer1_;
    wxTimer timer2009_;
    std::unique_ptr<SigdeskTray> tray_;
    bool tray_accepted_ = false;
    int tray_picture_ = 0;
    bool started_ = false;
    bool quiet_boxes_ = false;
    bool quiet_answer_ = false;
    std::string last_box_;
};

} // namespace sigdesk
