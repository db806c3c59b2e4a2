#include "host/debug_log_file.h"

#include "kernel/debug.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace sim::host
{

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
    kernel::set_debug_log_limit(kernel_, kKeptBytes);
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
    thread_ = std::thread(
        [this]
        {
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
    // Taken under the lock, so that two flushes never take the same entries.
    std::lock_guard<std::mutex> g(m_);
    kernel::DebugLogTail tail = kernel::debug_log_from(kernel_, next_);
    if (tail.first > next_)
        write("kvmachine: " + std::to_string(tail.first - next_) + " debug log entries were lost\n");
    for (const auto& e : tail.entries)
    {
        write(e);
        taken_ += e.size();
    }
    next_ = tail.first + tail.entries.size();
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

uint64_t DebugLogFile::bytes_taken()
{
    std::lock_guard<std::mutex> g(m_);
    return taken_;
}

void DebugLogFile::write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), file_);
    if (echo_)
        std::fwrite(text.data(), 1, text.size(), echo_);
}

} // namespace sim::host
