// Sigdesk: the console of the SS7 signalling server.
#include "sigdesk_dlg.h"

#include "sigdesk/strings.h"
#include "watchdog/watchdog.h"

namespace
{

class CSigdeskApp : public wxApp
{
  public:
    bool OnInit() override
    {
        // The machine's stand-in watchdog driver, available as a service image.
        watchdog::install();
        const uint16_t lcid = sigdesk::process_lcid();
        auto* dlg = new sigdesk::CSigdeskDlg(sigdesk::ModuleOps::system(), sigdesk::Environment{}, lcid);
        SetTopWindow(dlg);
        dlg->Show(true);
        if (!dlg->StartConsole())
        {
            dlg->Destroy();
            return true; // the loop ends with the window
        }
        return true;
    }
};

} // namespace

// The application macro defines an accessor this program does not use.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunused-function"
#endif
wxIMPLEMENT_APP(CSigdeskApp);
