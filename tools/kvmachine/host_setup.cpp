#include "host_setup.h"

#if KVMACHINE_HAS_BOARDS
#include "sim/boards.h"
#endif
#if KVMACHINE_HAS_DRIVER
#include "core/Driver.h"
#endif

namespace kvmachine {

PDRIVER_INITIALIZE driver_entry()
{
#if KVMACHINE_HAS_DRIVER
    return DriverEntry;
#else
    return nullptr;
#endif
}

Plugged plug_boards(sim::Machine& machine)
{
    Plugged p;
#if KVMACHINE_HAS_BOARDS
    auto boards = std::make_shared<std::vector<std::unique_ptr<sim::boards::Board>>>(
        sim::boards::plug_described_boards(machine));
    for (const auto& b : *boards)
        p.slots.push_back(b->slot);
    p.boards = boards;
#else
    (void)machine;
#endif
    return p;
}

std::vector<std::string> board_bridges(const sim::MachineDescription& description)
{
    std::vector<std::string> out;
#if KVMACHINE_HAS_BOARDS
    sim::Machine scratch(description);
    for (const auto& slot : description.slots)
    {
        try
        {
            out.push_back(sim::boards::chip_name(sim::boards::plug_board(scratch, slot)->chip));
        }
        catch (const std::exception&)
        {
            out.push_back("?");
        }
    }
#else
    out.resize(description.slots.size());
#endif
    return out;
}

} // namespace kvmachine
