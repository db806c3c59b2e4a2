// The SS1 page: R2, CAS and span loop-back on the current channel (dialog 135).
#pragma once

#include "cardbench/ss1.h"
#include "pages/page.h"

namespace cardbench
{

class CSs1Page : public CPage
{
  public:
    CSs1Page(wxWindow* parent, PageContext& ctx);

    const Ss1Core& core() const { return core_; }

  private:
    void OnButton(wxCommandEvent& e);
    // A radio of a pair: the pair's index.
    void OnRadio(wxCommandEvent& e);
    void OnLoopBack(wxCommandEvent& e);

    Ss1Core core_;
};

} // namespace cardbench
