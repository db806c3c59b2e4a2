#include "wx_hooks.h"

#include <wx/wx.h>
#include <wx/filedlg.h>

#include <chrono>

namespace cardbench
{

void WxHooks::MessageBox(const std::string& text, const std::string& caption)
{
    wxMessageBox(wxString::FromUTF8(text.c_str()),
                 caption.empty() ? wxString("Cardbench") : wxString::FromUTF8(caption.c_str()), wxOK,
                 wxTheApp->GetTopWindow());
}

std::string WxHooks::ChooseFile(bool open, const std::string& filter, const std::string& initial)
{
    wxFileDialog dlg(wxTheApp->GetTopWindow(), wxEmptyString, wxEmptyString,
                     wxString::FromUTF8(initial.c_str()), wxString::FromUTF8(filter.c_str()),
                     open ? wxFD_OPEN : wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return {};
    return dlg.GetPath().utf8_string();
}

bool WxHooks::RunAndWait(const std::string& command_line)
{
    // The window does not react until the program ends.
    return wxExecute(wxString::FromUTF8(command_line.c_str()), wxEXEC_SYNC) != -1;
}

uint32_t WxHooks::TickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string WxHooks::CurrentDirectory()
{
    return wxGetCwd().utf8_string();
}

} // namespace cardbench
