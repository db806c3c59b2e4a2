// The console's icons, drawn: a round badge with the signalling number.
#include "sigdesk_dlg.h"

#include <wx/dcmemory.h>

namespace sigdesk
{

wxIcon MakeIcon(int id)
{
    wxColour fill;
    switch (id)
    {
    case 134:
        fill = wxColour(0, 160, 60);
        break; // all links in service
    case 139:
        fill = wxColour(200, 30, 30);
        break; // blink, first picture
    case 140:
        fill = wxColour(230, 170, 0);
        break; // blink, second picture
    default:
        fill = wxColour(30, 80, 180);
        break; // 128, the program
    }
    wxBitmap bmp(32, 32, 32);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(255, 255, 255)));
        dc.Clear();
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(wxColour(20, 20, 20), 1));
        dc.DrawEllipse(1, 1, 30, 30);
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(wxFont(wxFontInfo(14).Bold()));
        const wxString label = "7";
        wxSize ext = dc.GetTextExtent(label);
        dc.DrawText(label, (32 - ext.x) / 2, (32 - ext.y) / 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(bmp);
    return icon;
}

} // namespace sigdesk
