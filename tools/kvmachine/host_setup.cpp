#include "host_setup.h"

#if KVMACHINE_HAS_BOARDS
#include "sim/boards.h"
#include "sim/tdm_fabric.h"
#endif
#if KVMACHINE_HAS_DRIVER
#include "frame/Driver.h"
#endif

namespace kvmachine
{

PDRIVER_INITIALIZE driver_entry()
{
#if KVMACHINE_HAS_DRIVER
    return DriverEntry;
#else
    return nullptr;
#endif
}

sim::OptionCheck board_option_check()
{
#if KVMACHINE_HAS_BOARDS
    return sim::boards::check_board_options;
#else
    return {};
#endif
}

Plugged plug_boards(sim::Machine& machine)
{
    Plugged p;
#if KVMACHINE_HAS_BOARDS
    // The board models and the fabric between them (which goes first).
    struct Models
    {
        std::vector<std::unique_ptr<sim::boards::Board>> boards;
        std::unique_ptr<sim::tdm::Fabric> fabric;
    };
    auto models = std::make_shared<Models>();
    models->boards = sim::boards::plug_described_boards(machine);
    std::vector<sim::boards::Board*> raw;
    for (const auto& b : models->boards)
    {
        p.slots.push_back(b->slot);
        raw.push_back(b.get());
    }
    models->fabric = std::make_unique<sim::tdm::Fabric>(machine, raw);
    p.boards = models;
#else
    (void)machine;
#endif
    return p;
}

std::vector<std::string> board_bridges(const sim::MachineDescription& description)
{
    std::vector<std::string> out;
#if KVMACHINE_HAS_BOARDS
    for (const auto& slot : description.slots)
        out.push_back(sim::boards::chip_name(sim::boards::board_options(slot, description.root).chip));
#else
    out.resize(description.slots.size());
#endif
    return out;
}

} // namespace kvmachine
