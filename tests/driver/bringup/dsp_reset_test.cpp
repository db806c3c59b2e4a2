// DSP reset and boot mode: the writes each routine makes to the board's DSP
// control and boot registers, at which machine times, by board code and
// register window; and the reset halting the board's DSPs.
#include "fw_fixture.h"

namespace
{

using fw_test::FwFixture;

struct At
{
    uint64_t us; // after the call began
    uint32_t offset;
    uint8_t value;
    bool operator==(const At&) const = default;
};

void PrintTo(const At& a, std::ostream* os)
{
    *os << "+" << a.us << "us [" << a.offset << "] := " << unsigned(a.value);
}

struct ResetCase
{
    const char* what;
    uint16_t code;
    bool small;
    VOID (*routine)(PDEVICE_EXTENSION);
    std::vector<At> writes;
    uint64_t takes; // us until the routine returns
};

class DspReset : public FwFixture, public ::testing::WithParamInterface<ResetCase>
{
};

TEST_P(DspReset, WritesItsSequenceWithItsWaits)
{
    const ResetCase& c = GetParam();
    Boot(c.code, c.small ? std::vector<std::string>{"window=256"} : std::vector<std::string>{});
    ASSERT_NE(board->dsp_reset, nullptr);
    for (auto& d : board->host_port_dsps)
    {
        if (d)
            d->set_running(true);
    }
    // The routines need the device alone.
    PBOARD keep = pdx->pBoard;
    pdx->pBoard = nullptr;
    const uint64_t t0 = machine.clock().now_us();
    c.routine(pdx);
    const uint64_t t1 = machine.clock().now_us();
    pdx->pBoard = keep;
    std::vector<At> got;
    for (const auto& w : board->dsp_reset->writes())
        got.push_back(At{w.time_us - t0, w.offset, w.value});
    EXPECT_EQ(got, c.writes);
    EXPECT_EQ(t1 - t0, c.takes);
    for (auto& d : board->host_port_dsps)
    {
        if (d)
        {
            EXPECT_FALSE(d->running()) << "the reset halts every DSP";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routines, DspReset,
    ::testing::Values(
        ResetCase{"boot mode, 276 small window", 276, true, SetDspBootMode, {{0, 2, 0}, {0, 2, 12}}, 0},
        ResetCase{"boot mode, 276", 276, false, SetDspBootMode, {{0, 10, 0}, {0, 10, 12}}, 0},
        ResetCase{"boot mode, 277 small window", 277, true, SetDspBootMode, {{0, 10, 0}, {0, 10, 12}}, 0},
        ResetCase{"reset on init, 16", 16, false, ResetBoardOnInit, {{0, 10, 2}, {0, 10, 0}, {0, 10, 2}}, 0},
        ResetCase{"reset on init, 16 small window",
                  16,
                  true,
                  ResetBoardOnInit,
                  {{0, 2, 0x20}, {0, 2, 0}, {0, 2, 0x20}, {0, 48, 4}, {0, 48, 12}, {0, 48, 4}},
                  0},
        ResetCase{"reset on init, 282 small window",
                  282,
                  true,
                  ResetBoardOnInit,
                  {{0, 10, 2}, {0, 10, 0}, {0, 10, 2}},
                  0},
        ResetCase{"reset on init, 284",
                  284,
                  false,
                  ResetBoardOnInit,
                  {{0, 32, 0xFF}, {10000, 32, 0}, {20000, 32, 0xFF}},
                  20000},
        ResetCase{"pulse, 284",
                  284,
                  false,
                  PulseDspReset,
                  {{0, 32, 0xFF}, {10000, 32, 0}, {20000, 32, 0xFF}},
                  20000},
        ResetCase{"hold, 283", 283, false, HoldDspReset, {{0, 10, 0}, {250000, 10, 0xFF}}, 500000},
        ResetCase{
            "hold, 277 small window", 277, true, HoldDspReset, {{0, 10, 0}, {250000, 10, 0xFF}}, 500000},
        ResetCase{
            "on close, 294", 294, false, ResetBoardOnClose, {{0, 2, 0xFF}, {250, 2, 0}, {500, 2, 0xFF}}, 750},
        ResetCase{"on close, 294 small window",
                  294,
                  true,
                  ResetBoardOnClose,
                  {{0, 2, 0x20}, {0, 2, 0}, {0, 2, 0x20}, {0, 48, 4}, {0, 48, 12}, {0, 48, 4}},
                  0},
        ResetCase{"on close, 15", 15, false, ResetBoardOnClose, {{0, 10, 2}, {0, 10, 0}, {0, 10, 2}}, 0},
        ResetCase{"on close, 273 small window",
                  273,
                  true,
                  ResetBoardOnClose,
                  {{0, 10, 2}, {0, 10, 0}, {0, 10, 2}},
                  0}),
    fw_test::CaseName());

} // namespace
