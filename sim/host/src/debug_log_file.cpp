#include "sim/debug_log_file.h"

#include "kernel/debug.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace sim::host {

DebugLogFile::DebugLogFile(kernel::Kernel& kernel, const std::string& path, std::FILE* echo)
    : kernel_(kernel), echo_(echo)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        file_ = ::fdopen(fd, "a");
    if (!file_)
    {
        std::string why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot open the log " + path + ": " + why);
    }
}

DebugLogFile::~DebugLogFile()
{
    stop();
    std::fclose(file_);
}

void DebugLogFile::start()
{
    std::lock_guard<std::mutex> g(m_);
    if (thread_.joinable())
        return;
    stop_ = false;
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> g(m_);
        while (!stop_)
        {
            cv_.wait_for(g, std::chrono::milliseconds(kPollMs), [&] { return stop_; });
            g.unlock();
            flush();
            g.lock();
        }
    });
}

void DebugLogFile::stop()
{
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    flush();
}

void DebugLogFile::flush()
{
    // The snapshot is taken under the lock: one taken before a newer one was
    // written would look like a cleared log and be written again.
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> entries = kernel::debug_log(kernel_);
    // A log cleared in between starts again from its beginning.
    if (entries.size() < written_)
        written_ = 0;
    for (size_t i = written_; i < entries.size(); ++i)
        write(entries[i]);
    written_ = entries.size();
    std::fflush(file_);
    if (echo_)
        std::fflush(echo_);
}

void DebugLogFile::note(const std::string& text)
{
    flush();
    std::lock_guard<std::mutex> g(m_);
    write("kvmachine: " + text + "\n");
    std::fflush(file_);
    if (echo_)
        std::fflush(echo_);
}

void DebugLogFile::write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), file_);
    if (echo_)
        std::fwrite(text.data(), 1, text.size(), echo_);
}

} // namespace sim::host
