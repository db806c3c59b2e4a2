// Runs a program through the shell and keeps its exit status and its output
// (standard output and standard error together).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kvtest
{

struct ProgramRun
{
    int status; // the exit status; -1 when it did not exit
    std::string output;
};

inline ProgramRun run_program(const std::string& command)
{
    ProgramRun r{-1, {}};
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace kvtest
