// Every bridge family ticking on the wall clock: a live machine for a quarter
// of a second. Lateness is reported, not judged; only a gross miss fails.
#include "isr_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using namespace isr_test;

TEST_F(IsrFixture, EveryFamilyTicksOnTheWallClock)
{
    const uint16_t codes[] = {16, 294, 400, 300};
    Boot({Slot(0, 16), Slot(1, 294, {"bridge=9052"}), Slot(2, 400), Slot(3, 300)});
    for (size_t i = 0; i < 4; ++i)
        TurnOn(i);

    using wall = std::chrono::steady_clock;
    std::mutex m;
    std::vector<std::vector<wall::time_point>> at(4);
    seen.on_tick = [&](PDEVICE_EXTENSION pdx) {
        std::lock_guard<std::mutex> g(m);
        for (size_t i = 0; i < 4; ++i)
            if (pdx == Ext(i))
                at[i].push_back(wall::now());
    };
    const auto run = std::chrono::milliseconds(250);
    machine.start_live();
    std::this_thread::sleep_for(run);
    machine.stop_live();

    const size_t expected = size_t(run / std::chrono::milliseconds(8));
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& t = at[i];
        double worst_ms = 0, sum_ms = 0;
        for (size_t k = 1; k < t.size(); ++k)
        {
            double late = std::chrono::duration<double, std::milli>(t[k] - t[k - 1]).count() - 8.0;
            worst_ms = std::max(worst_ms, late);
            sum_ms += late > 0 ? late : 0;
        }
        std::printf("board %u (chip %x): %zu ticks in %lld ms (expected %zu), worst lateness %.2f ms, "
                    "mean %.3f ms\n",
                    unsigned(codes[i]), unsigned(Ext(i)->ChipType), t.size(), (long long)run.count(), expected,
                    worst_ms, t.size() > 1 ? sum_ms / double(t.size() - 1) : 0.0);
        RecordProperty("ticks_" + std::to_string(codes[i]), int(t.size()));
        EXPECT_GE(t.size(), expected / 2) << "board " << codes[i] << " missed most of its ticks";
        EXPECT_LE(t.size(), expected + 2) << "board " << codes[i] << " ticked faster than its board";
        EXPECT_EQ(Ext(i)->dwIntCount, t.size());
    }
    EXPECT_TRUE(machine.problems().empty());
}

} // namespace

namespace {

using namespace isr_test;

// A stop that comes while the clock thread is inside the deferred routine
// waits for it, and no deferred routine touches the board once the stop has
// taken the registers away.
struct StopCase
{
    const char* name;
    uint16_t code;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopDuringTick : public IsrFixture, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopDuringTick, WaitsForTheDeferredRoutineOfTheClockThread)
{
    Boot({Slot(0, GetParam().code)});
    PDEVICE_EXTENSION pdx = Ext(0);
    ASSERT_NE(pdx->pInterrupt, nullptr);
    {
        // The bridge interrupt and the tick on, without DMA channels.
        kernel::Kernel::Scope scope(machine.kernel());
        IsrSynchronizedIntEnable(pdx);
        if (pdx->ChipType == 0x9054)
        {
            PlxRegisterWrite(pdx, 0x04, 1);
            WriteBoard(pdx, 0x28, 0x0F);
        }
        pdx->bService = 1;
    }

    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::atomic<bool> touched_unmapped{false};
    seen.on_tick = [&](PDEVICE_EXTENSION p) {
        if (p->Kit.PciBar[0].pVa == nullptr || p->pRegBase == 0)
            touched_unmapped = true;
        if (entered++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++left;
    };
    machine.start_live();
    while (entered.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(host->stop(0), STATUS_SUCCESS);
    EXPECT_EQ(left.load(), entered.load()) << "the stop returned while a deferred routine was running";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    machine.stop_live();
    EXPECT_FALSE(touched_unmapped.load());
    EXPECT_EQ(left.load(), 1) << "no tick is served after the stop";
    ASSERT_EQ(host->start(0), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Bridges, StopDuringTick,
                         ::testing::Values(StopCase{"b9050", 293}, StopCase{"b9054", 290}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
