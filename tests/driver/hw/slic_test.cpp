// The module board's line-interface access: the serial bus through CPLD
// port 0, the Si3217x register and RAM access, the line-chip API's
// callbacks and timer, the line operations and the three initialisers, over
// the simulated line chips.
#include "slic_fixture.h"

#include <algorithm>

namespace slic_test
{
namespace
{

using dsp_test::R;
using dsp_test::W;

TEST(SlicChanAddr, ReversesTheChannelOverItsField)
{
    const std::pair<UCHAR, UCHAR> si3217x[] = {{0, 0}, {1, 16}, {2, 8}, {3, 24}, {6, 12}, {7, 28}, {31, 31}};
    for (auto [ch, want] : si3217x)
        EXPECT_EQ(Si3217xChanAddr(ch), want) << int(ch);
    const std::pair<ULONG, UCHAR> si3050[] = {{0, 0}, {1, 8}, {3, 12}, {5, 10}, {15, 15}};
    for (auto [ch, want] : si3050)
        EXPECT_EQ(Si3050ChanAddr(ch), want) << ch;
}

class SlicAccess : public SlicFixture
{
};

TEST_F(SlicAccess, ARegisterReadSendsControlAndRegisterThenReadsTheAnswer)
{
    Boot(8);
    Run();
    machine.bus().set_trace(true);
    machine.bus().clear_trace();
    EXPECT_EQ(Si3217xReadReg(pdx, 2, 0), 0x54);
    const std::vector<dsp_test::Access> want = {
        W(0, 0x04, 4, 1),                                                      // remap: board registers
        W(2, 66, 1, 48),  W(2, 68, 1, 0), W(2, 70, 1, 0), W(2, 72, 2, 0x68),   // read control
        W(2, 66, 1, 96),  W(2, 68, 1, 0), W(2, 70, 1, 0), W(2, 72, 2, 0),      // register
        W(2, 66, 1, 112), W(2, 68, 1, 0), W(2, 70, 1, 0), R(2, 72, 2, 0xA554), // answer
    };
    EXPECT_EQ(Trace(), want);
    Transactions();
    Si3217xReadReg(pdx, 255, 34);
    Si3217xWriteReg(pdx, 1, 40, 7);
    Si3217xWriteReg(pdx, 255, 41, 9);
    const std::vector<Serial> serial = {SR(0xE0, 34), SW(0x30, 40, 7), SW(0xA0, 41, 9)};
    EXPECT_EQ(Transactions(), serial);
    EXPECT_EQ(cpld->subscriber(1)->peek(40), 7);
    EXPECT_EQ(cpld->subscriber(5)->peek(41), 9);
}

TEST_F(SlicAccess, EveryAccessShowsTheBoardRegistersFirst)
{
    Boot(8);
    Run();
    // A DSP access left the window on DSP 0's memory.
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, 0x10001);
    Si3217xWriteReg(pdx, 3, 40, 0x77);
    EXPECT_EQ(cpld->subscriber(3)->peek(40), 0x77);
    PlxRegisterWrite(pdx, PLX_SPACE0_REMAP, 0x10001);
    EXPECT_EQ(Si3217xReadReg(pdx, 3, 40), 0x77);
}

TEST_F(SlicAccess, RamWritePacksTheWordIntoTheDataRegisters)
{
    Boot(8);
    Run();
    Transactions();
    Si3217xWriteRam(pdx, 1, 0x234, 0x1F);
    const std::vector<Serial> want = {SR(0x70, 4),    SW(0x30, 5, 0x40), SW(0x30, 6, 0xF8),  SW(0x30, 7, 0),
                                      SW(0x30, 8, 0), SW(0x30, 9, 0),    SW(0x30, 10, 0x34), SR(0x70, 4),
                                      SR(0x70, 4),    SR(0x70, 4)};
    EXPECT_EQ(Transactions(), want) << "busy for two status reads after the access";
    EXPECT_EQ(cpld->subscriber(1)->ram(0x234), 0x1Fu);
    cpld->subscriber(1)->set_ram(0x7FF, 0x1ABCDEF5);
    EXPECT_EQ(Si3217xReadRam(pdx, 1, 0x7FF), 0x1ABCDEF5u);
    EXPECT_EQ(Logged("Read RAMSTAT Timeout\n"), 0u);
}

TEST_F(SlicAccess, StuckBusyRamReadSpendsOneBudgetAndGoesOn)
{
    Boot(8);
    Run();
    cpld->subscriber(0)->set_stuck_busy(true);
    Transactions();
    Si3217xReadRam(pdx, 0, 0x100);
    const std::vector<Serial> serial = Transactions();
    auto status_reads = [](auto first, auto last) { return std::count(first, last, SR(0x60, 4)); };
    const auto address = std::find(serial.begin(), serial.end(), SW(0x20, 5, 0x20));
    ASSERT_NE(address, serial.end());
    EXPECT_EQ(status_reads(serial.begin(), address), 51);
    EXPECT_EQ(status_reads(address, serial.end()), 1);
    EXPECT_EQ(std::count(serial.begin(), serial.end(), SR(0x60, 6)), 1) << "the access is performed";
    EXPECT_EQ(Logged("Read RAMSTAT Timeout\n"), 2u);
}

TEST_F(SlicAccess, TheTimerCountsBoardInterrupts)
{
    Boot(8);
    SLIC_TIMER timer{};
    SlicTimerInit(&timer, pdx);
    EXPECT_EQ(timer.qwTicksPerSecond, 125u);
    pdx->dwIntCount = 1000;
    uint64_t start = 0;
    SlicGetTime(&timer, &start);
    EXPECT_EQ(start, 1000u);
    pdx->dwIntCount = 1025;
    uint32_t ms = 0;
    SlicTimeElapsed(&timer, &start, &ms);
    EXPECT_EQ(ms, 200u);
    const uint64_t before = machine.clock().now_us();
    SlicDelayMs(&timer, 7);
    EXPECT_EQ(machine.clock().now_us() - before, 7000u);
}

TEST_F(SlicAccess, Si3050HookAndLineVoltage)
{
    Boot(7);
    Run();
    Si3050OffHook(pdx, 3);
    EXPECT_EQ(cpld->trunk(3)->peek(5), 1);
    Si3050OnHook(pdx, 3);
    EXPECT_EQ(cpld->trunk(3)->peek(5), 8);
    cpld->trunk(5)->set_line_voltage(-5);
    EXPECT_EQ(Si3050ReadLineVoltage(pdx, 5), 0xFB);
    Transactions();
    Si3050OffHook(pdx, 1);
    Si3050ReadLineVoltage(pdx, 1);
    const std::vector<Serial> want = {SW(0x28, 5, 1), SR(0x68, 29)};
    EXPECT_EQ(Transactions(), want);
}

// ---------------------------------------------------------------------------
// The initialisers.

struct Si3050Row
{
    uint8_t reg;
    uint8_t value; // 0xFF: 8 x channel
};

TEST_F(SlicAccess, Si3050InitialisationSetsEveryDaa)
{
    Boot(7);
    // A leftover of an earlier life that the reset pulse must clear.
    Run();
    SlicSpiWrite(pdx, 0x24, 50, 0x33);
    ASSERT_EQ(cpld->trunk(2)->peek(50), 0x33);
    Transactions();
    EXPECT_EQ(initSi3050(pdx), 1u);
    const Si3050Row rows[] = {{33, 0x21}, {34, 0xFF}, {35, 0}, {36, 0xFF}, {37, 0}, {16, 0}, {26, 0xC0},
                              {30, 0},    {31, 0x20}, {39, 1}, {41, 5},    {6, 0},  {15, 0}, {5, 8}};
    for (unsigned n = 0; n < 8; ++n)
        for (const Si3050Row& r : rows)
            EXPECT_EQ(cpld->trunk(n)->peek(r.reg), r.value == 0xFF ? 8 * n : r.value)
                << "channel " << n << " register " << int(r.reg);
    EXPECT_EQ(cpld->trunk(2)->peek(50), 0);
    EXPECT_EQ(cpld->resets(), 1u);
    // The broadcast settings, in their order.
    std::vector<Serial> broadcast;
    for (const Serial& s : Transactions())
        if (s.control == 0xA0)
            broadcast.push_back(s);
    const std::vector<Serial> want = {SW(0xA0, 33, 0x21), SW(0xA0, 16, 0),    SW(0xA0, 26, 0xC0),
                                      SW(0xA0, 30, 0),    SW(0xA0, 31, 0x20), SW(0xA0, 39, 1),
                                      SW(0xA0, 41, 5),    SW(0xA0, 6, 0)};
    EXPECT_EQ(broadcast, want);
    EXPECT_EQ(Logged("initSi3050 ......\n"), 1u);
    EXPECT_EQ(cpld->overruns(), 0u);
    EXPECT_EQ(cpld->early_reads(), 0u);
}

struct SubscriberCase
{
    uint8_t start_mode;
    uint8_t law; // 1 A-law, 0 mu-law
};

class SubscriberInit : public SlicFixture, public ::testing::WithParamInterface<SubscriberCase>
{
};

TEST_P(SubscriberInit, LeavesEverySubscriberFedIdleOnItsTimeslot)
{
    const SubscriberCase c = GetParam();
    Boot(8);
    pB->ucDspStartMode = c.start_mode;
    pB->ucRingGroup[2][1] = 4;
    pB->ucRingGroupCnt = 3;
    pB->ucRingGroupIdx = 2;
    const uint64_t before = machine.clock().now_us();
    EXPECT_EQ(initSi3217x(pdx), 1u);
    for (unsigned n = 0; n < 8; ++n)
    {
        sim::line::SubscriberChannel& ch = *cpld->subscriber(n);
        SCOPED_TRACE("channel " + std::to_string(n));
        EXPECT_EQ(ch.peek(17), 2) << "idle forward feed";
        EXPECT_EQ(ch.peek(11), 0x10 | c.law) << "PCM on, companding of the preset";
        EXPECT_EQ(ch.peek(12), 8 * n);
        EXPECT_EQ(ch.peek(13), 0);
        EXPECT_EQ(ch.peek(14), 8 * n);
        EXPECT_EQ(ch.peek(15), 0);
        EXPECT_EQ(ch.peek(19), 0) << "tone generators off";
        EXPECT_EQ(ch.ram(0x200), 48u) << "feed voltage of DC-feed preset 0";
        EXPECT_EQ(ch.ram(0x201), 25u);
        EXPECT_EQ(ch.ram(0x210), 20u) << "ringing preset 0";
        EXPECT_EQ(ch.ram(0x211), 90u);
        EXPECT_EQ(ch.ram(0x230), 450u) << "tone preset 0";
        EXPECT_EQ(ch.ram(0x240), 0x1234u) << "balance calibrated";
    }
    for (unsigned g = 0; g < 5; ++g)
        for (unsigned e = 0; e < 4; ++e)
            EXPECT_EQ(pB->ucRingGroup[g][e], 255);
    EXPECT_EQ(pB->ucRingGroupCnt, 0);
    EXPECT_EQ(pB->ucRingGroupIdx, 0);
    EXPECT_EQ(Logged("initSi3217x ......\n"), 1u);
    EXPECT_EQ(Logged("ProSLIC_Init ok\n"), 1u);
    EXPECT_EQ(cpld->resets(), 1u);
    EXPECT_EQ(cpld->overruns(), 0u);
    EXPECT_EQ(cpld->early_reads(), 0u);
    EXPECT_GE(machine.clock().now_us() - before, 15000u + 2000u) << "reset pulse and calibration";
}

INSTANTIATE_TEST_SUITE_P(StartModes, SubscriberInit,
                         ::testing::Values(SubscriberCase{0, 1}, SubscriberCase{6, 0}, SubscriberCase{7, 1}));

TEST_F(SlicAccess, MixedInitialisationSetsTheSubscriberAndTrunkOfEachPair)
{
    Boot(9);
    pB->ucDspStartMode = 6;
    EXPECT_EQ(initSi3217xUni(pdx), 1u);
    for (unsigned n = 0; n < 8; n += 2)
    {
        sim::line::SubscriberChannel& s = *cpld->subscriber(n);
        sim::line::TrunkChannel& t = *cpld->trunk(n + 1);
        SCOPED_TRACE("pair " + std::to_string(n));
        EXPECT_EQ(s.peek(17), 2);
        EXPECT_EQ(s.peek(11), 0x10);
        EXPECT_EQ(s.peek(12), 8 * n);
        EXPECT_EQ(t.peek(5), 8) << "on-hook";
        EXPECT_EQ(t.peek(33), 0x20) << "PCM on, mu-law";
        EXPECT_EQ(t.peek(34), 8 * (n + 1));
        EXPECT_EQ(t.peek(36), 8 * (n + 1));
        EXPECT_EQ(t.peek(26), 0xC0) << "country preset 2";
        EXPECT_EQ(t.peek(31), 0x20);
        EXPECT_EQ(t.peek(45), 0x10) << "hybrid preset 2";
    }
    EXPECT_EQ(cpld->trunk(3)->pcm_tx_start(), 24);
    EXPECT_EQ(Logged("initSi3217xUni ......\n"), 1u);
    EXPECT_EQ(Logged("ProSLIC_Init ok\n"), 1u);
    EXPECT_EQ(Logged("Vdaa_Init ok\n"), 1u);
}

TEST_F(SlicAccess, SilentChipsAreOnlyPrinted)
{
    Boot(9, {"line-chips-absent"});
    EXPECT_EQ(initSi3217xUni(pdx), 1u);
    EXPECT_EQ(Logged("ProSLIC_Init Failed\n"), 1u);
    EXPECT_EQ(Logged("Vdaa_Init Failed\n"), 1u);
    EXPECT_EQ(pB->ucRingGroup[0][0], 255);
}

// ---------------------------------------------------------------------------
// Line operations.

TEST_F(SlicAccess, LineOperationsReachTheChannelThroughTheApi)
{
    Boot(9);
    initSi3217xUni(pdx);
    cpld->subscriber(2)->set_off_hook(true);
    EXPECT_EQ(SlicReadHook(pB, 2), 1u);
    EXPECT_EQ(SlicReadHook(pB, 0), 0u);
    EXPECT_EQ(SlicRingStart(pB, 4), 1u);
    EXPECT_EQ(cpld->subscriber(4)->linefeed(), 4);
    EXPECT_EQ(SlicRingStop(pB, 4), 1u);
    EXPECT_EQ(cpld->subscriber(4)->linefeed(), 2);
    cpld->trunk(5)->set_line_voltage(-5);
    EXPECT_EQ(SlicReadLine(pB, 5), 0xFBu);
    UniDaaOffHook(pB, 7);
    EXPECT_EQ(cpld->trunk(7)->peek(5), 1);
    UniDaaOnHook(pB, 7);
    EXPECT_EQ(cpld->trunk(7)->peek(5), 8);
    // Beyond the eight line interfaces nothing is reached.
    Transactions();
    EXPECT_EQ(SlicReadHook(pB, 8), 0u);
    EXPECT_EQ(SlicRingStart(pB, 200), 1u);
    EXPECT_EQ(SlicReadLine(pB, -1), 0u);
    EXPECT_TRUE(Transactions().empty());
}

} // namespace
} // namespace slic_test

namespace slic_test
{
namespace
{

// The line-chip API's refusals: nothing reaches the chip.
TEST_F(SlicAccess, ApiRefusesWhatDoesNotSuitTheChannel)
{
    Boot(9);
    initSi3217xUni(pdx);
    PSLIC_AREA a = BoardSlic(pB);
    Transactions();
    struct Case
    {
        const char* what;
        int result;
        int want;
    };
    const Case cases[] = {
        {"linefeed state 8", ProSLIC_LineFeed(&a->SlicChan[0], 8), PROSLIC_ERR_ARG},
        {"linefeed on a trunk", ProSLIC_LineFeed(&a->SlicChan[1], 2), PROSLIC_ERR_KIND},
        {"feed preset 2", ProSLIC_FeedPreset(&a->SlicChan[0], 2), PROSLIC_ERR_PRESET},
        {"ring preset -1", ProSLIC_RingSetup(&a->SlicChan[0], -1), PROSLIC_ERR_PRESET},
        {"country preset 3", Vdaa_RegionPreset(&a->SlicChan[1], 3), PROSLIC_ERR_PRESET},
        {"country preset on a subscriber", Vdaa_RegionPreset(&a->SlicChan[0], 2), PROSLIC_ERR_KIND},
        {"PCM start 1024", ProSLIC_PcmSlots(&a->SlicChan[0], 1024, 0), PROSLIC_ERR_ARG},
        {"no channel", ProSLIC_LineFeed(nullptr, 2), PROSLIC_ERR_ARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.want) << c.what;
    EXPECT_TRUE(Transactions().empty());
    EXPECT_EQ(a->SlicChan[0].nError, PROSLIC_ERR_ARG) << "the channel keeps its last result";
    uint8_t hook = 9;
    EXPECT_EQ(ProSLIC_HookState(&a->SlicChan[1], &hook), PROSLIC_ERR_KIND);
    EXPECT_EQ(hook, 0);
}

} // namespace
} // namespace slic_test
