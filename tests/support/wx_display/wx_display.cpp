#include "wx_display/wx_display.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <dlfcn.h>

namespace kvtest::wx_display
{

namespace
{

// Calls of the toolkit and its libraries (GLib, cairo), reached through the
// process's symbols: the build has no toolkit headers.
template <typename F> F toolkit(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

// GLib's log writer: every message of every library that logs through GLib
// passes it. Types and level numbers as GLib declares them.
struct GLogField
{
    const char* key;
    const void* value;
    ptrdiff_t length; // -1: a NUL-terminated string
};
using GLogWriter = int (*)(int level, const GLogField* fields, size_t n_fields, void* data);
constexpr int kGLogError = 1 << 2, kGLogCritical = 1 << 3, kGLogWarning = 1 << 4;

std::vector<std::string> g_complaints;
GLogWriter g_print = nullptr;

int record_complaint(int level, const GLogField* fields, size_t n_fields, void* data)
{
    if (level & (kGLogError | kGLogCritical | kGLogWarning))
    {
        std::string domain, message;
        for (size_t i = 0; i < n_fields; ++i)
        {
            const char* value = static_cast<const char*>(fields[i].value);
            if (value == nullptr)
                continue;
            const std::string text = fields[i].length < 0
                                         ? std::string(value)
                                         : std::string(value, static_cast<size_t>(fields[i].length));
            if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                domain = text;
            else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
                message = text;
        }
        g_complaints.push_back(domain + ": " + message);
    }
    return g_print(level, fields, n_fields, data);
}

bool listen_to_glib()
{
    const auto set = toolkit<void (*)(GLogWriter, void*, void (*)(void*))>("g_log_set_writer_func");
    g_print = toolkit<GLogWriter>("g_log_writer_default");
    if (set == nullptr || g_print == nullptr)
        return false;
    set(record_complaint, nullptr, nullptr);
    return true;
}

bool start_once(const char* program)
{
    static int argc = 1;
    static std::string name = program;
    static char* argv[] = {name.data(), nullptr};
    if (!listen_to_glib())
        return false;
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
    return true;
}

} // namespace

bool start(const char* program)
{
    static const bool started = start_once(program);
    return started;
}

std::vector<std::string> take_complaints()
{
    std::vector<std::string> taken;
    taken.swap(g_complaints);
    return taken;
}

void settle()
{
    for (int i = 0; i < 10; ++i)
    {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool mapped(wxWindow* w)
{
    return toolkit<int (*)(void*)>("gtk_widget_get_mapped")(w->GetHandle()) != 0;
}

bool gone(const wxWeakRef<wxWindow>& w)
{
    for (int i = 0; i < 50 && w; ++i)
    {
        wxTheApp->ProcessIdle();
        settle();
    }
    return !w;
}

std::string screenshot(wxWindow* w, const std::string& dir, const std::string& file)
{
    w->Show();
    w->Refresh();
    w->Update();
    settle();
    const auto surface_create =
        toolkit<void* (*)(int format, int width, int height)>("cairo_image_surface_create");
    const auto create = toolkit<void* (*)(void* surface)>("cairo_create");
    const auto layout = toolkit<void (*)(void* container)>("gtk_container_check_resize");
    const auto draw = toolkit<void (*)(void* widget, void* cr)>("gtk_widget_draw");
    const auto release = toolkit<void (*)(void* cr)>("cairo_destroy");
    const auto write_png = toolkit<int (*)(void* surface, const char* file)>("cairo_surface_write_to_png");
    const auto surface_release = toolkit<void (*)(void* surface)>("cairo_surface_destroy");
    if (!(surface_create && create && layout && draw && release && write_png && surface_release))
        return "the drawing calls are missing";
    std::filesystem::create_directories(dir);
    const wxSize size = w->GetSize();
    void* surface = surface_create(0 /* ARGB32 */, size.x, size.y);
    void* cr = create(surface);
    layout(w->GetHandle()); // what the timers changed since is laid out first
    draw(w->GetHandle(), cr);
    release(cr);
    const int written = write_png(surface, (dir + "/" + file).c_str());
    surface_release(surface);
    return written == 0 ? std::string() : file + " was not written";
}

void DisplayTest::SetUp()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no display";
    if (!start(program_))
        GTEST_SKIP() << "no display could be opened";
}

void DisplayTest::TearDown()
{
    std::string all;
    for (const auto& c : take_complaints())
        all += "\n  " + c;
    EXPECT_TRUE(all.empty()) << "the toolkit complained:" << all;
}

} // namespace kvtest::wx_display
