// Hooks for tests: boxes and command lines are recorded, programs are not
// started, the clock is the fake library's.
#pragma once

#include "cardbench/hooks.h"

#include "kvkern/fake.h"

#include <string>
#include <vector>

namespace cardbench
{

class TestHooks : public Hooks
{
  public:
    struct Box
    {
        std::string text, caption;
    };
    std::vector<Box> boxes;
    std::vector<std::string> command_lines;
    bool program_starts = true;
    std::string cwd = "/bench";
    std::string chosen_file;

    void MessageBox(const std::string& text, const std::string& caption) override
    {
        boxes.push_back({text, caption});
    }
    std::string ChooseFile(bool, const std::string&, const std::string&) override { return chosen_file; }
    bool RunAndWait(const std::string& command_line) override
    {
        command_lines.push_back(command_line);
        return program_starts;
    }
    uint32_t TickCount() override { return static_cast<uint32_t>(kvkern::fake::now_ms() + clock_offset); }
    std::string CurrentDirectory() override { return cwd; }

    // Added to the fake's clock, to start the counter anywhere (near its wrap).
    uint32_t clock_offset = 0;
};

} // namespace cardbench
