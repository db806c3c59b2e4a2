#include "sim/boards.h"

#include <stdexcept>
#include <string_view>

namespace sim::boards
{

const switches::ConnectionMap* Board::switch_map() const
{
    if (switch812)
        return switch812.get();
    if (ct_interface)
        return ct_interface.get();
    return stream_switch.get();
}

const char* chip_name(PlxChip chip)
{
    switch (chip)
    {
    case PlxChip::Plx9030:
        return "9030";
    case PlxChip::Plx9050:
        return "9050";
    case PlxChip::Plx9052:
        return "9052";
    case PlxChip::Plx9054:
        return "9054";
    }
    return "?";
}

namespace
{

// The options a board model takes: the name and how it is written.
struct OptionForm
{
    std::string_view name;
    bool has_value;
    std::string_view form;
};
constexpr OptionForm kOptionForms[] = {
    {"bridge", true, "bridge=9030|9050|9052|9054"},
    {"window", true, "window=<bytes>"},
    {"eeprom", true, "eeprom=<file>"},
    {"eeprom-absent", false, "eeprom-absent"},
    {"eeprom-protected", false, "eeprom-protected"},
    {"eeprom-never-ready", false, "eeprom-never-ready"},
    {"module", true, "module=<kind>"},
    {"line-chips-absent", false, "line-chips-absent"},
};

[[noreturn]] void refuse(std::string_view option, const std::string& why)
{
    throw std::invalid_argument("option " + std::string(option) + ": " + why);
}

std::string all_forms()
{
    std::string out;
    for (const auto& f : kOptionForms)
        out += (out.empty() ? "" : ", ") + std::string(f.form);
    return out;
}

// A relative path that stays inside the folder it is taken from and names a
// file there.
bool inside_root(const std::filesystem::path& p)
{
    if (p.empty() || p.has_root_path() || !p.has_filename() || p.lexically_normal() == ".")
        return false;
    for (const auto& part : p)
        if (part == "..")
            return false;
    return true;
}

line::Clock MachineClock(Machine& machine)
{
    return [&clock = machine.clock()] { return clock.now_us(); };
}

// The bus region descriptor of local space 0 that the CT-interface switch's
// bus cycles need behind a 9030.
constexpr uint32_t kLas0Brd = 0x28;
constexpr uint32_t kCtInterfaceBusRegion = 0xF0480420;

void plug_switch(Machine& machine, Board& board, bool small_window)
{
    const SwitchComplement& sw = board.family->switch_for(board.code);
    const uint32_t index = small_window ? sw.small_index : sw.index;
    const uint32_t data = small_window ? sw.small_data : sw.data;
    switch (sw.kind)
    {
    case SwitchKind::None:
        return;
    case SwitchKind::Switch812:
        board.switch812 = std::make_shared<switches::Switch812>(switches::Switch812::Layout{index, data});
        board.switch812->map_into(*board.window);
        return;
    case SwitchKind::CtInterface:
    {
        kernel::Clock* clock = &machine.clock();
        board.ct_interface = std::make_shared<switches::CtInterface>(
            switches::CtInterface::Layout{index, data}, [clock] { return clock->now_us(); });
        if (board.chip == PlxChip::Plx9030)
        {
            const PlxBridge* bridge = board.bridge.get();
            board.ct_interface->set_bus_gate([bridge]
                                             { return bridge->peek(kLas0Brd) == kCtInterfaceBusRegion; });
        }
        board.ct_interface->map_into(*board.window);
        return;
    }
    case SwitchKind::Stream120e:
        board.stream_switch = std::make_shared<switches::StreamSwitch120e>();
        break;
    case SwitchKind::Stream32e:
        board.stream_switch = std::make_shared<switches::StreamSwitch32e>();
        break;
    }
    board.stream_switch->map_into(*board.window);
}

// A board that is built but not yet plugged. The function outlives the
// board's models, whose bridge drives its interrupt pin.
struct Assembly
{
    std::unique_ptr<PciFunction> function;
    std::unique_ptr<Board> board;
};

Assembly assemble(Machine& machine, const SlotDescription& slot)
{
    const BoardOptions options = board_options(slot, machine.root());
    Assembly a;
    a.board = std::make_unique<Board>();
    Board& board = *a.board;
    board.code = slot.board;
    board.serial = slot.serial;
    board.slot = slot.slot;
    board.chip = options.chip;
    board.family = &family_for_code(slot.board);
    const WindowLayout& layout = board.family->window(board.chip);

    PlxBridgeConfig config = PlxBridgeConfig::preset(board.chip, board.family->bridge_dma);
    board.bridge = std::make_shared<PlxBridge>(config);
    MicrowireEeprom& eeprom = board.bridge->eeprom();
    eeprom.set_serial_number(slot.serial);
    eeprom.set_board_code(slot.board);
    if (!options.eeprom_file.empty())
    {
        std::string error;
        if (!eeprom.set_backing_file(options.eeprom_file.string(), &error))
            throw std::invalid_argument("slot " + std::to_string(slot.slot) + ": " + error);
    }
    eeprom.set_absent(options.eeprom_absent);
    eeprom.set_write_protected(options.eeprom_protected);
    eeprom.set_never_ready(options.eeprom_never_ready);

    board.window = std::make_shared<BoardWindow>(options.window);
    if (layout.watchdog != WindowLayout::kNone)
    {
        board.watchdog = std::make_shared<ByteLatches>(1);
        board.window->map("watchdog output", uint32_t(layout.watchdog), 1, board.watchdog,
                          BoardWindow::Sharing::Shared);
    }

    if (board.family->has_ethernet(slot.board))
    {
        board.ethernet = std::make_shared<eth::EthernetModule>(machine.bus().clock());
        board.ethernet->map_into(*board.window);
    }

    const DspComplement& dsps = board.family->dsps_for(slot.board);
    for (unsigned s = 0; s < dsp::HostPort::kSlots; ++s)
        if (dsps.slots & (1u << s))
            board.host_port_dsps[s] = std::make_shared<dsp::Dsp>(dsp::DspKind::HostPort);
    for (unsigned n = 0; n < dsp::PagedDspWindow::kDsps; ++n)
        if (dsps.dsp5502 & (1u << n))
            board.dsp5502s[n] = std::make_shared<dsp::Dsp>(dsp::DspKind::Dsp5502);
    if (dsps.host_port)
    {
        board.host_port = std::make_shared<dsp::HostPort>(
            options.window == kSmallWindow ? dsps.small_window_layout : dsps.layout, board.host_port_dsps);
        board.host_port->map_into(*board.window);
    }
    const dsp::DspResetRegisters& reset =
        options.window == kSmallWindow ? dsps.small_window_reset : dsps.reset;
    if (reset.control >= 0)
    {
        kernel::Clock* clock = &machine.clock();
        board.dsp_reset = std::make_shared<dsp::DspResetControl>(
            reset,
            std::vector<std::shared_ptr<dsp::Dsp>>(board.host_port_dsps.begin(), board.host_port_dsps.end()),
            [clock] { return clock->now_us(); });
        board.dsp_reset->map_into(*board.window);
    }
    if (dsps.door == Dsp5502Door::PagedWindow)
    {
        board.dsp_window = std::make_shared<dsp::PagedDspWindow>(board.dsp5502s);
        board.dsp_window->map_into(*board.window);
    }
    const bool remapped = dsps.door == Dsp5502Door::Remap && config.dma_registers;
    if (config.dma_registers || remapped)
        board.local = std::make_shared<DspLocalMemory>(
            std::vector<std::shared_ptr<dsp::Dsp>>(board.dsp5502s.begin(), board.dsp5502s.end()));
    if (remapped)
        board.remap_window = std::make_shared<RemapWindow>(*board.bridge, board.window, board.local);
    fit_framers(board, options.window);
    if (layout.watchdog != WindowLayout::kNone && remapped)
    {
        kernel::Clock* clock = &machine.clock();
        board.fpga = std::make_shared<BoardFpga>(
            std::vector<std::shared_ptr<dsp::Dsp>>(board.dsp5502s.begin(), board.dsp5502s.end()), !board.cpld,
            board.code == 280, [clock] { return clock->now_us(); });
        board.fpga->map_into(*board.window);
    }

    a.function = std::make_unique<PciFunction>(config.pci.vendor_id, config.pci.device_id);
    PciFunction& fn = *a.function;
    fn.set_revision(config.pci.revision);
    fn.set_class_code(config.pci.class_code);
    fn.set_subsystem(config.pci.vendor_id, slot.board);
    if (config.pci.capability_pointer)
        fn.set_capability_pointer(config.pci.capability_pointer);
    fn.set_interrupt_pin(config.pci.interrupt_pin);
    fn.set_bar(0, BarKind::Memory, config.pci.bar0_size, board.bridge);
    if (board.remap_window)
        fn.set_bar(2, BarKind::Memory, options.window, board.remap_window);
    else
        fn.set_bar(2, BarKind::Memory, options.window, board.window);
    board.bridge->attach_interrupt(&fn.intx());
    board.bridge->attach_function(&fn);

    if (carries_module_cpld(slot.board))
    {
        if (!board.cpld)
            throw std::logic_error("the module board has no CPLD");
        board.module_cpld = std::make_shared<line::ModuleCpld>(MachineClock(machine), options.module_kind,
                                                               !options.line_chips_absent);
        for (uint8_t select : line::ModuleCpld::kSelects)
            board.cpld->attach(cpld::Port::Port0, select, select, board.module_cpld);
    }
    plug_switch(machine, board, options.window == kSmallWindow);

    if (config.dma_registers)
        board.dma = std::make_unique<DmaEngine>(*board.bridge, machine.bus(), *board.local);
    board.tick = std::make_unique<BoardTick>(machine.bus(), *board.bridge, *board.window, layout.tick);
    join_framers_to_tick(board);
    return a;
}

std::unique_ptr<Board> plug(Machine& machine, Assembly a)
{
    a.board->function = &machine.plug(a.board->slot, std::move(a.function));
    return std::move(a.board);
}

} // namespace

BoardOptions board_options(const SlotDescription& slot, const std::filesystem::path& root)
{
    BoardOptions o;
    const BoardFamily& family = family_for_code(slot.board);
    o.chip = family.bridge;
    std::string_view window_option;
    uint64_t window = 0;
    std::vector<std::string_view> seen;
    for (const std::string& option : slot.options)
    {
        const size_t eq = option.find('=');
        const std::string_view name = std::string_view(option).substr(0, eq);
        const std::string_view value =
            eq == std::string::npos ? std::string_view() : std::string_view(option).substr(eq + 1);
        const OptionForm* form = nullptr;
        for (const auto& f : kOptionForms)
            if (f.name == name)
                form = &f;
        if (!form)
            throw std::invalid_argument("unknown option " + option + " (the board options: " + all_forms() +
                                        ")");
        if (form->has_value != (eq != std::string::npos))
            refuse(option, "write it as " + std::string(form->form));
        for (std::string_view s : seen)
            if (s == name)
                refuse(option, std::string(name) + " is given twice");
        seen.push_back(name);

        if (name == "bridge")
        {
            if (value == "9030")
                o.chip = PlxChip::Plx9030;
            else if (value == "9050")
                o.chip = PlxChip::Plx9050;
            else if (value == "9052")
                o.chip = PlxChip::Plx9052;
            else if (value == "9054")
                o.chip = PlxChip::Plx9054;
            else
                refuse(option, "the bridge is 9030, 9050, 9052 or 9054");
        }
        else if (name == "window")
        {
            window_option = option;
            window = parse_number(value).value_or(0);
        }
        else if (name == "eeprom")
        {
            if (!inside_root(std::filesystem::path(value)))
                refuse(option, "the EEPROM file is a relative path inside the machine root, without '..'");
            o.eeprom_file = root / value;
        }
        else if (name == "eeprom-absent")
            o.eeprom_absent = true;
        else if (name == "eeprom-protected")
            o.eeprom_protected = true;
        else if (name == "eeprom-never-ready")
            o.eeprom_never_ready = true;
        else
        {
            if (!carries_module_cpld(slot.board))
                refuse(option, "an option of the module board 341");
            if (name == "module")
            {
                const std::optional<uint64_t> kind = parse_number(value);
                if (!kind || *kind > 255)
                    refuse(option, "the module kind is a number from 0 to 255");
                o.module_kind = uint8_t(*kind);
            }
            else
                o.line_chips_absent = true;
        }
    }
    // The bound follows the bridge, which an option may have changed.
    o.window = family.window(o.chip).size;
    if (!window_option.empty())
    {
        if (window < kSmallWindow || window > o.window || (window & (window - 1)) != 0)
            refuse(window_option, "the window is a power of two from " + std::to_string(kSmallWindow) +
                                      " to " + std::to_string(o.window) + " bytes on a board behind a " +
                                      chip_name(o.chip));
        o.window = uint32_t(window);
    }
    return o;
}

void check_board_options(const SlotDescription& slot, const std::filesystem::path& root)
{
    (void)board_options(slot, root);
}

std::unique_ptr<Board> plug_board(Machine& machine, const SlotDescription& slot)
{
    return plug(machine, assemble(machine, slot));
}

std::shared_ptr<line::AnalogLine> join_line(Machine& machine, Board& a, unsigned port_a, Board& b,
                                            unsigned port_b)
{
    const auto port = [](Board& board, unsigned n)
    { return "port " + std::to_string(board.slot) + ":" + std::to_string(n); };
    for (Board* board : {&a, &b})
        if (!board->module_cpld)
            throw std::invalid_argument("slot " + std::to_string(board->slot) + " holds no module board");
    Board* phone_board = &a;
    Board* trunk_board = &b;
    unsigned phone_port = port_a, trunk_port = port_b;
    if (!a.module_cpld->subscriber(port_a))
    {
        std::swap(phone_board, trunk_board);
        std::swap(phone_port, trunk_port);
    }
    line::SubscriberChannel* phone = phone_board->module_cpld->subscriber(phone_port);
    line::TrunkChannel* trunk = trunk_board->module_cpld->trunk(trunk_port);
    if (!phone || !trunk)
        throw std::invalid_argument("an analog line joins a phone port to a trunk port (" + port(a, port_a) +
                                    " and " + port(b, port_b) + ")");
    auto l = std::make_shared<line::AnalogLine>(MachineClock(machine), phone_board->module_cpld, *phone,
                                                trunk_board->module_cpld, *trunk);
    a.lines.push_back(l);
    b.lines.push_back(l);
    return l;
}

std::vector<std::unique_ptr<Board>> plug_described_boards(Machine& machine)
{
    std::vector<Assembly> built;
    for (const auto& slot : machine.description().slots)
        built.push_back(assemble(machine, slot));
    const MachineDescription& d = machine.description();
    for (const LinkDescription& l : d.lines)
    {
        Board* ends[2] = {};
        for (auto& a : built)
        {
            if (a.board->slot == l.a.slot)
                ends[0] = a.board.get();
            if (a.board->slot == l.b.slot)
                ends[1] = a.board.get();
        }
        try
        {
            if (!ends[0] || !ends[1])
                throw std::invalid_argument("an end of the line holds no board");
            join_line(machine, *ends[0], l.a.port, *ends[1], l.b.port);
        }
        catch (const std::invalid_argument& e)
        {
            throw DescriptionError(d.source, l.line, "[Line" + std::to_string(l.index) + "]: " + e.what());
        }
    }
    std::vector<std::unique_ptr<Board>> out;
    for (auto& a : built)
        out.push_back(plug(machine, std::move(a)));
    return out;
}

} // namespace sim::boards
