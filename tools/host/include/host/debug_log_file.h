// The machine's debug log written to a file as it grows, one entry after the
// other (each DbgPrint text as the driver wrote it), optionally echoed to a
// stream such as the terminal. The host's own notes go in between, as lines
// starting "kvmachine: ".
//
// From its making, the machine's log keeps only its newest kKeptBytes in
// memory: the file has the rest. Each flush takes from it only the entries
// logged since the last one; entries dropped before they were taken are
// counted in a note in their place.
#pragma once

#include "kernel/context.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace sim::host
{

class DebugLogFile
{
  public:
    static constexpr unsigned kPollMs = 100;
    static constexpr size_t kKeptBytes = 1 << 20;

    // Appends to path (made 0600 when new); throws std::runtime_error when it
    // cannot be opened. echo may be null.
    DebugLogFile(kernel::Kernel& kernel, const std::string& path, std::FILE* echo);
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile&) = delete;
    DebugLogFile& operator=(const DebugLogFile&) = delete;

    void start();
    // Writes what is left and stops; called by the destructor too.
    void stop();
    // Takes the entries logged so far (also while stopped).
    void flush();
    void note(const std::string& text);
    // Bytes of entries taken from the machine's log so far.
    uint64_t bytes_taken();

  private:
    void write(const std::string& text);

    kernel::Kernel& kernel_;
    std::FILE* file_ = nullptr;
    std::FILE* echo_;
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t next_ = 0; // the number of the first entry not taken
    uint64_t taken_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace sim::host
