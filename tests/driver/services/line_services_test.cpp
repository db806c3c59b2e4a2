// The module board's line monitor and ring cadence over the simulated line
// chips: what they read, what they post, and what the lines then show.
#include "line_fixture.h"

namespace line_test
{
namespace
{

const UCHAR kHookChg = 29, kChlad = 30, kRingFirst = 40, kRingCycle = 45;

class LineServices : public LineFixture
{
};

TEST_F(LineServices, FirstPassReportsEveryOnHookSubscriberAndThenEachChange)
{
    BootModule(8);
    cpld->subscriber(6)->set_off_hook(true);
    ISR_ModuleLineMonitor(pB);
    std::vector<Message> want;
    for (USHORT c = 0; c < 8; ++c)
        if (c != 6)
            want.push_back(Message{kHookChg, c, {1}});
    EXPECT_EQ(Posted(), want);
    EXPECT_EQ(pB->dwHookMap, 0xBFu);

    ISR_ModuleLineMonitor(pB);
    EXPECT_TRUE(Posted().empty()) << "nothing changed";
    cpld->subscriber(2)->set_off_hook(true);
    cpld->subscriber(6)->set_off_hook(false);
    ISR_ModuleLineMonitor(pB);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kHookChg, 2, {0}}, {kHookChg, 6, {1}}}));
    EXPECT_EQ(pB->dwHookMap, 0xFBu);
}

struct ValueStep
{
    uint8_t value;
    std::vector<Message> posted;
};

TEST_F(LineServices, RecorderValuesAreReportedFromTheCentre)
{
    BootModule(6);
    const ValueStep steps[] = {
        {150, {}},                                         // the first value is swallowed
        {132, {{kChlad, 3, {0, 0}}}},                      // stored 0 never counts as active
        {140, {{kChlad, 3, {8, 1}}}},                      // moved by 8: not active
        {100, {{kChlad, 3, {32, 0}}, {kHookChg, 3, {1}}}}, // moved by 40: active
        {100, {{kHookChg, 3, {0}}}},                       // the same value: quiet again
    };
    for (const ValueStep& s : steps)
    {
        cpld->set_converter(3, s.value);
        ISR_ModuleLineMonitor(pB);
        EXPECT_EQ(Posted(), s.posted) << "value " << int(s.value);
    }
    EXPECT_EQ(cpld->early_reads(), 0u);
}

class TrunkValues : public LineFixture, public ::testing::WithParamInterface<TrunkCase>
{
};

TEST_P(TrunkValues, LineVoltageIsReportedAsASignedByte)
{
    const TrunkCase c = GetParam();
    BootModule(c.kind);
    sim::line::TrunkChannel& t = *cpld->trunk(c.ch);
    const ValueStep steps[] = {
        {0x05, {}}, // swallowed
        {0x05, {{kChlad, c.ch, {10, 0}}}},
        {0xFB, {{kChlad, c.ch, {8, 1}}, {kHookChg, c.ch, {1}}}},
        {0xFB, {{kHookChg, c.ch, {0}}}},
        {0x80, {{kChlad, c.ch, {254, 1}}, {kHookChg, c.ch, {1}}}},
    };
    for (const ValueStep& s : steps)
    {
        t.set_line_voltage(int8_t(s.value));
        ISR_ModuleLineMonitor(pB);
        std::vector<Message> posted;
        for (const Message& m : Posted())
            if (m.para == c.ch)
                posted.push_back(m);
        EXPECT_EQ(posted, s.posted) << "value " << int(s.value);
    }
    EXPECT_EQ(Logged("ch[" + std::to_string(c.ch) + "] LineVoltage=251 (4)\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, TrunkValues, ::testing::Values(TrunkCase{7, 4}, TrunkCase{9, 3}));

TEST_F(LineServices, CadenceStopsTheRingingGroupCountsItsRingsAndRingsTheNext)
{
    BootModule(8);
    pB->ucRingGroup[2][0] = 2;
    pB->ucRingGroup[3][1] = 5;
    pB->ucRingGroupIdx = 2;
    SlicRingStart(pB, 2);
    ISR_RingCadenceTick(pB);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRingFirst, 2, {1}}, {kRingCycle, 2, {}}}));
    EXPECT_EQ(cpld->subscriber(2)->linefeed(), 2);
    EXPECT_EQ(cpld->subscriber(5)->linefeed(), 4);
    EXPECT_EQ(pB->ucRingGroupIdx, 3);
    for (int step = 0; step < 4; ++step)
        ISR_RingCadenceTick(pB);
    EXPECT_EQ(cpld->subscriber(2)->linefeed(), 4) << "its group rings again";
    Posted();
    ISR_RingCadenceTick(pB);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRingCycle, 2, {}}}));
    EXPECT_EQ(Ch(2)->ucRingCount, 2);

    // The count is 8 bits: after 256 rings the next is a first ring again.
    Ch(2)->ucRingCount = 255;
    for (int step = 0; step < 4; ++step)
        ISR_RingCadenceTick(pB);
    Posted();
    ISR_RingCadenceTick(pB); // group 2: the count goes from 255 to 0
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRingCycle, 2, {}}}));
    for (int step = 0; step < 4; ++step)
        ISR_RingCadenceTick(pB);
    Posted();
    ISR_RingCadenceTick(pB);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kRingFirst, 2, {1}}, {kRingCycle, 2, {}}}));
}

TEST_F(LineServices, ChannelsBeyondTheLineInterfacesAreNotRead)
{
    BootModule(8, 12, 12); // the configuration gives 12 subscriber channels
    ISR_ModuleLineMonitor(pB);
    for (const Message& m : Posted())
        EXPECT_LT(m.para, 8) << "no report for a channel without a line interface";
    EXPECT_EQ(pB->dwHookMap, 0xFFu);
}

} // namespace
} // namespace line_test
