// The machine description: a small INI file that lists a machine's boards.
//
//   [Machine]
//   Root=machine-root          ; the machine's root folder, relative to the
//                              ; description file's folder (or absolute)
//   [Slot0]                    ; one section per PCI slot, 0 to 31
//   Board=290                  ; board code (as the board's serial EEPROM holds it)
//   Serial=20240001            ; serial number, decimal or 0x hex
//   Options=opt1,opt2          ; board-model options (optional)
//   [Cable0]                   ; a span cable between two boards
//   A=0:1                      ; <slot>:<port> at each end
//   B=1:1
//   [Line0]                    ; an analog line between two boards (same keys)
//
// Comments are lines starting with ';' or '#'. Section names and keys are
// case-insensitive. Numbers are decimal, or hex with 0x. Every error names the
// file and line. Parsing takes time in proportion to the text's length.
//
// What a board option means is the board models' business: the parser takes a
// check for them (sim/boards.h has the board models' own), and reports what it
// throws against the line of the Options key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{

class DescriptionError : public std::runtime_error
{
  public:
    // what() is "<source>:<line>: <message>", or "<source>: <message>" for an
    // error of the whole file (line 0).
    DescriptionError(const std::string& source, int line, const std::string& message);
    int line() const { return line_; }
    const std::string& message() const { return message_; }

  private:
    int line_;
    std::string message_;
};

struct SlotDescription
{
    unsigned slot = 0;
    uint16_t board = 0;  // board code
    uint32_t serial = 0; // serial number
    std::vector<std::string> options;
    int line = 0;         // line of the section header
    int options_line = 0; // line of the Options key (0: none)

    bool has_option(std::string_view name) const;
};

struct Endpoint
{
    unsigned slot = 0;
    unsigned port = 0;
    bool operator==(const Endpoint&) const = default;
};

// A span cable or an analog line between two boards.
struct LinkDescription
{
    unsigned index = 0; // the number in the section name
    Endpoint a, b;
    int line = 0;
};

struct MachineDescription
{
    std::string source;                 // the file (or the name given to the text)
    std::filesystem::path root;         // resolved against the description's folder
    std::vector<SlotDescription> slots; // in slot order
    std::vector<LinkDescription> cables;
    std::vector<LinkDescription> lines;

    const SlotDescription* slot(unsigned n) const;
};

// Checks the options of one slot, the machine's root folder resolved: throws
// std::invalid_argument with what is wrong and what is allowed.
using OptionCheck = std::function<void(const SlotDescription& slot, const std::filesystem::path& root)>;

// Parses a description held in text; relative paths are taken from base_dir,
// errors are reported against source. Without a check every option passes.
MachineDescription parse_description(std::string_view text, const std::filesystem::path& base_dir,
                                     const std::string& source = "<description>",
                                     const OptionCheck& check = {});
// Reads and parses a description file.
MachineDescription load_description(const std::filesystem::path& file, const OptionCheck& check = {});

// A number as a description writes it: decimal, or hex with 0x; the whole
// text, no sign; nullopt when it is none or does not fit 64 bits.
std::optional<uint64_t> parse_number(std::string_view text);

// "<slot>:<port>"
std::string to_string(const Endpoint& e);

} // namespace sim
