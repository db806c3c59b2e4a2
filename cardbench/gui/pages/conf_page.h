// The conference page: conferences and their members (dialog 131).
#pragma once

#include "cardbench/conference.h"
#include "pages/page.h"

namespace cardbench
{

class RowsList;

// The random-conference dialog 143 "随机创建会议".
class CRandomConfDlg : public wxDialog
{
  public:
    explicit CRandomConfDlg(wxWindow* parent);
    ConfCore::RandomValues values() const;
};

class CConfPage : public CPage
{
  public:
    enum
    {
        ID_REFRESH_TIMER = 1
    };

    CConfPage(wxWindow* parent, PageContext& ctx);

    void StopTimers() override;
    // List 1174 rebuilt from the library.
    void UpdateConfList();
    // The one-second timer (also driven by tests).
    void Tick();

    const std::vector<ConfCore::Row>& rows() const { return rows_; }
    RowsList* list() const { return list_; }

  private:
    void OnTimer(wxTimerEvent&) { Tick(); }
    void OnButton(wxCommandEvent& e);
    ConfCore::Members ReadMembers() const;
    int Number(int id) const;
    bool Checked(int id) const;
    int Selection(int id) const;

    ConfCore core_;
    std::vector<ConfCore::Row> rows_;
    RowsList* list_ = nullptr;
    wxTimer timer_;
};

} // namespace cardbench
