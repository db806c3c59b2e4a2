// The schedule of the 9054 tick and of the 120e tick: which routine runs at
// which tick by code group and work mode, the watchdog output, the span
// LEDs, the tick message and the tick register around the DMA.
#include "isr_fixture.h"

#include "core/BoardCodes.h"
#include "kvsysmsg.h"

namespace isr_test
{
namespace
{

using Calls = std::vector<std::string>;

struct Isr9054 : IsrBoard
{
    // Spans with thirty channels each, their channels initialised where the
    // work mode places them on timeslots.
    void Board(USHORT code, uint8_t spans, uint32_t wm, const std::vector<uint8_t>& ssx)
    {
        const USHORT most = BoardCodeRow(code)->Limits.wChannels;
        TakeSpans(code, spans, wm, ssx, uint16_t(30 * spans < most ? 30 * spans : most));
        Share();
        (void)InitBCh(pB);
    }

    std::vector<std::string> Tick9054(ULONG n)
    {
        g_calls.clear();
        dev->dwIntCount = n;
        EXPECT_EQ(HwIsr9054(dev.get()), 1);
        return g_calls;
    }

    // The board register byte as last written.
    uint8_t Reg(ULONG off) { return bus.bytes[bringup_test::kBar2Phys + off]; }
    // The board register writes since the last call, as offset and value.
    std::vector<std::pair<ULONG, uint32_t>> RegWrites()
    {
        std::vector<std::pair<ULONG, uint32_t>> out;
        for (const auto& w : bus.writes)
            if (w.phys >= bringup_test::kBar2Phys && w.phys < bringup_test::kBar2Phys + 0x100)
                out.emplace_back(ULONG(w.phys - bringup_test::kBar2Phys), w.value);
        bus.writes.clear();
        return out;
    }

    // The CPLD writes of tick n.
    Calls CpldWrites(ULONG n)
    {
        Calls got;
        for (const std::string& s : Tick9054(n))
            if (s.rfind("WriteCpld", 0) == 0)
                got.push_back(s);
        return got;
    }
    // The writes to the LED registers of groups 0 and 1 since the last call.
    std::vector<std::pair<ULONG, uint32_t>> LedWrites()
    {
        std::vector<std::pair<ULONG, uint32_t>> leds;
        for (const auto& w : RegWrites())
            if (w.first == 0x26 || w.first == 0x2A)
                leds.push_back(w);
        return leds;
    }
};

struct PassCase
{
    USHORT code;
    ULONG wm;
    Calls calls;
};

// Span 0 ISDN, span 1 SS1, channel 0 (span 0, timeslot 1) receiving FSK: on
// an odd tick the FSK receive shows where the span voice pass runs.
TEST_F(Isr9054, PassOfTheCodeGroupAndWorkMode)
{
    const Calls voice0 = {"HDCFskRcv ch0 n0", "ISDNLink span0", "Ss1ScanCasAbcd span1"};
    const PassCase cases[] = {
        {32, 0, {"HDCFskRcv ch0 n0", "ISDNLink span0", "Ss1ScanCasAbcd span1", "HDCSS7Link"}},
        {32, 1, {"HDCFskRcv ch0 n0", "Ss1SpyScanCasIdt span1"}},
        {32, 2, {"HDCSS7Link"}},
        {32, 3, {}},
        {32, 7, {"ISDNLink span0", "HDCSS7Link", "HDCFskRcv ch0 n0"}},
        {290, 0, {"HDCFskRcv ch0 n0", "ISDNLink span0", "Ss1ScanCasAbcd span1", "HDCSS7Link"}},
        {289, 0, {}},
        {306, 0, {"ISDNLink span0", "HDCSS7Link"}},
        {307, 1, {"ISDNLink span0", "HDCSS7Link"}},
        {280, 0, {}},
    };
    for (const PassCase& c : cases)
    {
        Board(c.code, 2, c.wm, {2, 1});
        Idle();
        FakeDsp();
        Ch(0)->ucFskState = 1;
        EXPECT_EQ(Tick9054(1), c.calls) << "code " << c.code << " work mode " << c.wm;
    }
}

TEST_F(Isr9054, WorkModeFourRunsTheMultiLinkHandlerAlone)
{
    Board(32, 2, 4, {7});
    FakeDsp();
    EXPECT_EQ(Tick9054(1), (Calls{"SS7_31Link"}));
}

struct PeriodCase
{
    ULONG n;
    Calls calls;
};

// Spans of kinds SS7, ISDN, SS1 and IP: the status poll every 8th tick on
// the first three kinds; the LEDs of group 0 every 64th tick, only when the
// mask changed.
TEST_F(Isr9054, StatusPollAndLedsKeepTheirPeriods)
{
    Board(321, 4, 2, {7, 2, 1, 9});
    FakeDsp();
    pB->PcmLed[0].uLightF = 0x05;
    pB->PcmLed[0].uLightFBak = 0xFF;
    const Calls poll = {"PcmStatusIDT82P span0", "PcmStatusIDT82P span1", "PcmStatusIDT82P span2"};
    auto with = [&](Calls a, const Calls& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const PeriodCase cases[] = {
        {1, {"HDCSS7Link"}},
        {8, with(poll, {"HDCSS7Link"})},
        {64, with(poll, {"HDCSS7Link", "WriteCpldChip 32,5"})},
        {128, with(poll, {"HDCSS7Link"})},
    };
    for (const PeriodCase& c : cases)
        EXPECT_EQ(Tick9054(c.n), c.calls) << "tick " << c.n;
}

TEST_F(Isr9054, ModuleBoardServesItsLinesInPlaceOfTheStatusPoll)
{
    TakeTb(341, 8);
    Share();
    pB->dwWorkMode = 2;
    pB->ucModuleKind = 8;
    EXPECT_EQ(Tick9054(8), (Calls{"ModuleLineMonitor", "HDCSS7Link"}));
    EXPECT_EQ(Tick9054(128), (Calls{"ModuleLineMonitor", "RingCadenceTick", "HDCSS7Link"}));
    pB->ucModuleKind = 3;
    EXPECT_EQ(Tick9054(256), (Calls{"ModuleLineMonitor", "HDCSS7Link"}));
}

struct LedCase
{
    USHORT code;
    UCHAR masks[4];
    Calls calls;
    std::vector<std::pair<ULONG, uint32_t>> regs; // LED register writes
};

// Masks changed in every group (their last written value 0xFF).
TEST_F(Isr9054, LedsOfEachBoardGoWhereItsLedsAre)
{
    const LedCase cases[] = {
        {32, {0x12, 0x34, 0, 0}, {}, {{0x26, 0x12}}},
        {300, {0x12, 0x34, 0, 0}, {}, {{0x26, 0x12}, {0x2A, 0x34}}},
        {337, {0x12, 0x34, 0, 0}, {"WriteCpldChip 32,18"}, {}},
        {323, {0x12, 0x34, 0, 0}, {"WriteCpldChip 32,18", "WriteCpldChip 48,52"}, {}},
        {326, {0x12, 0x00, 0, 0}, {"WriteCpldChip 32,3"}, {}},
        {326, {0x88, 0x11, 0, 0}, {"WriteCpldChip 32,24"}, {}},
        {322, {0x12, 0x34, 0, 0}, {}, {}},
    };
    for (const LedCase& c : cases)
    {
        Board(c.code, 2, 2, {7});
        for (ULONG g = 0; g < 4; ++g)
        {
            pB->PcmLed[g].uLightF = c.masks[g];
            pB->PcmLed[g].uLightFBak = 0xFF;
        }
        RegWrites();
        EXPECT_EQ(CpldWrites(64), c.calls) << "code " << c.code;
        EXPECT_EQ(LedWrites(), c.regs) << "code " << c.code;
        EXPECT_EQ(CpldWrites(128), Calls{}) << "code " << c.code << ": nothing changed since";
        EXPECT_TRUE(LedWrites().empty()) << "code " << c.code << ": nothing changed since";
    }
}

TEST_F(Isr9054, BoardWithFourGroupsWritesBothColours)
{
    Board(352, 4, 2, {7});
    for (ULONG g = 0; g < 4; ++g)
    {
        pB->PcmLed[g].uLightF = UCHAR(g + 1);
        pB->PcmLed[g].uLightFBak = g == 2 ? UCHAR(g + 1) : 0xFF;
        pB->PcmLed[g].uFLightF = UCHAR(0x10 + g);
    }
    EXPECT_EQ(CpldWrites(64),
              (Calls{"WriteCpldChip 32,1", "WriteCpldChip2 32,16", "WriteCpldChip 48,2",
                     "WriteCpldChip2 48,17", "WriteCpldChip 160,4", "WriteCpldChip2 160,19"}));
}

TEST_F(Isr9054, BlinkingLedOfTheBoardWithoutSpanLeds)
{
    Board(280, 1, 0, {7});
    std::vector<uint8_t> pattern;
    for (ULONG k = 1; k <= 8; ++k)
    {
        Tick9054(64 * k);
        pattern.push_back(Reg(0x1A));
    }
    EXPECT_EQ(pattern, (std::vector<uint8_t>{2, 3, 2, 3, 2, 2, 3, 3}));
}

// Kicks every 400 ticks keep the output on; without kicks it goes off 500
// ticks after the last; two kicks between ticks count once.
TEST_F(Isr9054, WatchdogOutputFollowsTheKicks)
{
    Board(32, 1, 2, {7});
    pB->bWatchDog = 1;
    std::vector<std::pair<ULONG, uint8_t>> changes;
    uint8_t last = 0;
    for (ULONG n = 1; n <= 1500; ++n)
    {
        if (n == 1 || n == 401 || n == 801)
            pB->ucWdKickReq = UCHAR(pB->ucWdKickReq + (n == 401 ? 2 : 1));
        Tick9054(n);
        if (Reg(0x34) != last)
        {
            last = Reg(0x34);
            changes.emplace_back(n, last);
        }
    }
    EXPECT_EQ(changes, (std::vector<std::pair<ULONG, uint8_t>>{{1, 1}, {1301, 0}}));
    EXPECT_EQ(pB->bWatchDogActive, 0u);
}

TEST_F(Isr9054, TickRegisterIsOffDuringTheTickAndOnAfterIt)
{
    Board(32, 1, 2, {7});
    RegWrites();
    Tick9054(3);
    const auto w = RegWrites();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0], (std::pair<ULONG, uint32_t>{0x22, 0}));
    EXPECT_EQ(w[1], (std::pair<ULONG, uint32_t>{0x28, 0}));
    EXPECT_EQ(w.back(), (std::pair<ULONG, uint32_t>{0x28, 0x0F}));
    EXPECT_EQ(Messages(), (std::vector<std::vector<uint32_t>>{{SYS_TICK, 0, 3, 0, 0, 0}}));
}

TEST_F(Isr9054, The120eTickIsHandedOverWhole)
{
    Board(325, 4, 0, {7});
    EXPECT_EQ(Tick9054(1), (Calls{"HwIsrCard325"}));
}

struct Tick120eCase
{
    ULONG wm;
    ULONG n;
    Calls calls;
};

// The 120e's own tick: status every 25th tick, the pass of its work mode.
TEST_F(Isr9054, Tick120eRunsItsStepsByWorkMode)
{
    const Tick120eCase cases[] = {
        {0, 1, {"HDCFskRcv ch0 n0", "ISDNLink span0", "Ss1ScanCasVL30 span1", "HDCSS7Link"}},
        {0,
         25,
         {"PcmStatusVL30 span0", "PcmStatusVL30 span1", "HDCFskRcv ch0 n0", "ISDNLink span0",
          "Ss1ScanCasVL30 span1", "HDCSS7Link"}},
        {1, 1, {"HDCFskRcv ch0 n0"}},
        {2, 1, {"HDCSS7Link"}},
        {3, 1, {}},
    };
    for (const Tick120eCase& c : cases)
    {
        Board(325, 2, c.wm, {2, 1});
        Idle();
        FakeDsp();
        Ch(0)->ucFskState = 1;
        g_calls.clear();
        dev->dwIntCount = c.n;
        EXPECT_EQ(HwIsrCard325(dev.get()), 1);
        EXPECT_EQ(g_calls, c.calls) << "work mode " << c.wm << " tick " << c.n;
        EXPECT_EQ(Reg(0x08), 0x0F);
    }
}

} // namespace
} // namespace isr_test
