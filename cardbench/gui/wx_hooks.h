// The system's message boxes, file dialogs, processes and clock.
#pragma once

#include "cardbench/hooks.h"

namespace cardbench
{

class WxHooks : public Hooks
{
  public:
    void MessageBox(const std::string& text, const std::string& caption) override;
    std::string ChooseFile(bool open, const std::string& filter, const std::string& initial) override;
    bool RunAndWait(const std::string& command_line) override;
    uint32_t TickCount() override;
    std::string CurrentDirectory() override;
};

} // namespace cardbench
