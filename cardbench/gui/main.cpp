// Cardbench, the board exerciser.
#include "main_frame.h"
#include "wx_hooks.h"

namespace
{

class CCardbenchApp : public wxApp
{
  public:
    bool OnInit() override
    {
        frame_ = cardbench::StartCardbench(hooks_);
        if (frame_ == nullptr)
            return false;
        SetTopWindow(frame_);
        return true;
    }

  private:
    cardbench::WxHooks hooks_;
    cardbench::CMainFrame* frame_ = nullptr;
};

} // namespace

// The application macro defines an accessor this program does not use.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunused-function"
#endif
wxIMPLEMENT_APP(CCardbenchApp);
