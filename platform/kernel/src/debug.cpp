#include "kernel/debug.h"

#include "format.h"
#include "kernel/context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace kernel
{

namespace
{

struct DebugLog
{
    std::mutex m;
    std::deque<std::string> entries;
    uint64_t first = 0; // the number of entries.front()
    size_t bytes = 0;   // the text of the entries kept
    size_t limit = 0;
    bool echo;

    void trim()
    {
        while (limit && bytes > limit && !entries.empty())
        {
            bytes -= entries.front().size();
            entries.pop_front();
            ++first;
        }
    }

    DebugLog()
    {
        const char* env = std::getenv("KV_DEBUG_ECHO");
        echo = env && std::strcmp(env, "1") == 0;
    }
};

DebugLog& log_of(Kernel& k)
{
    return k.state<DebugLog>();
}

} // namespace

void debug_vprint(const char* fmt, va_list ap)
{
    std::string text = detail::format_narrow(fmt, ap);
    auto& log = log_of(Kernel::current());
    std::lock_guard<std::mutex> g(log.m);
    if (log.echo)
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    log.bytes += text.size();
    log.entries.push_back(std::move(text));
    log.trim();
}

std::vector<std::string> debug_log()
{
    return debug_log(Kernel::current());
}

std::vector<std::string> debug_log(Kernel& k)
{
    auto& log = log_of(k);
    std::lock_guard<std::mutex> g(log.m);
    return {log.entries.begin(), log.entries.end()};
}

DebugLogTail debug_log_from(Kernel& k, uint64_t from)
{
    auto& log = log_of(k);
    std::lock_guard<std::mutex> g(log.m);
    DebugLogTail tail;
    tail.first = std::max(from, log.first);
    const uint64_t end = log.first + log.entries.size();
    if (tail.first > end)
        tail.first = end;
    tail.entries.assign(log.entries.begin() + long(tail.first - log.first), log.entries.end());
    return tail;
}

void set_debug_log_limit(Kernel& k, size_t bytes)
{
    auto& log = log_of(k);
    std::lock_guard<std::mutex> g(log.m);
    log.limit = bytes;
    log.trim();
}

std::string debug_log_text()
{
    std::string all;
    for (const auto& e : debug_log())
        all += e;
    return all;
}

void clear_debug_log()
{
    auto& log = log_of(Kernel::current());
    std::lock_guard<std::mutex> g(log.m);
    log.first += log.entries.size();
    log.bytes = 0;
    log.entries.clear();
}

void set_debug_echo(bool on)
{
    auto& log = log_of(Kernel::current());
    std::lock_guard<std::mutex> g(log.m);
    log.echo = on;
}

} // namespace kernel

ULONG DbgPrint(PCSTR Format, ...)
{
    va_list ap;
    va_start(ap, Format);
    kernel::debug_vprint(Format, ap);
    va_end(ap);
    return STATUS_SUCCESS;
}

ULONG DbgPrintEx(ULONG ComponentId, ULONG Level, PCSTR Format, ...)
{
    va_list ap;
    va_start(ap, Format);
    kernel::debug_vprint(Format, ap);
    va_end(ap);
    return STATUS_SUCCESS;
}

ULONG vDbgPrintEx(ULONG ComponentId, ULONG Level, PCSTR Format, va_list arglist)
{
    kernel::debug_vprint(Format, arglist);
    return STATUS_SUCCESS;
}
