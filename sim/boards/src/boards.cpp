#include "sim/boards.h"

#include <stdexcept>
#include <string_view>

namespace sim::boards {

BoardWindow::BoardWindow(uint32_t size) : bytes_(size, 0), write_counts_(size, 0), read_counts_(size, 0) {}

uint32_t BoardWindow::read(uint32_t offset, unsigned width)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < width && offset + i < bytes_.size(); ++i)
    {
        v |= uint32_t(bytes_[offset + i]) << (8 * i);
        ++read_counts_[offset + i];
    }
    if (hook_)
        hook_(offset, width, false, v);
    return v;
}

void BoardWindow::write(uint32_t offset, unsigned width, uint32_t value)
{
    for (unsigned i = 0; i < width && offset + i < bytes_.size(); ++i)
    {
        bytes_[offset + i] = uint8_t(value >> (8 * i));
        ++write_counts_[offset + i];
    }
    if (hook_)
        hook_(offset, width, true, value);
}

uint64_t BoardWindow::writes_at(uint32_t offset) const { return write_counts_.at(offset); }
uint64_t BoardWindow::reads_at(uint32_t offset) const { return read_counts_.at(offset); }

PlxChip bridge_for_code(uint16_t code)
{
    switch (code)
    {
    case 15:
    case 16:
    case 273:
    case 274:
    case 275:
    case 276:
    case 277:
    case 278:
    case 279:
    case 282:
    case 283:
    case 284:
    case 303:
    case 304:
    case 320:
    case 368:
        return PlxChip::Plx9030;
    case 293:
    case 294:
    case 297:
    case 400:
    case 401:
    case 402:
        return PlxChip::Plx9050;
    default:
        return PlxChip::Plx9054;
    }
}

bool bridge_has_dma(uint16_t code) { return code >= 400 && code <= 402; }

uint32_t window_size_for(PlxChip chip) { return chip == PlxChip::Plx9054 ? 0x10000 : 0x1000; }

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

namespace {

bool option_value(const SlotDescription& slot, std::string_view name, std::string* value)
{
    for (const auto& o : slot.options)
    {
        if (o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=')
        {
            *value = o.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<Board> plug_board(Machine& machine, const SlotDescription& slot)
{
    auto board = std::make_unique<Board>();
    board->code = slot.board;
    board->serial = slot.serial;
    board->slot = slot.slot;
    board->chip = bridge_for_code(slot.board);
    bool dma = bridge_has_dma(slot.board);

    std::string value;
    if (option_value(slot, "bridge", &value))
    {
        if (value == "9030")
            board->chip = PlxChip::Plx9030;
        else if (value == "9050")
            board->chip = PlxChip::Plx9050;
        else if (value == "9052")
            board->chip = PlxChip::Plx9052;
        else if (value == "9054")
            board->chip = PlxChip::Plx9054;
        else
            throw std::invalid_argument("slot " + std::to_string(slot.slot) + ": unknown bridge " + value);
    }
    uint32_t window = window_size_for(board->chip);
    if (option_value(slot, "window", &value))
    {
        window = uint32_t(std::stoul(value, nullptr, 0));
        if (window < 16 || (window & (window - 1)) != 0)
            throw std::invalid_argument("slot " + std::to_string(slot.slot) + ": window must be a power of two");
    }

    PlxBridgeConfig config = PlxBridgeConfig::preset(board->chip, dma && board->chip != PlxChip::Plx9054);
    board->bridge = std::make_shared<PlxBridge>(config);
    MicrowireEeprom& eeprom = board->bridge->eeprom();
    eeprom.set_serial_number(slot.serial);
    eeprom.set_board_code(slot.board);
    if (option_value(slot, "eeprom", &value))
    {
        std::string error;
        if (!eeprom.set_backing_file((machine.root() / value).string(), &error))
            throw std::invalid_argument("slot " + std::to_string(slot.slot) + ": " + error);
    }
    eeprom.set_absent(slot.has_option("eeprom-absent"));
    eeprom.set_write_protected(slot.has_option("eeprom-protected"));
    eeprom.set_never_ready(slot.has_option("eeprom-never-ready"));

    board->window = std::make_shared<BoardWindow>(window);

    auto fn = std::make_unique<PciFunction>(config.pci.vendor_id, config.pci.device_id);
    fn->set_revision(config.pci.revision);
    fn->set_class_code(config.pci.class_code);
    fn->set_subsystem(config.pci.vendor_id, slot.board);
    if (config.pci.capability_pointer)
        fn->set_capability_pointer(config.pci.capability_pointer);
    fn->set_interrupt_pin(config.pci.interrupt_pin);
    fn->set_bar(0, BarKind::Memory, config.pci.bar0_size, board->bridge);
    fn->set_bar(2, BarKind::Memory, window, board->window);
    board->bridge->attach_interrupt(&fn->intx());
    board->bridge->attach_function(fn.get());
    board->function = &machine.plug(slot.slot, std::move(fn));

    if (config.dma_registers)
    {
        board->local = std::make_shared<DspLocalMemory>();
        board->dma = std::make_unique<DmaEngine>(*board->bridge, machine.bus(), *board->local);
    }
    board->tick = std::make_unique<BoardTick>(
        machine.bus(), *board->bridge, *board->window,
        board_tick_registers(board->code, board->chip, config.dma_registers && board->chip != PlxChip::Plx9054));
    return board;
}

std::vector<std::unique_ptr<Board>> plug_described_boards(Machine& machine)
{
    std::vector<std::unique_ptr<Board>> out;
    for (const auto& slot : machine.description().slots)
        out.push_back(plug_board(machine, slot));
    return out;
}

} // namespace sim::boards
