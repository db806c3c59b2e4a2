// The board families as the simulator assembles them: one row per family
// with its board codes, the bridge fitted, and the board register window
// (its size and the chips at their offsets) as the family lays it out behind
// either bridge generation. Every board-code decision of the board assembly
// reads this table.
//
// A slot's "bridge=" option may put a board behind another bridge than its
// family's; the window then follows the bridge: behind a 9030, 9050 or 9052
// the board decodes 4 KiB and acknowledges its tick by a read, behind a 9054
// it decodes 64 KiB and has the tick-enable byte (the 16E1 boards come with
// either bridge).
//
// The rows (the window behind the family's own bridge; ack: the tick
// acknowledge byte, enable: the tick-enable byte, watchdog: the watchdog
// output byte):
//
// | family             | codes                                    | bridge | ack  | enable | watchdog |
// |--------------------|------------------------------------------|--------|------|--------|----------|
// | host-port digital  | 15 16 273-277 303 304                    | 9030   | 0x20 | -      | -        |
// | host-port analog   | 282 283 284                              | 9030   | 0x20 | -      | -        |
// | 16E1               | 278 279                                  | 9030   | 0x02 | -      | -        |
// | VESXTK             | 320 368                                  | 9030   | 0x11 | -      | -        |
// | analog recorders   | 293 294 297                              | 9050   | 0x20 | -      | -        |
// | recorders with DMA | 400 401 402                              | 9050*  | 0x20 | 0x40   | -        |
// | 120e               | 325                                      | 9054   | -    | 0x08   | -        |
// | DSP5502 (8et, 32e, | 32 280 289 290 295 300 306 307 310       | 9054   | -    | 0x28   | 0x34     |
// | module board)      | 321-323 326 337-339 341 352 384          |        |      |        |          |
// | any other code     |                                          | 9054   | -    | 0x28   | 0x34     |
//
// Behind a 9054 every family has the DSP5502 window but the 120e, which
// keeps its own; behind a 9030, 9050 or 9052 every family without a row of
// that kind acknowledges at 0x20.
//
// * the 9050 variant with the DMA registers (sim/plx_bridge.h).
//
// The DSPs of a row (dsps, by code; the same behind every bridge): the host
// port's register offsets (select, control, address, data, data with
// increment; sim/host_port.h) and the slots of its DSPs, and the DSP5502s by
// index with the door they are reached through (sim/dsp_window.h,
// sim/remap_window.h):
//
// | codes                  | host port          | in a 256-byte window | slots    | DSP5502s          |
// |------------------------|--------------------|----------------------|----------|-------------------|
// | 273 274 277            | 24, 32, 48, 56, 40 | the same             | 0-9      | -                 |
// | 15 16 275 276 303 304  | 24, 32, 48, 56, 40 | 0, 64, 80, 88, 72    | 0-9      | -                 |
// | 282                    | 24, 32, 48, 56, 40 | the same             | 0-3, 5-8 | -                 |
// | 283                    | 16, 72, 64, 80, 88 | the same             | 0-3, 5-8 | -                 |
// | 284                    | 16, 64, 80, 88, 72 | the same             | 0-3, 5-8 | -                 |
// | 278 279                | -                  | -                    | -        | 0-19, paged window |
// | 320                    | 9, 32, 48, 56, 40  | the same             | 0-1      | -                 |
// | 368                    | 9, 32, 48, 56, 40  | the same             | 0        | -                 |
// | 293 402                | 16, 32, 48, 56, 40 | the same             | 0-1      | 402: 5, remap     |
// | 294 297 400 401        | 16, 32, 48, 56, 40 | the same             | 0        | 400 401: 5, remap |
// | 325, the DSP5502 row   | -                  | -                    | -        | 0-19, remap       |
//
// The DSP control register and the boot register of the host-port boards
// (sim/dsp_reset.h; offset and reset bits, the boot register of the
// 256-byte window):
//
// | codes                  | DSP control         | in a 256-byte window        |
// |------------------------|---------------------|-----------------------------|
// | 273 274 277 282 283    | 10, bit 1           | the same                    |
// | 15 16 275 276 303 304  | 10, bit 1           | 2, bit 5; boot register 48  |
// | 284                    | 32, every bit       | the same                    |
// | 293 294 297 400-402    | 2, every bit        | 2, every bit; boot reg. 48  |
//
// The time-slot switch of a code (switches, by code; the same behind every
// bridge): the "812" CT-bus switch (sim/switch812.h) with its index and data
// registers, the CT-interface switch (sim/ct_interface.h) with its address
// and data registers, or an FPGA stream switch (sim/stream_switch.h):
//
// | codes                                 | switch        | registers | in a 256-byte window |
// |---------------------------------------|---------------|-----------|----------------------|
// | 273 274 277 282 283                   | 812           | 18, 2     | the same             |
// | 15 16 275 276 303 304                 | 812           | 18, 2     | 32, 40               |
// | 284                                   | 812           | 48, 56    | the same             |
// | 320 368                               | 812           | 10, 19    | the same             |
// | 278 279                               | CT interface  | 18, 24    | the same             |
// | 32 280 289 290 295 300 306 307 310    | CT interface  | 2, 50     | the same             |
// | 321-323 326 337-339 341 352           |               |           |                      |
// | 325                                   | 120e stream switch (sim/stream_switch.h)            |
// | 384                                   | 32e stream switch                                   |
// Behind a 9030 the CT-interface switch takes its bus cycles only while the
// bridge's local space 0 bus region descriptor (local register 0x28) holds
// 0xF0480420.
// The Ethernet module (the W5500 and 88E6131 bridges at 0x50-0x57 and
// 0x80-0x85, sim/ethernet_module.h) sits on codes 321 and 322 of the DSP5502
// row, behind every bridge.
//
// The DSP control register of the DSP5502 boards (sim/dsp_reset.h; every
// bit resets the board's DSP5502s):
//
// | codes | DSP control |
// |-------|-------------|
// | 384   | 0x24        |
//
// The plain FPGA registers of a code (fpga, by code; sim/fpga_registers.h gives
// them): on 325 and 384.
//
// The host-port digital boards carry every slot their loaders can address
// (which of them a board uses depends on its spans and fax channels); a test
// makes a DSP absent to model one that is not fitted. The remap door needs a
// bridge with the remap register and DMA (the 9054, the recorders' 9050).
#pragma once

#include "sim/fpga_registers.h"
#include "sim/board_tick.h"
#include "sim/dsp_reset.h"
#include "sim/host_port.h"
#include "sim/plx_bridge.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sim::boards
{

// The board register window (BAR 2) of a family behind one bridge
// generation.
struct WindowLayout
{
    static constexpr int32_t kNone = -1;
    uint32_t size = 0;        // bytes the board decodes
    TickRegisters tick;       // the tick's registers
    int32_t watchdog = kNone; // the watchdog output byte
};

// How the host reaches a row's DSP5502s.
enum class Dsp5502Door
{
    None,
    Remap,       // the bridge's local space 0 through BAR 2 (sim/remap_window.h)
    PagedWindow, // the 16E1 paged window (sim/dsp_window.h)
};

// The DSPs of the codes of a row.
struct DspComplement
{
    std::span<const uint16_t> codes; // empty: every code of the row
    bool host_port = false;
    dsp::HostPortLayout layout;
    dsp::HostPortLayout small_window_layout; // in a 256-byte window
    uint16_t slots = 0;                      // bit s: a host-port DSP in slot s
    Dsp5502Door door = Dsp5502Door::None;
    uint32_t dsp5502 = 0;                      // bit n: a DSP5502 of index n
    dsp::DspResetRegisters reset;              // none: control -1
    dsp::DspResetRegisters small_window_reset; // in a 256-byte window
};

enum class SwitchKind
{
    None,
    Switch812,
    CtInterface,
    Stream120e,
    Stream32e,
};

// The time-slot switch of the codes of a row.
struct SwitchComplement
{
    std::span<const uint16_t> codes; // empty: every code of the row
    SwitchKind kind = SwitchKind::None;
    uint32_t index = 0; // the 812's index or the CT interface's address register
    uint32_t data = 0;
    uint32_t small_index = 0; // in a 256-byte window
    uint32_t small_data = 0;
};

// The plain FPGA registers of the codes of a row.
struct FpgaComplement
{
    std::span<const uint16_t> codes; // empty: every code of the row
    std::span<const FpgaRegister> registers;
};

struct BoardFamily
{
    std::string_view name;
    std::span<const uint16_t> codes; // empty: every code no other row names
    PlxChip bridge = PlxChip::Plx9054;
    // Behind a 9030, 9050 or 9052: the bridge carries the DMA registers.
    bool bridge_dma = false;
    WindowLayout local_window; // behind a 9030, 9050 or 9052
    WindowLayout window_9054;  // behind a 9054
    std::span<const DspComplement> dsps;
    // The codes of the row that carry the Ethernet module
    // (sim/ethernet_module.h).
    std::span<const uint16_t> ethernet;
    std::span<const SwitchComplement> switches;
    std::span<const FpgaComplement> fpga;

    const WindowLayout& window(PlxChip chip) const
    {
        return chip == PlxChip::Plx9054 ? window_9054 : local_window;
    }
    // The DSPs of code (none when no entry names it).
    const DspComplement& dsps_for(uint16_t code) const;
    bool has_ethernet(uint16_t code) const;
    // The switch of code (none when no entry names it).
    const SwitchComplement& switch_for(uint16_t code) const;
    // The FPGA registers of code (none when no entry names it).
    std::span<const FpgaRegister> fpga_for(uint16_t code) const;
};

std::span<const BoardFamily> board_families();
// The analog module board (code 341) carries the CPLD port of its line chips
// (sim/module_cpld.h) in its board window.
bool carries_module_cpld(uint16_t code);
// The row that names code (the last row for a code no row names).
const BoardFamily& family_for_code(uint16_t code);

} // namespace sim::boards
