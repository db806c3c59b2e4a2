// The board's tick: every 8 ms of machine time the board logic raises an
// interrupt request on the bridge's local interrupt input 1, and holds it
// until the driver takes it away through the board register window, where
// the tick's registers are one chip of the window (sim/board_window.h).
//
// Per family (the family table, sim/board_families.h, gives the offsets):
// - boards behind a 9030, 9050 or 9052: the request is held until a read of
//   the acknowledge byte; the tick itself always runs;
// - boards behind a 9054: the tick runs only while the tick-enable byte is
//   nonzero; writing 0 drops the request and stops new ones; there is no
//   acknowledge read;
// - the recorders with DMA behind their 9050: both, the acknowledge read and
//   the tick-enable byte.
// The tick-enable byte reads back what was written and is 0 at power-up. The
// acknowledge byte reads 0; a write to it is not decoded. Both are byte
// registers: a wider access that covers them is not decoded either. The
// tick-enable byte is a shared mapping of the window: on a board that an
// option moves behind another bridge it may sit where another chip decodes
// wider accesses.
//
// Ticks fall on a fixed grid, plug time + k x 8 ms. A tick that falls while
// the tick is disabled is lost, not latched: enabling the tick again raises
// nothing at once, and the next request comes at the next grid point. A tick
// that falls while the previous request still stands adds nothing either
// (the request is one level). Both count as missed(). So a driver that keeps
// the tick off across a grid point (a DMA transfer that outlasts the tick
// period) sees its interrupt count fall behind machine time by the ticks it
// missed, and never a burst of stored ticks after the re-arm.
#pragma once

#include "sim/board_window.h"
#include "sim/pci.h"
#include "sim/plx_bridge.h"

#include <cstdint>
#include <memory>

namespace sim::boards
{

struct TickRegisters
{
    static constexpr int32_t kNone = -1;
    int32_t acknowledge = kNone; // byte whose read takes the request away
    int32_t enable = kNone;      // tick-enable byte (0 off); kNone: the tick always runs
};

class BoardTick
{
  public:
    static constexpr uint64_t kPeriodUs = 8000;

    // Maps its registers into the window ("tick acknowledge", "tick enable")
    // and starts the grid at the current machine time; unmaps them when it
    // goes. Must not outlive the bus or the window. Throws
    // std::invalid_argument, having mapped nothing, when a register lies
    // outside the window or on another chip's registers.
    BoardTick(PciBus& bus, PlxBridge& bridge, BoardWindow& window, TickRegisters regs);
    ~BoardTick();
    BoardTick(const BoardTick&) = delete;
    BoardTick& operator=(const BoardTick&) = delete;

    const TickRegisters& registers() const { return regs_; }
    // The request as the board drives it now.
    bool request() const { return request_; }
    // The tick-enable byte is on (always, for boards without one).
    bool enabled() const;
    uint8_t enable_byte() const { return enable_; }
    uint64_t requests() const { return requests_; }
    uint64_t missed() const { return missed_; }
    uint64_t acknowledges() const { return acknowledges_; }

    // The board's timer, for tests: stopped, no tick falls (grid points pass
    // as missed); a request that stands stays.
    void set_running(bool running);
    bool running() const { return running_; }

  private:
    class Register;
    void acknowledge();
    void write_enable(uint8_t value);
    void arm();
    void fire();
    void drop();
    void cancel();
    void unmap();

    PciBus& bus_;
    PlxBridge& bridge_;
    BoardWindow& window_;
    TickRegisters regs_;
    std::shared_ptr<Register> acknowledge_reg_;
    std::shared_ptr<Register> enable_reg_;
    uint8_t enable_ = 0;
    bool running_ = true;
    bool request_ = false;
    uint64_t next_grid_us_ = 0;
    kernel::Clock::Id event_ = 0;
    uint64_t requests_ = 0;
    uint64_t missed_ = 0;
    uint64_t acknowledges_ = 0;
};

} // namespace sim::boards
