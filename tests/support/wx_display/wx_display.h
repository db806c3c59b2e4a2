// The programs' windows under a display (a virtual one in CI), for their GUI
// tests: the toolkit started once for the process; every error, critical or
// warning message that GTK (or any library logging through GLib) prints and
// every failed assertion of the toolkit kept as a complaint that fails the
// test it comes in; the loop let to settle; a window drawn into a PNG file.
#pragma once

#include <gtest/gtest.h>

#include <wx/weakref.h>
#include <wx/wx.h>

#include <string>
#include <vector>

namespace kvtest::wx_display
{

// Starts the toolkit for the process (program: its argv[0]); later calls
// return the first one's answer. False when no display could be opened.
bool start(const char* program);

// The complaints since the last call, taken.
std::vector<std::string> take_complaints();

// Lets the toolkit draw and deliver what is pending.
void settle();

// The window is mapped on the screen (shown, and its parents too).
bool mapped(wxWindow* w);

// Lets the loop delete the windows that were destroyed: true when w is gone.
bool gone(const wxWeakRef<wxWindow>& w);

// The window as it draws itself (whatever other windows share the display),
// laid out first, into dir/file; what went wrong, or empty.
std::string screenshot(wxWindow* w, const std::string& dir, const std::string& file);

// A test with the toolkit started: skipped without a display, failed by
// every complaint that comes during it.
class DisplayTest : public ::testing::Test
{
  protected:
    explicit DisplayTest(const char* program) : program_(program) {}

    void SetUp() override;
    void TearDown() override;

  private:
    const char* program_;
};

} // namespace kvtest::wx_display
