// libFuzzer target: a machine description from arbitrary bytes, parsed with
// the board models' option check as the machine host parses it. A rejection
// is a DescriptionError that names a line of the text; a description that
// passes holds what its format promises, and its boards assemble and plug.
#include "sim/boards.h"
#include "sim/description.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace
{

namespace fs = std::filesystem;

// A folder of its own for the machine roots: a description may name its
// EEPROM files there, never outside.
const fs::path& base()
{
    static const fs::path* dir = []
    {
        std::string tmpl = (fs::temp_directory_path() / "kvdescfuzz.XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static const fs::path made = tmpl;
        std::atexit(
            []
            {
                std::error_code ec;
                fs::remove_all(made, ec);
            });
        return &made;
    }();
    return *dir;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Inside the folder (lexically): no EEPROM file outside it is read.
bool below(const fs::path& p, const fs::path& dir)
{
    const fs::path rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    sim::MachineDescription d;
    try
    {
        d = sim::parse_description(text, base(), "fuzz.ini", sim::boards::check_board_options);
    }
    catch (const sim::DescriptionError& e)
    {
        check(e.line() >= 0 && e.line() <= lines);
        check(std::string_view(e.what()).substr(0, 8) == "fuzz.ini");
        return 0;
    }
    // Anything else thrown escapes and ends the run.

    for (size_t i = 0; i < d.slots.size(); ++i)
    {
        const sim::SlotDescription& s = d.slots[i];
        check(s.slot <= 31 && s.board >= 1);
        check(i == 0 || d.slots[i - 1].slot < s.slot);
        for (const std::string& o : s.options)
            check(!o.empty());
        const sim::boards::BoardOptions o = sim::boards::board_options(s, d.root);
        check(o.window >= sim::boards::kSmallWindow && (o.window & (o.window - 1)) == 0 &&
              o.window <= sim::boards::family_for_code(s.board).window(o.chip).size);
        check(o.eeprom_file.empty() || below(o.eeprom_file, d.root));
    }
    for (const auto* links : {&d.cables, &d.lines})
        for (const sim::LinkDescription& l : *links)
            check(d.slot(l.a.slot) && d.slot(l.b.slot) && !(l.a == l.b));

    if (below(d.root, base()) || d.root == base())
    {
        sim::Machine machine(d);
        try
        {
            auto boards = sim::boards::plug_described_boards(machine);
            check(boards.size() == d.slots.size() && machine.bus().functions().size() == d.slots.size());
        }
        catch (const sim::DescriptionError& e)
        {
            // Only an analog line that joins no phone port to a trunk port
            // is refused when the boards are plugged, and then none is.
            check(!d.lines.empty() && e.line() > 0 && machine.bus().functions().empty());
        }
    }
    return 0;
}
