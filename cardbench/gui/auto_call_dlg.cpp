#include "auto_call_dlg.h"

#include <cstdlib>

namespace cardbench
{

namespace
{

wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

} // namespace

CAutoCallParamDlg::CAutoCallParamDlg(wxWindow* parent, AutoCalls& runs, Mode mode)
    : wxDialog(parent, 138, U("呼叫测试")), runs_(runs), mode_(mode)
{
    auto edit = [this](int id, int value)
    { return new wxTextCtrl(this, id, wxString::Format("%d", value), wxDefaultPosition, wxSize(60, -1)); };
    auto labelled = [this](wxSizer* s, const char* label, wxWindow* w, const char* unit = nullptr)
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, U(label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        row->Add(w, 0, wxALIGN_CENTER_VERTICAL);
        if (unit)
            row->Add(new wxStaticText(this, wxID_ANY, U(unit)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        s->Add(row, 0, wxALL, 2);
    };

    auto* in = new wxStaticBoxSizer(wxVERTICAL, this, U("自动呼入测试参数"));
    labelled(in, "起始通道:", edit(1334, 0));
    labelled(in, "结束通道:", edit(1335, g_nMaxCh - 1));
    in->Add(new wxCheckBox(this, 1342, U("接收DTMF测试字符")), 0, wxALL, 2);
    in->Add(new wxCheckBox(this, 1343, U("发送DTMF测试字符")), 0, wxALL, 2);

    auto* out = new wxStaticBoxSizer(wxVERTICAL, this, U("自动呼出测试参数"));
    out->Add(new wxRadioButton(this, 1347, U("自动查找空闲通道呼出"), wxDefaultPosition, wxDefaultSize,
                               wxRB_GROUP),
             0, wxALL, 2);
    out->Add(new wxCheckBox(this, 1346, U("每次选择一个空闲通道呼出")), 0, wxLEFT, 16);
    out->Add(new wxCheckBox(this, 1349, U("搜索到空闲通道后立即拨号")), 0, wxLEFT, 16);
    out->Add(new wxRadioButton(this, 1348, U("指定通道进行呼出")), 0, wxALL, 2);
    labelled(out, "起始通道:", edit(1338, 0));
    labelled(out, "结束通道:", edit(1339, g_nMaxCh - 1));
    out->Add(new wxCheckBox(this, 1345, U("通话后发送DTMF测试字符")), 0, wxALL, 2);
    out->Add(new wxCheckBox(this, 1344, U("通话后接收DTMF测试字符")), 0, wxALL, 2);
    labelled(out, "呼叫间隔时间:", edit(1340, runs.g_nCallInterval), "s");
    labelled(out, "呼叫保留时间:", edit(1341, runs.g_nCallHold), "s");

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(in, 0, wxALL, 4);
    groups->Add(out, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(groups);
    sizer->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(sizer);

    static_cast<wxRadioButton*>(FindWindow(1348))->SetValue(true);
    EnableControls({1334, 1335, 1342, 1343, 1346, 1349, 1338, 1339, 1345, 1344, 1340, 1341}, false);
    if (mode == kCallIn)
    {
        EnableControls({1342, 1343, 1334, 1335}, true);
        static_cast<wxCheckBox*>(FindWindow(1342))->SetValue(true);
        static_cast<wxCheckBox*>(FindWindow(1343))->SetValue(true);
    }
    else
    {
        EnableControls({1340, 1341, 1338, 1339, 1345, 1344}, true);
        static_cast<wxCheckBox*>(FindWindow(1345))->SetValue(true);
        static_cast<wxCheckBox*>(FindWindow(1344))->SetValue(true);
    }
    Bind(wxEVT_RADIOBUTTON, &CAutoCallParamDlg::OnAutoSearchIdle, this, 1347);
    Bind(wxEVT_RADIOBUTTON, &CAutoCallParamDlg::OnFixedChannels, this, 1348);
    Bind(wxEVT_BUTTON, &CAutoCallParamDlg::OnOK, this, wxID_OK);
}

void CAutoCallParamDlg::EnableControls(std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        FindWindow(id)->Enable(on);
}

void CAutoCallParamDlg::OnAutoSearchIdle(wxCommandEvent&)
{
    if (mode_ != kCallOut)
        return;
    EnableControls({1338, 1339}, false);
    EnableControls({1346, 1349}, true);
}

void CAutoCallParamDlg::OnFixedChannels(wxCommandEvent&)
{
    if (mode_ != kCallOut)
        return;
    EnableControls({1338, 1339}, true);
    EnableControls({1346, 1349}, false);
}

int CAutoCallParamDlg::Number(int id) const
{
    return std::atoi(static_cast<wxTextCtrl*>(FindWindow(id))->GetValue().utf8_str());
}

bool CAutoCallParamDlg::Ticked(int id) const
{
    return static_cast<wxCheckBox*>(FindWindow(id))->GetValue();
}

bool CAutoCallParamDlg::Apply()
{
    if (mode_ == kCallIn)
        return runs_.StartCallIn({.first = Number(1334),
                                  .last = Number(1335),
                                  .recv_dtmf = Ticked(1342),
                                  .send_dtmf = Ticked(1343)});
    CallOutParams p;
    p.idle_search = static_cast<wxRadioButton*>(FindWindow(1347))->GetValue();
    p.one_idle_each_time = Ticked(1346);
    p.dial_at_once = Ticked(1349);
    p.first = Number(1338);
    p.last = Number(1339);
    p.interval = Number(1340);
    p.hold = Number(1341);
    p.recv_dtmf = Ticked(1344);
    p.send_dtmf = Ticked(1345);
    return runs_.StartCallOut(p);
}

void CAutoCallParamDlg::OnOK(wxCommandEvent&)
{
    if (Apply())
        EndModal(wxID_OK);
}

} // namespace cardbench
