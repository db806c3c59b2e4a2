// What the host runs: the driver it loads and the boards it plugs.
#pragma once

#include "kernel/io.h"
#include "sim/description.h"
#include "sim/machine.h"

#include <memory>
#include <string>
#include <vector>

namespace kvmachine
{

constexpr const char* kDriverName = "kvd2k";

// The driver's entry; null when no driver is built into the host.
PDRIVER_INITIALIZE driver_entry();

struct Plugged
{
    std::shared_ptr<void> boards; // the board models, kept until the driver is gone
    std::vector<unsigned> slots;  // the slots that hold a board
};
// The board models' check of the options in a description (none when the
// board models are not part of the host).
sim::OptionCheck board_option_check();
// Plugs the boards of the machine's description, all or none. Throws what
// the board models throw for a description they cannot build.
Plugged plug_boards(sim::Machine& machine);
// The bridge each board of a checked description has ("9054"...), by slot
// order; empty names when the board models are not part of the host.
std::vector<std::string> board_bridges(const sim::MachineDescription& description);

} // namespace kvmachine
