// kvmachine: builds the simulated machine that a description file stands for
// and prints it, one line per slot.
//
//   kvmachine [--help] <description.ini>
#include "sim/machine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: kvmachine <description.ini>\n"
                      "Builds the simulated machine of the description and prints its slots.\n");
}

std::string join(const std::vector<std::string>& items)
{
    if (items.empty())
        return "-";
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            usage(stdout);
            return 0;
        }
        if (argv[i][0] == '-' || file)
        {
            std::fprintf(stderr, "kvmachine: unexpected argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
        file = argv[i];
    }
    if (!file)
    {
        usage(stderr);
        return 2;
    }

    sim::MachineDescription description;
    try
    {
        description = sim::load_description(file);
    }
    catch (const sim::DescriptionError& e)
    {
        std::fprintf(stderr, "kvmachine: %s\n", e.what());
        return 1;
    }

    sim::Machine machine(std::move(description));
    const auto& d = machine.description();
    std::error_code ec;
    bool root_there = std::filesystem::is_directory(machine.root(), ec);
    std::printf("machine %s\n", d.source.c_str());
    std::printf("root %s%s\n", machine.root().string().c_str(), root_there ? "" : " (not present yet)");
    for (const auto& s : d.slots)
        std::printf("slot %u: board %u serial %u options %s\n", s.slot, unsigned(s.board), unsigned(s.serial),
                    join(s.options).c_str());
    for (const auto& c : d.cables)
        std::printf("cable %u: %s - %s\n", c.index, sim::to_string(c.a).c_str(), sim::to_string(c.b).c_str());
    for (const auto& l : d.lines)
        std::printf("line %u: %s - %s\n", l.index, sim::to_string(l.a).c_str(), sim::to_string(l.b).c_str());
    return 0;
}
