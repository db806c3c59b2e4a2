// Live machines: every bridge family ticking on the wall clock, a stop that
// comes while the clock thread is inside the deferred routine, and the
// watchdog disarm while a tick has the board window paged.
#include "isr_fixture.h"

#include "bringup/BringUp.h"
#include "frame/IoCtl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

using namespace isr_test;

// Waits until done() holds; false when it did not within the deadline.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every tick the boards raise is served once, in machine time: the counts
// are judged by the boards' and the machine's own counters, whatever the
// load of the host.
TEST_F(IsrFixture, EveryFamilyTicksOnTheWallClock)
{
    const uint16_t codes[] = {16, 294, 400, 300};
    Boot({Slot(0, 16), Slot(1, 294, {"bridge=9052"}), Slot(2, 400), Slot(3, 300)});
    for (size_t i = 0; i < 4; ++i)
        TurnOn(i);

    std::mutex m;
    std::vector<size_t> served(4);
    seen.on_tick = [&](PDEVICE_EXTENSION pdx)
    {
        std::lock_guard<std::mutex> g(m);
        for (size_t i = 0; i < 4; ++i)
            if (pdx == Ext(i))
                ++served[i];
    };
    machine.start_live();
    const bool ticked = WaitFor(
        [&]
        {
            std::lock_guard<std::mutex> g(m);
            return std::all_of(served.begin(), served.end(), [](size_t n) { return n >= 20; });
        });
    machine.stop_live();
    ASSERT_TRUE(ticked) << "not every board ticked 20 times within the deadline";

    const uint64_t grid_points = machine.clock().now_us() / 8000;
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& tick = *boards[i]->tick;
        std::printf("board %u (chip %x): %zu ticks served, %llu missed in %llu grid points\n",
                    unsigned(codes[i]), unsigned(Ext(i)->ChipType), served[i],
                    (unsigned long long)tick.missed(), (unsigned long long)grid_points);
        EXPECT_EQ(Ext(i)->dwIntCount, served[i]) << "board " << codes[i];
        EXPECT_EQ(served[i] + (tick.request() ? 1 : 0), tick.requests())
            << "board " << codes[i] << ": every request served once, a last one at most still standing";
        EXPECT_EQ(tick.requests() + tick.missed(), grid_points) << "board " << codes[i];
    }
    EXPECT_TRUE(machine.problems().empty());
}

} // namespace

namespace
{

using namespace isr_test;

// A stop that comes while the clock thread is inside a tick (the 9030's
// interrupt routine, the others' deferred routine) waits for it, and no tick
// is served once the stop has begun.
struct StopCase
{
    const char* name;
    uint16_t code;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopDuringTick : public IsrFixture, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopDuringTick, WaitsForTheTickOfTheClockThreadAndServesNoOther)
{
    Boot({Slot(0, GetParam().code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    ASSERT_NE(pdx->pInterrupt, nullptr);
    {
        // The bridge interrupt and the tick on, without DMA channels.
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedIntEnable(pdx);
        if (pdx->ChipType == 0x9054)
            IsrServiceStart(pdx, 0x28, 0x0F);
        else
            pdx->bService = 1;
    }

    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::atomic<bool> touched_unmapped{false};
    seen.on_tick = [&](PDEVICE_EXTENSION p)
    {
        if (p->Kit.PciBar[0].pVa == nullptr || p->pRegBase == 0)
            touched_unmapped = true;
        if (entered++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++left;
    };
    machine.start_live();
    if (!WaitFor([&] { return entered.load() > 0; }))
    {
        machine.stop_live();
        FAIL() << "no tick reached the core within the deadline";
    }
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    EXPECT_EQ(left.load(), entered.load()) << "the stop returned while a deferred routine was running";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    machine.stop_live();
    EXPECT_FALSE(touched_unmapped.load());
    EXPECT_EQ(left.load(), 1) << "no tick is served after the stop";
    ASSERT_EQ(host->start(0), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Bridges, StopDuringTick,
                         ::testing::Values(StopCase{"b9030", 16}, StopCase{"b9050", 293},
                                           StopCase{"b9054", 290}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace
{

using namespace isr_test;

// The watchdog disarm writes bridge register 4, which the tick also uses to
// page the board window: it waits for a tick that has the window paged, on
// every bridge family (the 9030's tick in the interrupt routine, the others'
// in the deferred routine under IsrLock).
class WatchdogDisarm : public IsrFixture, public ::testing::WithParamInterface<uint16_t>
{
  protected:
    NTSTATUS Watchdog(kernel::UserHandle h, UCHAR type, UCHAR enable)
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        UCHAR req[2] = {type, enable};
        ULONG_PTR got = 0;
        return kernel::user_device_io_control(h, IOCTL_HwSetJkWatchDog, req, 2, nullptr, 0, &got);
    }
    kernel::Process app = kernel::make_process("app");
};

TEST_P(WatchdogDisarm, WaitsForTheTickThatPagesTheWindow)
{
    Boot({Slot(0, GetParam())});
    PDEVICE_EXTENSION pdx = Ext(0);
    TurnOn(0);
    kernel::UserHandle h = 0;
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        ASSERT_NE(BoardCreate(pdx), nullptr);
        ASSERT_EQ(kernel::user_open("\\\\.\\KVdev-0", 0xC0000000, 3, 3, &h), STATUS_SUCCESS);
    }
    ASSERT_EQ(Watchdog(h, 0, 1), STATUS_SUCCESS) << "armed";
    // The watchdog output is a register of the 9054 boards only; the disarm
    // writes the byte on every board.
    const bool has_output = boards[0]->watchdog != nullptr;
    if (has_output)
        boards[0]->window->set_byte(0x34, 1);

    constexpr ULONG kDspPage = 3 * 0x10000 + 0x10001;
    std::atomic<int> phase{0}; // 1 disarm coming, 2 window paged, 3 paged back
    std::atomic<bool> moved{false};
    seen.on_tick = [&](PDEVICE_EXTENSION p)
    {
        if (phase.load() != 1)
            return;
        PlxRegisterWrite(p, 0x04, kDspPage);
        phase = 2;
        // Time for a disarm that does not wait to act.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (PlxRegRead(&p->Kit, 0x04) != kDspPage)
            moved = true;
        PlxRegisterWrite(p, 0x04, 1);
        phase = 3;
    };
    machine.start_live();
    phase = 1;
    const bool paged = WaitFor([&] { return phase.load() >= 2; });
    const NTSTATUS disarmed = paged ? Watchdog(h, 0, 0) : STATUS_UNSUCCESSFUL;
    const int after = phase.load();
    machine.stop_live();
    ASSERT_TRUE(paged) << "no tick reached the core within the deadline";
    EXPECT_EQ(disarmed, STATUS_SUCCESS);
    EXPECT_EQ(after, 3) << "the disarm returned while the tick had the window paged";
    EXPECT_FALSE(moved.load()) << "the disarm moved register 4 under the tick";
    EXPECT_EQ(boards[0]->bridge->remap(), 1u);
    if (has_output)
        EXPECT_EQ(boards[0]->window->byte(0x34), 0) << "watchdog output off";
    else
    {
        const auto taken = boards[0]->window->take_unmodelled();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(sim::boards::to_string(taken[0]), "W1 +0x34 = 0x0") << "no chip there";
    }
    EXPECT_EQ(pdx->pBoard->bWatchDog, 0u);
    EXPECT_EQ(pdx->pBoard->bWatchDogActive, 0u);
    {
        kernel::Kernel::Scope scope(machine.kernel());
        kernel::ProcessScope ps(app);
        BoardFree(pdx);
        kernel::user_close(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Bridges, WatchdogDisarm, ::testing::Values(15, 293, 290),
                         [](const auto& info) { return "b" + std::to_string(info.param); });

} // namespace
