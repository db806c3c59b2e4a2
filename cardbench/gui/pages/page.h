// One page of the view's notebook: a panel over its dialog layout, created
// by the view as a child of the notebook in the program's creation order.
#pragma once

#include "cardbench/hooks.h"

#include <wx/wx.h>

namespace cardbench
{

class CCardbenchView;

// What a page is given at its creation.
struct PageContext
{
    Hooks& hooks;
    CCardbenchView& view;
};

class CPage : public wxPanel
{
  public:
    CPage(wxWindow* parent, PageContext& ctx, int dialog_id);

    int dialog_id() const { return dialog_id_; }

    // Shutdown, in this order over all pages, before the boards are
    // disabled: every page stops its timers, then every page gives up what
    // it handed to the library (plays, records, buffers).
    virtual void StopTimers() {}
    virtual void CleanUp() {}

    // An enable from the basic page changed g_nMaxCh: the page sizes what
    // it shows per channel again.
    virtual void ChannelCountChanged() {}

  protected:
    // Dialog units of the layout, converted with the page's font.
    wxPoint du(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
    wxSize dus(int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); }
    static wxString U(const char* s) { return wxString::FromUTF8(s); }
    static wxString U(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

    Hooks& hooks_;
    CCardbenchView& view_;

  private:
    int dialog_id_;
};

} // namespace cardbench
