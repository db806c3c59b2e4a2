// One simulated board started by the driver, a BOARD identified for it with
// its register maps and DSP window, and the bus trace of the board's two BARs from the
// moment the test begins.
#pragma once

#include "bringup/BringUp.h"
#include "frame/Driver.h"
#include "hw/DspWindow.h"
#include "hw/HostPort.h"
#include "hw/RemapWindow.h"
#include "kernel/kernel.h"
#include "kvtest/board_window_check.h"
#include "sim/boards.h"
#include "sim/driver_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dsp_test
{

// One bus access: 'R' or 'W', BAR, byte offset, width in bytes, value.
struct Access
{
    char dir;
    unsigned bar;
    uint32_t offset;
    unsigned width;
    uint32_t value;
    bool operator==(const Access&) const = default;
};

inline void PrintTo(const Access& a, std::ostream* os)
{
    char text[64];
    std::snprintf(text, sizeof text, "%c%u BAR%u +0x%X = 0x%X", a.dir, a.width, a.bar, a.offset, a.value);
    *os << text;
}

inline Access W(unsigned bar, uint32_t offset, unsigned width, uint32_t value)
{
    return Access{'W', bar, offset, width, value};
}
inline Access R(unsigned bar, uint32_t offset, unsigned width, uint32_t value)
{
    return Access{'R', bar, offset, width, value};
}

// The six DSP memory slots of an operation table, in their order.
inline void ExpectMemorySlots(const BOARD_OPS& o, const std::vector<PFN_DSP_MEM>& want)
{
    const std::vector<PFN_DSP_MEM> got = {o.WriteDsp32, o.WriteDsp16,     o.WriteDspBlock,
                                          o.ReadDsp16,  o.ReadDspBurstEx, o.ReadDspBurst};
    EXPECT_EQ(got, want);
}

class DspFixture : public ::testing::Test
{
  protected:
    // Plugs the board, loads the driver, identifies the board and sets its
    // host-port registers; the trace starts empty.
    void Boot(uint16_t code, std::vector<std::string> options = {})
    {
        sim::SlotDescription s;
        s.slot = 1;
        s.board = code;
        s.serial = 1234;
        s.options = std::move(options);
        board = sim::boards::plug_board(machine, s);
        host = std::make_unique<sim::DriverHost>(machine);
        ASSERT_EQ(host->load("kvd2k", DriverEntry), STATUS_SUCCESS);
        ASSERT_EQ(host->devices().at(0).start_status, STATUS_SUCCESS);
        scope = std::make_unique<kernel::Kernel::Scope>(machine.kernel());
        pdx = static_cast<PDEVICE_EXTENSION>(host->devices().at(0).pdo->AttachedDevice->DeviceExtension);
        pB = BoardCreate(pdx);
        ASSERT_NE(pB, nullptr);
        ASSERT_EQ(InitBoardMode(pB), 1);
        InitHpiRegs(pB);
        InitDspWindow(pB);
        // Identification reads board registers (identity, CPLD) that other
        // chips' models answer; they are not these tests' concern.
        board->window->take_unmodelled();
        machine.bus().set_trace(true);
        machine.bus().clear_trace();
        kernel::clear_debug_log();
    }

    void TearDown() override
    {
        if (pB != nullptr)
            BoardFree(pdx);
        scope.reset();
        if (host)
            host->unload();
        if (board)
            kvtest::ExpectEveryWindowAccessDecoded(*board);
    }

    // Starts the write log of every DSP of the board again.
    void MarkAll()
    {
        for (auto& d : board->host_port_dsps)
            if (d)
                d->mark();
        for (auto& d : board->dsp5502s)
            if (d)
                d->mark();
    }

    // The accesses to the board's BARs since the last call (or Boot).
    std::vector<Access> Trace()
    {
        std::vector<Access> out;
        for (const auto& e : machine.bus().trace())
            if (e.function == board->function)
                out.push_back(Access{e.direction == sim::TraceEntry::Direction::Write ? 'W' : 'R', e.bar,
                                     e.offset, e.width, e.value});
        machine.bus().clear_trace();
        return out;
    }

    unsigned Logged(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& line : kernel::debug_log())
            n += line == text;
        return n;
    }

    sim::Machine machine;
    std::unique_ptr<sim::boards::Board> board;
    std::unique_ptr<sim::DriverHost> host;
    std::unique_ptr<kernel::Kernel::Scope> scope;
    PDEVICE_EXTENSION pdx = nullptr;
    PBOARD pB = nullptr;
};

} // namespace dsp_test
