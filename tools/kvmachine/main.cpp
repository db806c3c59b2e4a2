// kvmachine: the machine host. It builds the simulated PC of a machine
// description, loads the driver, starts the boards, runs the machine on the
// wall clock and serves its devices to the programs of this user over a local
// socket, until a signal or `kvmachine --stop` ends it. Then the devices are
// stopped and removed, the driver unloaded and the kernel's leak report
// printed.
//
//   kvmachine [options] [description.ini]   serve (the default description when none is given)
//   kvmachine --print <description.ini>     print the machine of a description
//   kvmachine --stop                        stop the host serving on the socket
//   kvmachine --ticks                       print the host's tick timing per board
//   kvmachine --devices                     list the board devices as a program sees them
//
// At start the host writes the DSP firmware images that are missing from the
// drivers folder of the machine's root (tools/fwimage).
//
// Options: --socket PATH (default: $KV_MACHINE_SOCKET, else a per-user path),
// --log FILE (default: kvmachine.log beside the socket), --echo (the debug log
// on the terminal too), --detach (run in the background once serving).
#include "client_commands.h"
#include "fwimage/fwimage.h"
#include "host_setup.h"
#include "kernel/debug.h"
#include "kernel/pool.h"
#include "kernel/time.h"
#include "host/debug_log_file.h"
#include "sim/driver_host.h"
#include "host/host_server.h"
#include "sim/machine.h"
#include "host/tick_monitor.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: kvmachine [--socket PATH] [--log FILE] [--echo] [--detach] [description.ini]\n"
                 "       kvmachine --print <description.ini>\n"
                 "       kvmachine [--socket PATH] --stop | --ticks\n"
                 "       kvmachine --devices\n"
                 "Runs the simulated machine of the description (the default machine when none is\n"
                 "given) and serves its devices to the programs of this user.\n"
                 "  --socket PATH  the socket to serve on (default: $KV_MACHINE_SOCKET, else\n"
                 "                 $XDG_RUNTIME_DIR/kvmachine.sock, else kvmachine-<uid>/kvmachine.sock\n"
                 "                 in the temporary folder)\n"
                 "  --log FILE     the debug log (default: kvmachine.log beside the socket)\n"
                 "  --echo         the debug log also on the terminal\n"
                 "  --detach       run in the background once serving\n"
                 "  --print FILE   print the machine of a description and exit\n"
                 "  --stop         stop the host that serves on the socket\n"
                 "  --ticks        print the tick timing of the host that serves on the socket\n"
                 "  --devices      list the board devices through their board-information controls\n");
}

std::string join(const std::vector<std::string>& items)
{
    if (items.empty())
        return "-";
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

int print_machine(const char* file)
{
    sim::MachineDescription description;
    try
    {
        description = sim::load_description(file, kvmachine::board_option_check());
    }
    catch (const sim::DescriptionError& e)
    {
        std::fprintf(stderr, "kvmachine: %s\n", e.what());
        return 1;
    }

    sim::Machine machine(std::move(description));
    const auto& d = machine.description();
    std::error_code ec;
    bool root_there = std::filesystem::is_directory(machine.root(), ec);
    std::printf("machine %s\n", d.source.c_str());
    std::printf("root %s%s\n", machine.root().string().c_str(), root_there ? "" : " (not present yet)");
    std::vector<std::string> bridges = kvmachine::board_bridges(d);
    for (size_t i = 0; i < d.slots.size(); ++i)
    {
        const auto& s = d.slots[i];
        std::printf("slot %u: board %u serial %u", s.slot, unsigned(s.board), unsigned(s.serial));
        if (!bridges[i].empty())
            std::printf(" bridge %s", bridges[i].c_str());
        std::printf(" options %s\n", join(s.options).c_str());
    }
    for (const auto& c : d.cables)
        std::printf("cable %u: %s - %s\n", c.index, sim::to_string(c.a).c_str(), sim::to_string(c.b).c_str());
    for (const auto& l : d.lines)
        std::printf("line %u: %s - %s\n", l.index, sim::to_string(l.a).c_str(), sim::to_string(l.b).c_str());
    return 0;
}

// The default description ships beside the program (the build copies it).
std::string default_description()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : exe.parent_path()) / "default-machine.ini").string();
}

struct ServeOptions
{
    std::string description;
    std::string socket;
    std::string log;
    bool echo = false;
    bool detach = false;
};

// Detaching: the parent returns once the child serves (or has failed).
int g_ready_fd = -1;

void tell_ready(char code)
{
    if (g_ready_fd < 0)
        return;
    while (::write(g_ready_fd, &code, 1) < 0 && errno == EINTR)
    {
    }
    ::close(g_ready_fd);
    g_ready_fd = -1;
}

int detach()
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid > 0)
    {
        ::close(p[1]);
        char code = 0;
        ssize_t n;
        while ((n = ::read(p[0], &code, 1)) < 0 && errno == EINTR)
        {
        }
        if (n == 1 && code == 'y')
        {
            std::printf("kvmachine: serving in the background (pid %d)\n", int(pid));
            std::exit(0);
        }
        std::fprintf(stderr, "kvmachine: the machine host did not start\n");
        std::exit(1);
    }
    ::close(p[0]);
    g_ready_fd = p[1];
    ::setsid();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
    {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::close(null);
    }
    return 0;
}

int serve(const ServeOptions& o)
{
    sim::MachineDescription description;
    try
    {
        description = sim::load_description(o.description, kvmachine::board_option_check());
    }
    catch (const sim::DescriptionError& e)
    {
        std::fprintf(stderr, "kvmachine: %s\n", e.what());
        return 1;
    }
    if (std::string why = sim::host::prepare_socket_folder(o.socket); !why.empty())
    {
        std::fprintf(stderr, "kvmachine: %s\n", why.c_str());
        return 1;
    }
    const std::string log_path =
        o.log.empty() ? o.socket.substr(0, o.socket.rfind('/')) + "/kvmachine.log" : o.log;

    if (o.detach && detach() != 0)
    {
        std::fprintf(stderr, "kvmachine: cannot detach: %s\n", std::strerror(errno));
        return 1;
    }

    // Signals are taken by this thread alone.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int status = 0;
    {
        sim::Machine machine(std::move(description));
        kernel::set_abort_on_leak(false, machine.kernel());
        kernel::set_system_time_base(kernel::wall_clock_system_time());
        std::unique_ptr<sim::host::DebugLogFile> log;
        try
        {
            log = std::make_unique<sim::host::DebugLogFile>(machine.kernel(), log_path,
                                                            o.echo ? stdout : nullptr);
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "kvmachine: %s\n", e.what());
            tell_ready('n');
            return 1;
        }
        if (o.detach)
        {
            // From here the host's messages go to the log.
            int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0)
            {
                ::dup2(fd, 2);
                ::close(fd);
            }
        }
        auto say = [&](const std::string& text)
        {
            log->note(text);
            if (!o.echo && !o.detach) // detached, stderr is the log itself
                std::fprintf(stderr, "kvmachine: %s\n", text.c_str());
        };
        log->start();
        say("machine " + machine.description().source);
        // The DSP firmware images the driver loads, written into the root
        // where they are missing.
        if (!machine.root().empty())
        {
            try
            {
                const unsigned n = fwimage::write_programs(machine.root());
                say(std::to_string(n) + " firmware images written into " +
                    fwimage::drivers_folder(machine.root()).string());
            }
            catch (const std::exception& e)
            {
                say(std::string("the firmware images cannot be written (") + e.what() + ")");
            }
        }

        kvmachine::Plugged plugged;
        std::vector<unsigned> slots;
        try
        {
            plugged = kvmachine::plug_boards(machine);
            slots = plugged.slots;
        }
        catch (const std::exception& e)
        {
            say(std::string("the boards cannot be built (") + e.what() +
                "); the machine starts with no boards");
        }
        if (slots.empty())
            say("no boards plugged");
        for (unsigned s : slots)
            say("board in slot " + std::to_string(s));

        sim::DriverHost driver(machine);
        if (PDRIVER_INITIALIZE entry = kvmachine::driver_entry())
        {
            NTSTATUS st = 0;
            {
                kernel::Kernel::Scope scope(machine.kernel());
                st = driver.load(kvmachine::kDriverName, entry);
            }
            char text[120];
            std::snprintf(text, sizeof text, "driver %s loaded: status 0x%08X, %zu devices",
                          kvmachine::kDriverName, unsigned(st), driver.devices().size());
            say(text);
        }
        else
        {
            say("no driver is built into this host; no devices are served");
        }

        machine.start_live();
        sim::host::TickMonitor ticks(machine, slots);
        ticks.start();

        std::unique_ptr<sim::host::Server> server;
        try
        {
            sim::host::ServerOptions so;
            so.socket_path = o.socket;
            so.ticks = &ticks;
            so.on_stop = [] { ::kill(::getpid(), SIGTERM); };
            so.log = [&](const std::string& t) { log->note(t); };
            server = std::make_unique<sim::host::Server>(machine, so);
            server->start();
            say("serving on " + o.socket + "; debug log in " + log_path);
            tell_ready('y');

            // Until a signal; the tick figures go to the log when they change.
            std::vector<sim::host::TickMonitor::Counts> last;
            for (;;)
            {
                struct timespec ten = {10, 0};
                int sig = sigtimedwait(&signals, nullptr, &ten);
                if (sig > 0)
                {
                    say(std::string("stopping on ") + strsignal(sig));
                    break;
                }
                auto now = ticks.counts();
                bool changed = now.size() != last.size();
                for (size_t i = 0; !changed && i < now.size(); ++i)
                    changed = now[i].late != last[i].late || now[i].missed != last[i].missed;
                if (changed)
                    for (const auto& line : ticks.report())
                        log->note(line);
                last = now;
            }
        }
        catch (const std::exception& e)
        {
            say(e.what());
            tell_ready('n');
            status = 1;
        }

        if (server)
            server->stop(); // every client's handles get cleanup and close
        ticks.stop();
        for (const auto& line : ticks.report())
            say(line);
        machine.stop_live();
        {
            kernel::Kernel::Scope scope(machine.kernel());
            driver.unload();
        }
        plugged.boards.reset();
        machine.kernel().shutdown();
        auto leaks = kernel::leak_report(machine.kernel());
        if (leaks.empty())
            say("stopped; nothing leaked");
        for (const auto& l : leaks)
            say(l);
        if (!leaks.empty())
            status = 1;
        for (const auto& p : machine.problems())
            log->note("machine: " + p);
        log->stop();
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    ServeOptions o;
    enum class Mode
    {
        Serve,
        Print,
        Stop,
        Ticks,
        Devices
    } mode = Mode::Serve;
    const char* print_file = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char*
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "kvmachine: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h")
        {
            usage(stdout);
            return 0;
        }
        else if (a == "--print")
        {
            mode = Mode::Print;
            print_file = value("a description file");
        }
        else if (a == "--socket")
            o.socket = value("a path");
        else if (a == "--log")
            o.log = value("a file");
        else if (a == "--echo")
            o.echo = true;
        else if (a == "--detach")
            o.detach = true;
        else if (a == "--stop")
            mode = Mode::Stop;
        else if (a == "--ticks")
            mode = Mode::Ticks;
        else if (a == "--devices")
            mode = Mode::Devices;
        else if (a[0] == '-' || !o.description.empty())
        {
            std::fprintf(stderr, "kvmachine: unexpected argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
        else
            o.description = a;
    }
    if (o.socket.empty())
        o.socket = kvmachine::default_socket_path();
    switch (mode)
    {
    case Mode::Print:
        return print_machine(print_file);
    case Mode::Stop:
        return kvmachine::stop_host(o.socket);
    case Mode::Ticks:
        return kvmachine::print_ticks(o.socket);
    case Mode::Devices:
        return kvmachine::list_devices();
    case Mode::Serve:
        break;
    }
    if (o.description.empty())
        o.description = default_description();
    return serve(o);
}
