// What the GUI tests share: the toolkit started once under the display,
// every complaint of GTK (or a library logging through GLib) collected, the
// event loop run for a moment, and screenshots as the window draws itself.
#pragma once

#include "cardbench_view.h"
#include "main_frame.h"
#include "test_hooks.h"

#include "kvkern/fake.h"

#include <gtest/gtest.h>

#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <dlfcn.h>

namespace cardbench::gui_test
{

namespace fake = kvkern::fake;
namespace fs = std::filesystem;

// Calls of the toolkit and its libraries, reached through the process's
// symbols: the build has no toolkit headers.
template <typename F> F toolkit(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

struct GLogField
{
    const char* key;
    const void* value;
    ptrdiff_t length;
};
using GLogWriter = int (*)(int level, const GLogField* fields, size_t n_fields, void* data);
inline std::vector<std::string> g_complaints;
inline GLogWriter g_print = nullptr;

inline int record_complaint(int level, const GLogField* fields, size_t n_fields, void* data)
{
    constexpr int kSerious = (1 << 2) | (1 << 3) | (1 << 4); // error, critical, warning
    if (level & kSerious)
    {
        std::string message;
        for (size_t i = 0; i < n_fields; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value != nullptr)
                message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             static_cast<size_t>(fields[i].length));
        g_complaints.push_back(message);
    }
    return g_print(level, fields, n_fields, data);
}

inline bool init_wx()
{
    static bool done = false;
    if (done)
        return true;
    static int argc = 1;
    static char name[] = "cardbench_gui_test";
    static char* argv[] = {name, nullptr};
    const auto set = toolkit<void (*)(GLogWriter, void*, void (*)(void*))>("g_log_set_writer_func");
    g_print = toolkit<GLogWriter>("g_log_writer_default");
    if (set == nullptr || g_print == nullptr)
        return false;
    set(record_complaint, nullptr, nullptr);
    // A failed assertion of the toolkit fails the test instead of opening a box.
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
            g_complaints.push_back(
                (file + ":" + std::to_string(line) + " " + cond + " " + msg).utf8_string());
        });
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    wxTheApp->CallOnInit();
    done = true;
    return true;
}

inline void settle()
{
    for (int i = 0; i < 10; ++i)
    {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline bool mapped(wxWindow* w)
{
    return toolkit<int (*)(void*)>("gtk_widget_get_mapped")(w->GetHandle()) != 0;
}

// The window as it draws itself, into a PNG file of the build tree.
inline void screenshot(wxWindow* w, const std::string& file)
{
    w->Refresh();
    w->Update();
    settle();
    const auto surface_create = toolkit<void* (*)(int, int, int)>("cairo_image_surface_create");
    const auto create = toolkit<void* (*)(void*)>("cairo_create");
    const auto draw = toolkit<void (*)(void*, void*)>("gtk_widget_draw");
    const auto release = toolkit<void (*)(void*)>("cairo_destroy");
    const auto write_png = toolkit<int (*)(void*, const char*)>("cairo_surface_write_to_png");
    const auto surface_release = toolkit<void (*)(void*)>("cairo_surface_destroy");
    ASSERT_TRUE(surface_create && create && draw && release && write_png && surface_release);
    fs::create_directories(CARDBENCH_ARTIFACT_DIR);
    const wxSize size = w->GetSize();
    void* surface = surface_create(0 /* ARGB32 */, size.x, size.y);
    void* cr = create(surface);
    draw(w->GetHandle(), cr);
    release(cr);
    EXPECT_EQ(write_png(surface, (std::string(CARDBENCH_ARTIFACT_DIR) + "/" + file).c_str()), 0) << file;
    surface_release(surface);
}

class CardbenchGui : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display";
        if (!init_wx())
            GTEST_SKIP() << "no display could be opened";
        fake::reset({.max_ch = 30, .max_pcm = 2});
    }
    void TearDown() override
    {
        std::string all;
        for (const auto& c : g_complaints)
            all += "\n  " + c;
        EXPECT_TRUE(g_complaints.empty()) << "the toolkit complained:" << all;
        g_complaints.clear();
    }

    // Closes the frame as the user does and lets the loop delete it.
    static void close(CMainFrame* frame)
    {
        wxWeakRef<wxWindow> alive(frame);
        frame->Close();
        for (int i = 0; i < 50 && alive; ++i)
        {
            wxTheApp->ProcessIdle();
            settle();
        }
        EXPECT_FALSE(alive);
    }

    TestHooks hooks_;
};

} // namespace cardbench::gui_test
