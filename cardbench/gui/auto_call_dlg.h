// Dialog 138 "呼叫测试": the parameters of an automatic call-in or call-out
// run. OK starts the run on the runs' records.
#pragma once

#include "cardbench/auto_call.h"

#include <wx/wx.h>

namespace cardbench
{

class CAutoCallParamDlg : public wxDialog
{
  public:
    enum Mode
    {
        kCallIn,
        kCallOut
    };
    CAutoCallParamDlg(wxWindow* parent, AutoCalls& runs, Mode mode);

    // OK: the run starts; false (the dialog stays) when the range is refused.
    bool Apply();

    wxWindow* control(int id) const { return FindWindow(id); }
    void OnAutoSearchIdle(wxCommandEvent&);
    void OnFixedChannels(wxCommandEvent&);

  private:
    void OnOK(wxCommandEvent&);
    int Number(int id) const;
    bool Ticked(int id) const;
    void EnableControls(std::initializer_list<int> ids, bool on);

    AutoCalls& runs_;
    Mode mode_;
};

} // namespace cardbench
