// What Cardbench asks of its surroundings besides the board library: message
// boxes, file dialogs, starting another program and the millisecond clock.
// The program uses the system's; tests put their own in, so that no test
// blocks on a modal box and every test moves time on by itself.
#pragma once

#include <cstdint>
#include <string>

namespace cardbench
{

class Hooks
{
  public:
    virtual ~Hooks() = default;

    // A modal box with the text and an OK button (caption empty: the
    // program's name).
    virtual void MessageBox(const std::string& text, const std::string& caption = {}) = 0;

    // A file dialog: the chosen path, or empty when the user cancels. filter
    // is a list "description|pattern|..." as the file dialogs take it.
    virtual std::string ChooseFile(bool open, const std::string& filter, const std::string& initial) = 0;

    // Starts the command line as a new process and waits for it to end;
    // false when it could not be started.
    virtual bool RunAndWait(const std::string& command_line) = 0;

    // The millisecond counter that everything is timed with. It wraps at
    // 2^32: compare its values only by their difference.
    virtual uint32_t TickCount() = 0;

    // The process's current directory, read at every call.
    virtual std::string CurrentDirectory() = 0;
};

} // namespace cardbench
