// An analog line on the module board in machine time: the board ticks
// through the driver's interrupt path with the module board's tick steps
// (commands, line monitor, ring cadence every 128th tick), the line joins a
// phone port to a trunk port, and what each end does reaches the other and
// the library's queue.
#include "line_fixture.h"
#include "module_tick.h"

namespace line_test
{
namespace
{

const UCHAR kHookChg = 29, kChlad = 30, kRingFirst = 40, kRingCycle = 45;
const UCHAR kStartRing = 56, kPickup = 58, kHangup = 59;

class LineInTime : public LineFixture
{
  protected:
    void SetUp() override
    {
        BootModule(9);
        line = sim::boards::join_line(machine, *board, 0, *board, 1);
        static const ISR_SERVICE_CORE core = {nullptr, ModuleTick};
        IsrServiceCoreInstall(&core);
        pdx->dwIntCount = 0;
        IsrSynchronizedIntEnable(pdx);
        IsrServiceStart(pdx, 0x28, 0x0F);
    }
    void TearDown() override
    {
        pdx->bService = 0;
        IsrServiceCoreInstall(nullptr);
        line.reset();
        LineFixture::TearDown();
    }
    // Runs the machine until the board has counted tick n.
    void RunTo(ULONG n)
    {
        for (int guard = 0; pdx->dwIntCount < n && guard < 100000; ++guard)
            machine.advance(1000);
        ASSERT_EQ(pdx->dwIntCount, n);
    }
    std::vector<Message> Of(const std::vector<Message>& all, USHORT ch)
    {
        std::vector<Message> out;
        for (const Message& m : all)
            if (m.para == ch && m.code != 0)
                out.push_back(m);
        return out;
    }

    std::shared_ptr<sim::line::AnalogLine> line;
};

TEST_F(LineInTime, RingingReachesTheTrunkAndAPickupReachesThePhone)
{
    RunTo(4);
    std::vector<Message> first = Posted();
    EXPECT_EQ(Of(first, 0), (std::vector<Message>{{kHookChg, 0, {1}}})) << "the phone is on-hook";
    EXPECT_EQ(Of(first, 1), (std::vector<Message>{{kChlad, 1, {96, 0}}})) << "48 V on the idle line";

    Send(kStartRing, 0); // joins group 1, which rings from tick 128
    RunTo(127);
    EXPECT_EQ(cpld->subscriber(0)->linefeed(), 2);
    EXPECT_TRUE(Of(Posted(), 1).empty()) << "the line stays idle";
    RunTo(128);
    EXPECT_EQ(cpld->subscriber(0)->linefeed(), 4);
    RunTo(255);
    EXPECT_EQ(cpld->subscriber(0)->linefeed(), 4);
    unsigned positive = 0, negative = 0, activity = 0;
    for (const Message& m : Of(Posted(), 1))
        if (m.code == kChlad)
            (m.data[1] ? negative : positive) += 1;
        else
            activity += m.code == kHookChg;
    EXPECT_GT(positive, 10u) << "the ringing wave, sampled every tick";
    EXPECT_GT(negative, 10u);
    EXPECT_GT(activity, 0u) << "the trunk line is active";

    RunTo(256);
    EXPECT_EQ(cpld->subscriber(0)->linefeed(), 2);
    const std::vector<Message> end = Posted();
    EXPECT_EQ(Of(end, 0), (std::vector<Message>{{kRingFirst, 0, {1}}, {kRingCycle, 0, {}}}));

    // The trunk answers: the loop closes and the phone goes off-hook.
    Send(kPickup, 1);
    RunTo(300);
    EXPECT_TRUE(cpld->subscriber(0)->loop_closed());
    const std::vector<Message> answered = Posted();
    EXPECT_EQ(Of(answered, 0), (std::vector<Message>{{kHookChg, 0, {0}}}));
    const std::vector<Message> trunk = Of(answered, 1);
    EXPECT_NE(std::find(trunk.begin(), trunk.end(), Message{kChlad, 1, {16, 0}}), trunk.end())
        << "8 V on the closed loop";

    // A cut line: no loop, no voltage.
    line->set_cut(true);
    RunTo(310);
    EXPECT_EQ(Of(Posted(), 0), (std::vector<Message>{{kHookChg, 0, {1}}}));
    Send(kHangup, 1);
    RunTo(320);
    EXPECT_EQ(cpld->trunk(1)->peek(5), 8);
}

} // namespace
} // namespace line_test
