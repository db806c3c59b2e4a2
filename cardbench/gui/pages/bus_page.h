// The bus page: time-slot connections between channels and with the CT bus
// (dialog 130).
#pragma once

#include "cardbench/bus.h"
#include "pages/page.h"

namespace cardbench
{

class RowsList;

class CBusPage : public CPage
{
  public:
    CBusPage(wxWindow* parent, PageContext& ctx);

    const BusCore& core() const { return core_; }
    RowsList* list() const { return list_; }

  private:
    void OnButton(wxCommandEvent& e);
    BusCore::Choice ReadControls() const;

    BusCore core_;
    RowsList* list_ = nullptr;
};

} // namespace cardbench
