// The program's windows under a display (a virtual one in CI), on the board
// library's stand-in, with the toolkit's complaints failing the test and
// screenshots as test artefacts.
#pragma once

#include "cardbench_view.h"
#include "main_frame.h"
#include "pages/page.h"
#include "test_hooks.h"

#include "kvkern/fake.h"
#include "wx_display/wx_display.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <string>

namespace cardbench::gui_test
{

namespace fake = kvkern::fake;
using kvtest::wx_display::mapped;
using kvtest::wx_display::settle;

// The window as it draws itself, into a PNG file of the build tree.
inline void screenshot(wxWindow* w, const std::string& file)
{
    EXPECT_EQ(kvtest::wx_display::screenshot(w, CARDBENCH_ARTIFACT_DIR, file), "");
}

class CardbenchGui : public kvtest::wx_display::DisplayTest
{
  protected:
    CardbenchGui() : DisplayTest("cardbench_gui_test") {}

    void SetUp() override
    {
        DisplayTest::SetUp();
        if (IsSkipped())
            return;
        fake::reset({.max_ch = 30, .max_pcm = 2});
    }

    // Closes the frame as the user does and lets the loop delete it.
    static void close(CMainFrame* frame)
    {
        wxWeakRef<wxWindow> alive(frame);
        frame->Close();
        EXPECT_TRUE(kvtest::wx_display::gone(alive));
    }

    TestHooks hooks_;
};

// The program started for each test (on the stand-in as Script leaves it)
// and closed after it.
class CardbenchWindow : public CardbenchGui
{
  protected:
    // What the stand-in answers before the program starts.
    virtual void Script() {}

    void SetUp() override
    {
        CardbenchGui::SetUp();
        if (IsSkipped())
            return;
        Script();
        frame_ = StartCardbench(hooks_);
        ASSERT_NE(frame_, nullptr);
        settle();
    }
    void TearDown() override
    {
        if (frame_ != nullptr)
            close(frame_);
        CardbenchGui::TearDown();
    }

    // The page of a tab, shown.
    template <class Page> Page* show(int tab)
    {
        frame_->view()->tabs()->SetSelection(static_cast<size_t>(tab));
        settle();
        auto* page = dynamic_cast<Page*>(frame_->view()->page(tab));
        EXPECT_NE(page, nullptr);
        return page;
    }
    // A button of a page pressed, as the toolkit delivers it.
    static void press(wxWindow* page, int id)
    {
        wxWindow* w = page->FindWindow(id);
        ASSERT_NE(w, nullptr) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(w);
        w->ProcessWindowEvent(e);
    }

    CMainFrame* frame_ = nullptr;
};

} // namespace cardbench::gui_test
