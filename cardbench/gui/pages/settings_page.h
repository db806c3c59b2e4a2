// The settings page: DTMF timing, tone generator and voice energy of a
// channel chosen on the page (dialog 132).
#pragma once

#include "cardbench/program.h"
#include "cardbench/settings.h"
#include "pages/page.h"

namespace cardbench
{

class RowsList;

class CSettingsPage : public CPage
{
  public:
    CSettingsPage(wxWindow* parent, PageContext& ctx);

    // The channel's values into the edits.
    void ShowChannelParams(int ch);
    // List 1127 written again.
    void UpdateParamList();
    // The page's error box: the library's last error text.
    void ShowError() { ShowApiError(hooks_, 0); }

    RowsList* list() const { return list_; }

  private:
    void OnButton(wxCommandEvent& e);
    void OnChannel(wxCommandEvent& e);
    void OnRadio(wxCommandEvent& e);
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);

    SettingsCore core_;
    std::vector<SettingsCore::Row> rows_;
    RowsList* list_ = nullptr;
    int voc_ = -1; // the radio pair 1030 "VocF1" / 1031 "VocF2"
};

} // namespace cardbench
