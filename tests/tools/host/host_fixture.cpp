#include "host_fixture.h"

#include "kernel/mdl.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hosttest
{

Client::Client(const std::string& socket_path)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Everything the child needs is made before the fork.
    std::string env_socket = "KV_MACHINE_SOCKET=" + socket_path;
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KV_MACHINE_SOCKET=", 18) != 0)
            env_store.emplace_back(*e);
    env_store.push_back(env_socket);
    std::vector<char*> envp;
    for (auto& s : env_store)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char path[] = HOST_CLIENT_HELPER;
    char* argv[] = {path, nullptr};
    pid_ = ::fork();
    if (pid_ == 0)
    {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execve(path, argv, envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
}

Client::~Client()
{
    if (to_ >= 0)
        ::close(to_);
    if (pid_ > 0)
    {
        // Closing its input ends the helper; a helper that hangs is killed.
        for (int i = 0; i < 500; ++i)
        {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
            {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (from_ >= 0)
        ::close(from_);
}

void Client::kill()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string Client::ask(const std::string& command, std::chrono::milliseconds timeout)
{
    std::string line = command + "\n";
    if (::write(to_, line.data(), line.size()) != ssize_t(line.size()))
        return "gone";
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        auto nl = buffered_.find('\n');
        if (nl != std::string::npos)
        {
            std::string answer = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return answer;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return "timeout";
        struct pollfd p = {from_, POLLIN, 0};
        int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return "timeout";
        char buf[512];
        ssize_t n = ::read(from_, buf, sizeof buf);
        if (n <= 0)
            return "gone";
        buffered_.append(buf, size_t(n));
    }
}

std::string Client::value(const std::string& command)
{
    std::string a = ask(command);
    EXPECT_EQ(a.rfind("ok", 0), 0u) << command << " -> " << a;
    return a.size() > 3 ? a.substr(3) : std::string();
}

void HostFixture::SetUp()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvhost-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    socket_ = dir_ + "/host.sock";
    g_cleanups = 0;
    g_closes = 0;
    plug_test_functions(machine_);
    driver_ = std::make_unique<sim::DriverHost>(machine_);
    {
        kernel::Kernel::Scope scope(machine_.kernel());
        ASSERT_EQ(driver_->load("hosttest", TestDriverEntry), STATUS_SUCCESS);
    }
    machine_.start_live();
    sim::host::ServerOptions o;
    o.socket_path = socket_;
    server_ = std::make_unique<sim::host::Server>(machine_, o);
    server_->start();
}

void HostFixture::TearDown()
{
    if (server_)
        server_->stop();
    machine_.stop_live();
    if (driver_)
    {
        kernel::Kernel::Scope scope(machine_.kernel());
        driver_->unload();
    }
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void HostFixture::serve_with(sim::host::ServerOptions options)
{
    server_->stop();
    options.socket_path = socket_;
    server_ = std::make_unique<sim::host::Server>(machine_, std::move(options));
    server_->start();
}

size_t HostFixture::live_mappings()
{
    return kernel::user_mappings(machine_.kernel()).size();
}

} // namespace hosttest
