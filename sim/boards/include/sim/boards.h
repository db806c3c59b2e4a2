// Board assembly: a simulated board made from its device models by board
// code. Each board is one PCI function behind a PLX bridge: BAR 0 holds the
// bridge's local registers, BAR 2 the board register window; the bridge's
// serial EEPROM carries the board's serial number and board code.
//
// The board's family (sim/board_families.h) gives its bridge and the chips
// of its register window. A slot's options can change it:
// "bridge=9030|9050|9052|9054"; "window=<bytes>", the size of BAR 2: a power of
// two from 256 (the small window) up to the window the board decodes behind
// that bridge; "eeprom=<file>", the EEPROM contents persist in that file, a
// relative path inside the machine root; "eeprom-absent", "eeprom-protected",
// "eeprom-never-ready"; on the module board (341) "module=<kind>", the
// module kind its CPLD reports (8 when not given), and "line-chips-absent",
// its line chips missing. Any other option is refused.
//
// A board is assembled completely or not at all: everything that can fail
// (its options, the EEPROM file) is done before its PCI function is plugged
// into the machine, and the boards of a description are all assembled before
// the first is plugged.
//
// The board register window (BAR 2) is a container of the board's chips
// (sim/board_window.h), mapped at the offsets of the family table. Every
// board carries its tick (sim/board_tick.h) there; the DSP5502 boards behind
// a 9054 also the watchdog output, a byte that reads back (1 on, 0 off, 0 at
// power-up), and the FPGA's control registers (sim/board_fpga.h), whose DSP
// reset holds the board's DSP5502s. The boards whose bridge has DMA registers (the 9054 boards and
// the recorders 400 to 402) also carry the DMA engine (sim/dma_engine.h) over
// the bridge's local space of the board's DSP5502s (sim/dsp_memory.h).
//
// The board's DSPs (sim/dsp.h) are those of its code in the family table:
// host-port DSPs behind the host port (sim/host_port.h), whose registers are
// mapped in the board window at the family's offsets (the small-window
// offsets when BAR 2 is 256 bytes); DSP5502s behind the 16E1 paged window
// (sim/dsp_window.h) or the bridge's local space, which BAR 2 shows as the
// remap register says (sim/remap_window.h) on a bridge with DMA registers.
// The module board also carries its CPLD port with the line chips of its
// module kind (sim/module_cpld.h); the analog lines of the description
// (sim/analog_line.h) join its phone and trunk ports, <slot>:<channel>.
// Each DSP is one model that every door reaches. The host-port boards carry
// the DSP control register (and in a 256-byte window the boot register) of
// the family table, whose resets halt their host-port DSPs
// (sim/dsp_reset.h). On 400 to 402 the 9050
// identifies as a 9050 (configuration, no hard-wired ID) and keeps the 9050
// INTCSR layout at 0x4C with its two local inputs, and adds the 9054's DMA
// registers 0x80-0xB8, DMA engine and INTCSR DMA bits 18/19 and 21/22.
//
// Codes 321 and 322 carry the Ethernet module (sim/ethernet_module.h) in
// their board window, on the machine's clock.
//
// The board's time-slot switch is that of its code in the family table
// (the 812 at its small-window registers when BAR 2 is 256 bytes); the
// CT-interface switch reads the machine's clock for its reset time and,
// behind a 9030, takes its bus cycles only while the bridge's local
// register 0x28 holds 0xF0480420.
#pragma once

#include "sim/board_families.h"
#include "sim/board_fpga.h"
#include "sim/board_framers.h"
#include "sim/board_tick.h"
#include "sim/board_window.h"
#include "sim/description.h"
#include "sim/dma_engine.h"
#include "sim/dsp.h"
#include "sim/dsp_memory.h"
#include "sim/dsp_reset.h"
#include "sim/dsp_window.h"
#include "sim/ethernet_module.h"
#include "sim/host_port.h"
#include "sim/machine.h"
#include "sim/module_cpld.h"
#include "sim/analog_line.h"
#include "sim/plx_bridge.h"
#include "sim/remap_window.h"
#include "sim/stream_switch.h"
#include "sim/switch812.h"
#include "sim/ct_interface.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim::boards
{

// The boards' DSP memories (sim/dsp_memory.h), under the name the board
// assembly's users know.
using dsp::DspLocalMemory;

struct Board
{
    uint16_t code = 0;
    uint32_t serial = 0;
    unsigned slot = 0;
    PlxChip chip = PlxChip::Plx9054;
    const BoardFamily* family = nullptr;
    PciFunction* function = nullptr;
    std::shared_ptr<PlxBridge> bridge;
    std::shared_ptr<BoardWindow> window;
    // The watchdog output; null on boards without one.
    std::shared_ptr<ByteLatches> watchdog;
    // The board FPGA's control registers of the DSP5502 boards behind a 9054
    // (sim/board_fpga.h); null on other boards.
    std::shared_ptr<BoardFpga> fpga;
    // The DSPs: host-port DSPs by slot, DSP5502s by index; null where none
    // is fitted.
    std::array<std::shared_ptr<dsp::Dsp>, dsp::HostPort::kSlots> host_port_dsps;
    std::array<std::shared_ptr<dsp::Dsp>, dsp::PagedDspWindow::kDsps> dsp5502s;
    // The doors; null on boards without them.
    std::shared_ptr<dsp::HostPort> host_port;
    std::shared_ptr<dsp::PagedDspWindow> dsp_window;
    std::shared_ptr<RemapWindow> remap_window; // BAR 2 when it is remapped
    // The DSP control and boot registers of the host-port boards.
    std::shared_ptr<dsp::DspResetControl> dsp_reset;
    // The bridge's local space: boards with DMA registers or the remap door
    // (null elsewhere).
    std::shared_ptr<dsp::DspLocalMemory> local;
    std::unique_ptr<DmaEngine> dma;
    std::unique_ptr<BoardTick> tick;
    // The CPLD and the span framers (sim/board_framers.h); null or empty
    // where the board has none.
    std::shared_ptr<cpld::Cpld> cpld;
    std::shared_ptr<cpld::Latches> leds;
    std::vector<std::shared_ptr<framer::Mt9075>> mt9075;
    std::shared_ptr<framer::Mt9075Ports> mt9075_ports;
    std::shared_ptr<framer::Ds21q50> ds21q50;
    std::shared_ptr<framer::Ds2652x> ds2652x;
    std::vector<std::shared_ptr<framer::Idt82p2288>> idt;
    std::shared_ptr<framer::IdtWindowPorts> idt_ports;
    std::shared_ptr<framer::Xrt86vl30> vl30;
    std::shared_ptr<framer::Bn447> bn447;
    // The board's spans, in the order of its span connectors.
    std::vector<framer::SpanPort*> spans;
    // The Ethernet module; null on boards without one.
    std::shared_ptr<eth::EthernetModule> ethernet;
    // What the module board's CPLD serves behind port 0, with its line chips
    // (null on other boards), and the analog lines at its ports.
    std::shared_ptr<line::ModuleCpld> module_cpld;
    std::vector<std::shared_ptr<line::AnalogLine>> lines;
    // The time-slot switch of its code, mapped in the board window: at most
    // one of the three is set.
    std::shared_ptr<switches::Switch812> switch812;
    std::shared_ptr<switches::CtInterface> ct_interface;
    std::shared_ptr<switches::StreamSwitch> stream_switch;
    // A board must not outlive its machine.

    bool watchdog_output() const { return watchdog && watchdog->peek(0) != 0; }
    // The board's switch as the voice fabric asks it; null without one.
    const switches::ConnectionMap* switch_map() const;
};

// The smallest window a board option may ask for.
constexpr uint32_t kSmallWindow = 256;

// A slot's options as the board model takes them.
struct BoardOptions
{
    PlxChip chip = PlxChip::Plx9054;
    uint32_t window = 0;
    std::filesystem::path eeprom_file; // empty: the EEPROM keeps no file
    bool eeprom_absent = false;
    bool eeprom_protected = false;
    bool eeprom_never_ready = false;
    uint8_t module_kind = 8;
    bool line_chips_absent = false;
};
// Reads the options of a slot (root: the machine's root folder). Throws
// std::invalid_argument naming the first option that is not allowed and what
// is allowed instead.
BoardOptions board_options(const SlotDescription& slot, const std::filesystem::path& root);
// The same as the description parser's check (sim::OptionCheck).
void check_board_options(const SlotDescription& slot, const std::filesystem::path& root);

// Builds the board a slot description stands for and plugs it into the
// machine. Throws std::invalid_argument for an option it cannot take or an
// EEPROM file it cannot read; the machine then holds nothing of the board.
std::unique_ptr<Board> plug_board(Machine& machine, const SlotDescription& slot);
// Every board of the machine's description, in slot order, with the
// description's analog lines; when one cannot be built, none is plugged (a
// line that does not join a phone port to a trunk port of module boards
// throws DescriptionError naming its section's line).
std::vector<std::unique_ptr<Board>> plug_described_boards(Machine& machine);

// Joins a phone port (a subscriber channel) to a trunk port (a trunk
// channel) of module boards by an analog line, in either order; both boards
// keep it. Throws std::invalid_argument when the ports are not one of each,
// or one already carries a line.
std::shared_ptr<line::AnalogLine> join_line(Machine& machine, Board& a, unsigned port_a, Board& b,
                                            unsigned port_b);

const char* chip_name(PlxChip chip);

} // namespace sim::boards
